/*
 * Passes text through unchanged in both directions, so no text is unreadable; a value of another
 * type is written as Qt converts it to a string.
 */
#include "util/pack/QStringStringConverter.h"

namespace util::pack {

QString QStringStringConverter::toString(const QVariant& value) const
{
    return value.toString();
}

QVariant QStringStringConverter::fromString(const QString& text, bool* ok) const
{
    if (ok)
        *ok = true;
    return text;
}

} // namespace util::pack
