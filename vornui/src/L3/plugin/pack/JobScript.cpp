/*
 * Turns form fields into pieces of Python source for a job script: jobPythonPath makes the
 * subscript expression for a destination, encodeJobValue the expression for a value, and
 * encodeCommandText the string for a command. Text is first tried in simple quotes and kept that
 * way only if Python reads it back as exactly the wanted string; otherwise python::literal writes
 * it. That test, readsBackAs, runs in the embedded interpreter, so Python must be usable before
 * these functions are called.
 */
#include "plugin/pack/JobScript.h"

#include "python/Module.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace plugin::pack {

namespace {

const QString PACKAGE_PREFIX = QStringLiteral("package.");

python::Object readBackFunction()
{
    // A module of its own: plugin code cannot replace the check.
    static const python::Module module = [] {
        // Built on the first call and kept. ast.literal_eval parses the text without running it,
        // so a value that ends the quotes early and goes on with a function call raises an
        // exception and counts as False.
        const python::Module made = python::Module::create();
        made.exec(QStringLiteral("import ast\n"
                                 "def reads_back(text, value):\n"
                                 "    try:\n"
                                 "        read = ast.literal_eval(text)\n"
                                 "    except Exception:\n"
                                 "        return False\n"
                                 "    return type(read) is str and read == value\n"),
                  QStringLiteral("<job script literals>"));
        return made;
    }();
    return module.object(QStringLiteral("reads_back"));
}

QString stringLiteral(const QString& plain, const QString& value)
{
    // For the value it's the plain form 'it's' does not parse, so python::literal is used.
    return readsBackAs(plain, value) ? plain : python::literal(value);
}

// A table's rows as a dictionary literal, key and cell each a literal of its own.
QString tableLiteral(const QVariant& value)
{
    QStringList entries;
    const auto add = [&entries](const QString& key, const QString& cell) {
        entries.append(python::literal(key) + QStringLiteral(": ") + python::literal(cell));
    };
    // A table arrives as a map or as a list of two-cell rows. Map entries are all written, while a
    // row is skipped unless it has two cells and neither is empty: the rows (A, 1) and (B, blank)
    // leave only A. Anything else gives {}.
    if (value.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            add(it.key(), it.value().toString());
    } else {
        for (const QVariant& row : value.toList()) {
            const QStringList pair = row.toStringList();
            if (pair.size() == 2 && !pair[0].isEmpty() && !pair[1].isEmpty())
                add(pair[0], pair[1]);
        }
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

QString jobPythonPath(const QString& destination)
{
    // What follows the prefix is one key, dots included: package.a.b becomes
    // job['package']['a.b'].
    if (destination.startsWith(PACKAGE_PREFIX)) {
        QString rest = destination;
        rest.remove(PACKAGE_PREFIX);
        return QStringLiteral("job['package'][%1]")
            .arg(stringLiteral(QLatin1Char('\'') + rest + QLatin1Char('\''), rest));
    }
    // Elsewhere each dot opens a level, so a.b becomes job['a']['b'], and empty parts stay as
    // empty keys. More than three parts give a null string, which the caller must test for.
    const QStringList parts = destination.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() > 3)
        return QString();
    QString path = QStringLiteral("job");
    for (const QString& part : parts)
        path += QLatin1Char('[') +
                stringLiteral(QLatin1Char('\'') + part + QLatin1Char('\''), part) +
                QLatin1Char(']');
    return path;
}

JobValue encodeJobValue(const QString& type, const QString& valueText, const QVariant& value,
                        bool convertPaths)
{
    // Exactly one half of the result is filled: the Python text, or a message saying why the value
    // was refused. Only tables use the value argument; the other types work from valueText.
    const bool isPath = type == QLatin1String("path") || type == QLatin1String("combo_path");
    // The conversion call is written inside a Python string, so the script carries it as text and
    // Python does not call it. Without convertPaths a path is treated as ordinary text at the end.
    if (isPath && convertPaths) {
        const QString converted = QStringLiteral("VN_CONVERT_PATH(\"%1\")").arg(valueText);
        return {stringLiteral(QLatin1Char('\'') + converted + QLatin1Char('\''), converted), {}};
    }
    if (type == QLatin1String("table"))
        return {tableLiteral(value), {}};
    if (type == QLatin1String("int")) {
        // The number goes into the script without quotes, so a blank field or 1.5 is refused here.
        static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
        if (!integer.match(valueText).hasMatch())
            return {{}, QStringLiteral("is not an integer: %1").arg(python::literal(valueText))};
        return {valueText, {}};
    }
    if (type == QLatin1String("bool")) {
        // Also unquoted, and Python knows only these two spellings; true is refused.
        if (valueText != QLatin1String("True") && valueText != QLatin1String("False"))
            return {{}, QStringLiteral("is not True or False: %1").arg(python::literal(valueText))};
        return {valueText, {}};
    }
    // The plain form keeps a trailing blank inside the quotes so that a closing quote of the
    // value cannot meet the closing quotes.
    const QString plain = QStringLiteral("'''%1 '''").arg(valueText);
    // The added blank is part of the comparison, and [:-1] takes it off again in the script. A
    // text such as C:\new fails the test because Python reads \n as a line break, so it goes to
    // python::literal.
    if (readsBackAs(plain, valueText + QLatin1Char(' ')))
        return {plain + QStringLiteral("[:-1]"), {}};
    return {python::literal(valueText), {}};
}

QString encodeCommandText(const QString& escapedText)
{
    // Undoes the escaping to learn which string the command stands for: a\"b\\c becomes a"b\c. Any
    // other backslash, including one at the very end, is kept.
    QString value;
    value.reserve(escapedText.size());
    for (int i = 0; i < escapedText.size(); ++i) {
        const QChar c = escapedText.at(i);
        if (c == QLatin1Char('\\') && i + 1 < escapedText.size() &&
            (escapedText.at(i + 1) == QLatin1Char('\\') ||
             escapedText.at(i + 1) == QLatin1Char('"'))) {
            // Steps over both characters, so the second backslash of a pair is not taken as the
            // start of the next escape.
            value.append(escapedText.at(++i));
            continue;
        }
        value.append(c);
    }
    return stringLiteral(QLatin1Char('"') + escapedText + QLatin1Char('"'), value);
}

bool readsBackAs(const QString& literal, const QString& value)
{
    // A failed call counts as no match, which sends the callers to python::literal.
    const python::CallResult result = python::call(readBackFunction(), {literal, value});
    return result.ok && result.value.toBool();
}

} // namespace plugin::pack
