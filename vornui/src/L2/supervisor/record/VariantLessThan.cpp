/*
 * Compares two record values as date-times, times, numbers or text, as the first one's type
 * decides.
 */
#include "supervisor/record/VariantLessThan.h"

#include <QDateTime>
#include <QVariant>

namespace type {

bool variantLessThan(const QVariant& a, const QVariant& b)
{
    if (a.userType() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    if (a.userType() == QMetaType::QTime)
        return a.toTime() < b.toTime();
    // Numeric text converts too, so "9" sorts before "10".
    bool isNumber = false;
    const double number = a.toDouble(&isNumber);
    if (isNumber)
        return number < b.toDouble();
    return a.toString() < b.toString();
}

} // namespace type
