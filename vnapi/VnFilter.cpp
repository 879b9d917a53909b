/*
 * Builds a filter from a name, optionally with a first value and with a sign replacing "=".
 */
#include "VnFilter.h"

VnFilter::VnFilter(const VnString& name)
    : m_name(name)
{
}

VnFilter::VnFilter(const VnString& name, const VnString& value)
    : m_name(name)
{
    // The value is wrapped in a heap VnField and handed to the list as a pointer.
    m_values.append(new VnField(value));
}

VnFilter::VnFilter(const VnString& name, const VnString& sign, const VnString& value)
    : m_name(name)
    , m_sign(sign)
{
    m_values.append(new VnField(value));
}
