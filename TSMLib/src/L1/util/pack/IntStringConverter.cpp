/*
 * Writes and reads integers in decimal only: "010" is 10, while "0x1F", like other unreadable or
 * out-of-range text, gives 0 and still counts as readable.
 */
#include "util/pack/IntStringConverter.h"

namespace util::pack {

QString IntStringConverter::toString(const QVariant& value) const
{
    return QString::number(value.toInt());
}

QVariant IntStringConverter::fromString(const QString& text, bool* ok) const
{
    if (ok)
        *ok = true;
    return text.toInt(nullptr, 10);
}

} // namespace util::pack
