/*
 * Small helpers for escaping, quote tokens, identifiers and map lookups, which leave their input
 * untouched and return a new value. Text that needs both escapes must go through
 * escapeBackslashes() first, or the backslashes added for the quotes would be doubled too.
 */
#include "util/StringHelpers.h"

#include "util/Constants.h"

namespace util {

QString capitalizeFirstLetter(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    result[0] = result.at(0).toUpper();
    return result;
}

QString escapeBackslashes(const QString& text)
{
    return QString(text).replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

QString escapeDoubleQuotes(const QString& text)
{
    return QString(text).replace(QLatin1Char('"'), QLatin1String("\\\""));
}

QString encodeQuotes(const QString& text)
{
    return QString(text)
        .replace(QLatin1Char('"'), INVERTED_COMMAS_TOKEN)
        .replace(QLatin1Char('\''), INVERTED_COMMA_TOKEN);
}

// Undoes encodeQuotes(); a token that stood in the text before encoding becomes a quote as well.
QString decodeQuotes(const QString& text)
{
    return QString(text)
        .replace(INVERTED_COMMAS_TOKEN, QStringLiteral("\""))
        .replace(INVERTED_COMMA_TOKEN, QStringLiteral("'"));
}

const QStringList& nonIdentifierCharacters()
{
    static const QStringList characters = [] {
        QStringList list;
        for (int code = 0; code <= 127; ++code) {
            const QChar character(code);
            const bool keep = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                              (code >= '0' && code <= '9') || code == '_';
            if (!keep)
                list.append(QString(character));
        }
        return list;
    }();
    return characters;
}

QString toIdentifier(const QString& text)
{
    // Blanks go first, because the blank is itself among the characters removed next: "my job-1"
    // becomes "my_job1". Text made only of ASCII symbols gives an empty result, and a leading
    // digit stays.
    QString result = QString(text).replace(QLatin1Char(' '), QLatin1Char('_'));
    for (const QString& character : nonIdentifierCharacters())
        result.remove(character);
    return result;
}

QVariant listOrDefault(const QStringList& list, const QVariant& defaultValue)
{
    return list.isEmpty() ? defaultValue : QVariant(list);
}

QStringList joinMapEntries(const QMap<QString, QString>& map, const QString& separator)
{
    QStringList entries;
    // The three-argument arg() fills the places in one pass, so a "%1" inside a key or value stays
    // as it is.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries.append(QStringLiteral("%1%2%3").arg(it.key(), separator, it.value()));
    return entries;
}

QString stringMapValue(const QString& key, const QMap<QString, QString>& map,
                       const QString& defaultValue)
{
    const QString value = map.value(key);
    return value.isEmpty() ? defaultValue : value;
}

} // namespace util
