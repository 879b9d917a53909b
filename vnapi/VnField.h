#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A field name in a query's field list, or one value of a filter; a comparison sign may
// lead the text.
class VnField : public VnRecord<VnField>
{
public:
    VN_RECORD(22, "field")

    VnField() = default;
    // A leading sign character becomes the sign, the rest the name.
    explicit VnField(const VnString& text);

    // As the constructor, but a text without a sign keeps the present sign.
    void setText(const VnString& text);

    const VnString& name() const { return m_name; }
    const VnString& sign() const { return m_sign; }

    // Whether c is one of the characters that may lead a field text as its sign.
    static bool isSignCharacter(char c);

    template<class F> void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "sign", m_sign);
    }

private:
    VnString m_name;
    VnString m_sign;
};

VN_DECLARE_LIST(VnFieldList, VnField, 23, "field_list");
