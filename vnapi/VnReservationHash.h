#pragma once

#include "VnHash.h"
#include "VnReservation.h"

// Reservations keyed by their full name (kind.name); wire class id 68.
class VnReservationHash : public VnHash<VnReservation>
{
public:
    static constexpr int kClassId = 68;
    int classId() const override { return kClassId; }
    VnString typeName() const override { return VnString("reservation_hash"); }

    // Replaces the content with the reservations of a comma-separated reservation text.
    void parse(const VnString& text);
};
