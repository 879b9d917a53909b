/*
 * Holds a domain's name, number and region as a record whose fields() shows each member to a
 * visitor under a fixed number.
 */
#pragma once

#include "VnRecord.h"

// A farm domain and region: what a discovery request asks for.
class VnDomain : public VnRecord<VnDomain>
{
public:
    VN_RECORD(62, "domain")

    VnDomain() = default;
    VnDomain(const VnString& name, const VnString& region)
        : m_name(name)
        , m_region(region)
    {
    }

    const VnString& name() const { return m_name; }
    int32_t id() const { return m_id; }
    const VnString& region() const { return m_region; }

    template<class F> void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "id", m_id);
        field(3, "region", m_region);
    }

private:
    VnString m_name;
    // Neither constructor sets it, so it stays -1 until a visitor writes through fields().
    int32_t m_id = -1;
    VnString m_region;
};
