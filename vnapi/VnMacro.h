#pragma once

#include "VnRecord.h"
#include "VnStringHash.h"

// Named placeholder values and their expansion in texts; wire class id 98.
class VnMacro : public VnRecord<VnMacro>
{
public:
    VN_RECORD(98, "macro")

    // Defines or replaces name (given without "$").
    void set(const VnString& name, const VnString& value);
    // The value stored under name, or null.
    const VnString* find(const VnString& name) const { return m_values.find(name); }
    int count() const { return m_values.count(); }
    // Replaces the table by a copy of other's.
    void copy(const VnMacro& other) { m_values = other.m_values; }

    // Replaces every $NAME and $(NAME) in text by its value; an unknown name disappears.
    VnString expand(const VnString& text) const;

    template<class F> void fields(F& field) { field(1, "value", m_values); }

private:
    VnStringHash m_values;
};
