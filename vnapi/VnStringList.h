#pragma once

#include "VnList.h"

// List of texts; wire class id 55.
class VnStringList : public VnList<VnString>
{
public:
    static constexpr int kClassId = 55;

    VnStringList() = default;
    VnStringList(const VnStringList& other) : VnList<VnString>(other) {}
    VnStringList& operator=(const VnStringList& other)
    {
        VnList<VnString>::operator=(other);
        return *this;
    }

    int classId() const override { return kClassId; }
    VnString typeName() const override { return VnString("string_list"); }

    // Appends a copy of text.
    void add(const VnString& text) { append(new VnString(text)); }

    // The elements joined by separator; empty for an empty list.
    VnString join(const VnString& separator) const;

    // Three-way comparison in VnString order, for sort().
    static int compareText(const VnString& a, const VnString& b);
};
