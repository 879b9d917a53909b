/*
 * Describes one worker as a record: its identity, state, resources, flags and the instances on it.
 * Callers mostly read it through const accessors; only the instance list can be changed in place.
 * fields() opens the members to a visitor, and flagsText() turns the mask into names when asked,
 * without storing the text.
 */
#pragma once

#include "VnAddress.h"
#include "VnList.h"
#include "VnMacAddress.h"
#include "VnState.h"
#include "VnSubjob.h"
#include "VnTime.h"

// One worker as the supervisor describes it in a host list. Owns the instances
// running on it.
class VnHost : public VnRecord<VnHost>
{
public:
    VN_RECORD(9, "host")

    const VnString& name() const { return m_name; }
    const VnString& cluster() const { return m_cluster; }
    const VnString& description() const { return m_description; }
    const VnState& state() const { return m_state; }
    const VnString& resources() const { return m_resources; }
    const VnString& restrictions() const { return m_restrictions; }
    const VnString& stats() const { return m_stats; }
    const VnString& reason() const { return m_reason; }
    const VnString& properties() const { return m_properties; }
    const VnString& groups() const { return m_groups; }
    const VnString& locks() const { return m_locks; }
    const VnAddress& address() const { return m_address; }
    const VnMacAddress& macAddress() const { return m_macAddress; }
    // The raw mask; a value of 0x3 reads "dynamic,dedicated" through flagsText().
    int32_t flags() const { return m_flags; }
    // Gives the list held inside this host, so edits change the host itself and the reference must
    // not outlive it.
    VnSubjobList& subjobs() { return m_subjobs; }
    const VnSubjobList& subjobs() const { return m_subjobs; }
    const VnString& jobTypes() const { return m_jobTypes; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }

    // Names of the set worker flags joined by ","; "0" when none is set.
    VnString flagsText() const;
    // Deep copy: the instances become new copies of the other host's.
    void copy(const VnHost& other) { *this = other; }

    // Each member travels with its own number and name, which are independent of the declaration
    // order below. The numbers have gaps, such as 4 and 8 to 11, so a member's number cannot be
    // worked out from its position.
    template<class F> void fields(F& field)
    {
        field(2, "name", m_name);
        field(3, "address", m_address);
        field(5, "cluster", m_cluster);
        field(6, "state", m_state);
        field(7, "resources", m_resources);
        field(12, "flags", m_flags);
        field(13, "properties", m_properties);
        field(14, "stats", m_stats);
        field(15, "restrictions", m_restrictions);
        field(16, "groups", m_groups);
        field(17, "subjobs", m_subjobs);
        field(18, "locks", m_locks);
        field(19, "reason", m_reason);
        field(20, "description", m_description);
        field(21, "mac_address", m_macAddress);
        field(22, "job_types", m_jobTypes);
        field(23, "last_update", m_lastUpdate);
    }

private:
    VnString m_name;
    VnString m_cluster;
    VnString m_description;
    VnState m_state;
    VnString m_resources;
    VnString m_restrictions;
    VnString m_stats;
    VnString m_reason;
    VnString m_properties;
    VnString m_groups;
    VnString m_locks;
    VnAddress m_address;
    VnMacAddress m_macAddress;
    // With no bit set, flagsText() gives "0" rather than an empty text.
    int32_t m_flags = 0;
    VnSubjobList m_subjobs;
    VnString m_jobTypes;
    VnTime m_lastUpdate;
};

VN_DECLARE_LIST(VnHostList, VnHost, 12, "host_list");
