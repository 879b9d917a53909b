/*
 * Converts between plain values and words of a shell command line. One function quotes a value,
 * one takes the quotes off a word again, and one finds where the words of a line begin and end.
 * All three are pure scans over the text with no shared state. A span found in a line can be cut
 * out and passed on to have its quotes removed, so the quote and backslash rules of the scans must
 * stay in step.
 */
#include "plugin/ShellWord.h"

#include <QRegularExpression>

namespace plugin {
namespace shell {

namespace {

bool isNameStart(QChar c)
{
    // The limit of 128 is needed because isLetter also accepts letters such as "é", which cannot
    // be part of a shell variable name.
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() < 128 && c.isDigit());
}

// $NAME or ${NAME} at i: the shell expands those inside double quotes and nothing else of $.
bool isVariableAt(const QString& text, int i)
{
    if (i + 1 >= text.size())
        return false;
    const QChar next = text.at(i + 1);
    if (isNameStart(next))
        return true;
    if (next != QLatin1Char('{') || i + 2 >= text.size() || !isNameStart(text.at(i + 2)))
        return false;
    // The braces must hold nothing but a name. In "${A-b}" the scan stops at "-" instead of "}",
    // so the "$" counts as plain text and gets escaped.
    int j = i + 3;
    while (j < text.size() && isNameChar(text.at(j)))
        ++j;
    return j < text.size() && text.at(j) == QLatin1Char('}');
}

bool isPlain(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@%+=:,./_-]*$"));
    return plain.match(text).hasMatch();
}

} // namespace

// For example, ~/my $DIR/a"b becomes ~/"my $DIR/a\"b": the tilde and the variable still expand,
// while the space and the inner quote are kept as text. An empty text comes back empty, not as a
// pair of quotes.
QString quotedWord(const QString& text)
{
    if (text.isEmpty() || isPlain(text))
        return text;
    QString home;
    QString rest = text;
    if (text.startsWith(QLatin1String("~/"))) {
        home = QStringLiteral("~/");
        rest = text.mid(2);
        if (isPlain(rest))
            return text;
    }
    QString word = home + QLatin1Char('"');
    for (int i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('`') ||
            (c == QLatin1Char('$') && !isVariableAt(rest, i)))
            word += QLatin1Char('\\');
        word += c;
    }
    return word + QLatin1Char('"');
}

bool wordText(const QString& word, QString* text)
{
    QString result;
    const int size = word.size();
    int i = 0;
    while (i < size) {
        const QChar c = word.at(i);
        if (c == QLatin1Char('\'')) {
            const int end = word.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return false;
            result += word.midRef(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == QLatin1Char('"')) {
            bool closed = false;
            // The step of the loop still runs after the closing quote is seen, so i ends just past
            // it. Inside double quotes a backslash goes away only before a quote, a backslash, "$"
            // or a backtick; before any other character it stays in the result.
            for (++i; i < size && !closed; ++i) {
                const QChar d = word.at(i);
                if (d == QLatin1Char('"'))
                    closed = true;
                else if (d == QLatin1Char('\\') && i + 1 < size &&
                         QStringLiteral("\"\\$`").contains(word.at(i + 1)))
                    result += word.at(++i);
                else
                    result += d;
            }
            if (!closed)
                return false;
        } else if (c == QLatin1Char('\\') && i + 1 < size) {
            result += word.at(i + 1);
            i += 2;
        } else {
            result += c;
            ++i;
        }
    }
    *text = result;
    return true;
}

// The line a "b c" d gives the spans 0+1, 2+5 and 8+1, the second one with its quotes.
QVector<WordSpan> wordSpans(const QString& line)
{
    QVector<WordSpan> spans;
    const int size = line.size();
    int i = 0;
    while (i < size) {
        while (i < size && line.at(i).isSpace())
            ++i;
        if (i >= size)
            break;
        const int start = i;
        while (i < size && !line.at(i).isSpace()) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('\'')) {
                const int end = line.indexOf(QLatin1Char('\''), i + 1);
                i = end < 0 ? size : end + 1;
            } else if (c == QLatin1Char('"')) {
                for (++i; i < size && line.at(i) != QLatin1Char('"'); ++i) {
                    if (line.at(i) == QLatin1Char('\\'))
                        ++i;
                }
                // A backslash at the very end can carry i past the line, so it is brought back to
                // size to keep the length of the span right.
                i = qMin(i + 1, size);
            } else if (c == QLatin1Char('\\')) {
                i = qMin(i + 2, size);
            } else {
                ++i;
            }
        }
        spans.append({start, i - start});
    }
    return spans;
}

} // namespace shell
} // namespace plugin
