/*
 * Writes a boolean as Qt's "true" or "false" and reads a text as true when TEXT_TRUE occurs
 * anywhere in it, in any letter case.
 */
#include "util/pack/BoolStringConverter.h"

#include "util/Constants.h"

namespace util::pack {

QString BoolStringConverter::toString(const QVariant& value) const
{
    return QVariant(value.toBool()).toString();
}

QVariant BoolStringConverter::fromString(const QString& text, bool* ok) const
{
    if (ok)
        *ok = true;
    // A text without it reads as false and is still reported as readable.
    return text.contains(TEXT_TRUE, Qt::CaseInsensitive);
}

} // namespace util::pack
