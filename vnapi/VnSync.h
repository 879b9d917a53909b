/*
 * Bundles lists of jobs, hosts, configurations, access rights and passwords with the numbers and
 * the time that go with them. The record does no work of its own: the getters return the lists by
 * reference, and the fields template shows each member to a visitor. Copying the record copies its
 * list members too, so passing it by reference is cheaper.
 */
#pragma once

#include "VnAccess.h"
#include "VnConfigList.h"
#include "VnGroupAccess.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnJobIdHash.h"
#include "VnPassword.h"
#include "VnTime.h"

// A synchronisation record of the supervisor.
class VnSync : public VnRecord<VnSync>
{
public:
    VN_RECORD(171, "sync")

    const VnJobList& jobs() const { return m_jobs; }
    const VnHostList& hosts() const { return m_hosts; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }
    const VnJobIdHash& jobIds() const { return m_jobIds; }
    int32_t serverId() const { return m_serverId; }
    int32_t maxJobId() const { return m_maxJobId; }
    int32_t content() const { return m_content; }
    const VnConfigList& hostConfigs() const { return m_hostConfigs; }
    const VnAccessList& access() const { return m_access; }
    const VnGroupAccessList& groupAccess() const { return m_groupAccess; }
    const VnPasswordList& passwords() const { return m_passwords; }
    int32_t mode() const { return m_mode; }

    template<class F> void fields(F& field)
    {
        field(1, "jobs", m_jobs);
        field(2, "hosts", m_hosts);
        // The numbers jump from 2 to 10, and 13 and 19 are left out as well. They are written out
        // by hand, not counted, so removing or moving a line leaves the other members' numbers as
        // they were.
        field(10, "last_update", m_lastUpdate);
        field(11, "jobids", m_jobIds);
        field(12, "server_id", m_serverId);
        field(14, "max_jobid", m_maxJobId);
        field(15, "content", m_content);
        field(16, "hostconfigs", m_hostConfigs);
        field(17, "access", m_access);
        field(18, "group_access", m_groupAccess);
        field(20, "passwords", m_passwords);
        field(21, "mode", m_mode);
    }

private:
    VnJobList m_jobs;
    VnHostList m_hosts;
    VnTime m_lastUpdate;
    VnJobIdHash m_jobIds;
    int32_t m_serverId = 0;
    int32_t m_maxJobId = 0;
    int32_t m_content = 0;
    VnConfigList m_hostConfigs;
    VnAccessList m_access;
    VnGroupAccessList m_groupAccess;
    VnPasswordList m_passwords;
    int32_t m_mode = 0;
};
