#pragma once

#include "VnString.h"

#include <QString>

namespace vornfarm {

// Texts cross between the farm and its wire records as UTF-8.
inline QString fromWire(const VnString& text)
{
    return QString::fromUtf8(text.constData(), text.length());
}

inline VnString toWire(const QString& text)
{
    return VnString(text);
}

} // namespace vornfarm
