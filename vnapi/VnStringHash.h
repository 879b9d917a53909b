#pragma once

#include "VnHash.h"

// Text to text; wire class id 56.
VN_DECLARE_HASH(VnStringHash, VnString, 56, "string_hash");

// Text to int32; wire class id 176.
class VnIntHash : public VnDataHash<int32_t>
{
public:
    static constexpr int kClassId = 176;
    int classId() const override { return kClassId; }
    VnString typeName() const override { return VnString("int_hash"); }
};
