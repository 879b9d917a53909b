#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A reserved amount of a farm resource, such as host.processors=2; wire class id 27.
class VnReservation : public VnRecord<VnReservation>
{
public:
    VN_RECORD(27, "reservation")

    enum Kind : int32_t {
        Unknown = 0,
        Unlimited = 1,
        Host = 2,
        Global = 3,
        Scoped = 4,
        License = 5,
        ScopedLicense = 6,
        GlobalHost = 7,
        LicenseHost = 8,
    };
    enum Greediness : int32_t { Exact = 0, AtLeast = -1, All = -2, Range = -3 };

    const VnString& name() const { return m_name; }
    int32_t count() const { return m_count; }
    int32_t kind() const { return m_kind; }
    int32_t maximum() const { return m_maximum; }
    int32_t greediness() const { return m_greediness; }

    // Kind word to code; any other word gives 0.
    void setKind(const VnString& word);
    // The kind word; "unknown" for 0 and codes outside the table.
    VnString kindName() const;
    // Kind word, "." and name: the key of a reservation hash.
    VnString fullName() const;
    // Fills the record from a reservation text: kind.name=count, optionally followed by
    // "+", "*" or "-" and an upper bound, or kind.name=all.
    void parse(const VnString& text);

    template<class F>
    void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "count", m_count);
        field(3, "cls", m_kind);
        field(4, "maximum", m_maximum);
        field(7, "greediness", m_greediness);
    }

private:
    VnString m_name;
    int32_t m_count = 1;
    int32_t m_kind = Unknown;
    int32_t m_maximum = 0;
    int32_t m_greediness = Exact;
};

VN_DECLARE_LIST(VnReservationList, VnReservation, 28, "reservation_list");
