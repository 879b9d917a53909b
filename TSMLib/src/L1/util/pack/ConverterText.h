#pragma once

#include <QChar>
#include <QString>

// Small pieces shared by the text converters.
namespace util::pack::text {

// A quote character inside a text: the quoted text is closed, the character follows quoted by
// the other kind of quote, and the text goes on in a new quoted part. The literal readers take
// adjacent parts as one text, as Python does; texts without that quote are written as they always
// were.
inline QString quoteInsideQuotes(QChar quote)
{
    const QChar other = quote == QLatin1Char('"') ? QLatin1Char('\'') : QLatin1Char('"');
    return QString(quote) + other + quote + other + quote;
}

// Enclosed in the quote character (double quotes unless told); nothing is escaped inside, the
// quote itself is written as above. The central store turns quotes into "||INVERTED_COMMAS||"
// and "||INVERTED_COMMA||" and back; a text that holds such a token itself (the external viewers
// keep their argument quotes so) would come back as a quote and break the whole text. So the
// token's name is split into two adjacent quoted parts: nothing inside then reads as a token.
inline QString quoted(const QString& text, QChar quote = QLatin1Char('"'))
{
    static const QString tokenName = QStringLiteral("INVERTED_COMMA");
    static const QString splitAt = QStringLiteral("INVERTED_");
    QString inside = text;
    inside.replace(quote, quoteInsideQuotes(quote));
    inside.replace(tokenName, splitAt + quote + quote + tokenName.mid(splitAt.size()));
    return quote + inside + quote;
}

// Reports whether a text was readable; a blank text counts as readable (it holds nothing to
// keep).
inline void reportReadable(bool* ok, bool readable, const QString& text)
{
    if (ok)
        *ok = readable || text.trimmed().isEmpty();
}

} // namespace util::pack::text
