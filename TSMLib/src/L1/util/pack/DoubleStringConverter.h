/*
 * Converts doubles through the common converter interface, so callers can treat them like the
 * other kinds of value.
 */
#pragma once

#include "util/pack/IStringConverter.h"

namespace util::pack {

class DoubleStringConverter : public IStringConverter
{
public:
    QString toString(const QVariant& value) const override;
    QVariant fromString(const QString& text, bool* ok = nullptr) const override;
};

} // namespace util::pack
