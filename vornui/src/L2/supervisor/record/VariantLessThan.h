#pragma once

class QVariant;

namespace type {

// The order of record values used by grouping levels: a's type alone picks a date-time, time,
// number or text comparison.
bool variantLessThan(const QVariant& a, const QVariant& b);

} // namespace type
