/*
 * Converts doubles to and from text with a decimal point, whatever the system's locale is.
 */
#include "util/pack/DoubleStringConverter.h"

#include <QLocale>

namespace util::pack {

QString DoubleStringConverter::toString(const QVariant& value) const
{
    // The shortest digits that still read back as the same double: 0.1 becomes "0.1".
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

QVariant DoubleStringConverter::fromString(const QString& text, bool* ok) const
{
    if (ok)
        *ok = true;
    return QLocale::c().toDouble(text);
}

} // namespace util::pack
