#pragma once

#include "VnField.h"

// One condition of a query or command: a field name, a comparison sign and the values to
// compare with.
class VnFilter : public VnRecord<VnFilter>
{
public:
    VN_RECORD(20, "filter")

    VnFilter() = default;
    explicit VnFilter(const VnString& name);
    VnFilter(const VnString& name, const VnString& value);
    VnFilter(const VnString& name, const VnString& sign, const VnString& value);

    const VnString& name() const { return m_name; }
    const VnString& sign() const { return m_sign; }
    bool isNegated() const { return m_neg; }
    VnFieldList& values() { return m_values; }
    const VnFieldList& values() const { return m_values; }

    template<class F> void fields(F& field)
    {
        field(1, "name", m_name);
        field(3, "neg", m_neg);
        field(4, "fields", m_values);
        field(5, "sign", m_sign);
    }

private:
    VnString m_name;
    bool m_neg = false;
    VnFieldList m_values;
    VnString m_sign = "=";
};

VN_DECLARE_LIST(VnFilterList, VnFilter, 21, "filter_list");
