#pragma once

#include "VnHash.h"
#include "VnProperty.h"

// Properties of a worker keyed by their full names (host.memory).
class VnPropertyHash : public VnHash<VnProperty>
{
public:
    static constexpr int kClassId = 92;
    int classId() const override { return kClassId; }
    VnString typeName() const override { return VnString("property_hash"); }

    // Replaces the content from a comma-separated properties text.
    void parse(const VnString& text);
};
