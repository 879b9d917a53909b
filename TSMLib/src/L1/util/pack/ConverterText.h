#pragma once

#include <QChar>
#include <QString>

// Small pieces shared by the text converters.
namespace util::pack::text {

// A double quote inside a text: the quoted text is closed, a single-quoted double quote
// follows, and the text goes on in a new quoted part. The literal readers take adjacent parts
// as one text, as Python does; texts without a double quote are written as they always were.
inline const QString& quoteInsideQuotes()
{
    static const QString form = QStringLiteral("\"'\"'\"");
    return form;
}

// Enclosed in double quotes; nothing is escaped inside, a double quote is written as above.
inline QString quoted(const QString& text)
{
    QString inside = text;
    inside.replace(QLatin1Char('"'), quoteInsideQuotes());
    return QLatin1Char('"') + inside + QLatin1Char('"');
}

// Reports whether a text was readable; a blank text counts as readable (it holds nothing to
// keep).
inline void reportReadable(bool* ok, bool readable, const QString& text)
{
    if (ok)
        *ok = readable || text.trimmed().isEmpty();
}

} // namespace util::pack::text
