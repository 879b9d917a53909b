/*
 * Holds the identity, state and counters of one supervisor as a plain record. Reading goes through
 * the getters, while the fields template lends each member to a visitor under a fixed number and
 * name. A new member needs a line there too, or visitors will pass it by.
 */
#pragma once

#include "VnAddress.h"
#include "VnList.h"
#include "VnState.h"
#include "VnTime.h"

// One supervisor of the farm.
class VnSupe : public VnRecord<VnSupe>
{
public:
    VN_RECORD(172, "supe")

    const VnString& name() const { return m_name; }
    const VnAddress& address() const { return m_address; }
    const VnState& state() const { return m_state; }
    int32_t flags() const { return m_flags; }
    int32_t id() const { return m_id; }
    const VnTime& lastSync() const { return m_lastSync; }
    int32_t total() const { return m_total; }
    const VnString& domain() const { return m_domain; }
    const VnString& region() const { return m_region; }

    template<class F> void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "address", m_address);
        field(3, "state", m_state);
        field(4, "flags", m_flags);
        field(5, "id", m_id);
        field(6, "lastsync", m_lastSync);
        field(7, "total", m_total);
        field(8, "domain", m_domain);
        field(9, "region", m_region);
    }

private:
    VnString m_name;
    VnAddress m_address;
    VnState m_state;
    int32_t m_flags = 0;
    // Starts at -1, unlike the other numbers, so a record that was never filled differs from one
    // with id 0.
    int32_t m_id = -1;
    VnTime m_lastSync;
    int32_t m_total = 0;
    VnString m_domain;
    VnString m_region;
};

VN_DECLARE_LIST(VnSupeList, VnSupe, 173, "supe_list");
