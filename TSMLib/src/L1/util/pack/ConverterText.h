#pragma once

#include <QChar>
#include <QString>

// Small pieces shared by the text converters.
namespace util::pack::text {

// Enclosed in double quotes, nothing escaped inside.
inline QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Reports whether a text was readable; a blank text counts as readable (it holds nothing to
// keep).
inline void reportReadable(bool* ok, bool readable, const QString& text)
{
    if (ok)
        *ok = readable || text.trimmed().isEmpty();
}

} // namespace util::pack::text
