/*
 * Holds what is known of one running instance of a job: where it runs, its status, its times and
 * its result. The getters only read; values come in through the fields template or by copying a
 * whole record. The fields template hands each member to a visitor with a number and a name, so a
 * single listing serves every kind of visitor.
 */
#pragma once

#include "VnAddress.h"
#include "VnList.h"
#include "VnMacAddress.h"
#include "VnRecord.h"
#include "VnStatus.h"
#include "VnTime.h"

// One instance of a job, as it runs on a worker; wire class id 4.
class VnSubjob : public VnRecord<VnSubjob>
{
public:
    VN_RECORD(4, "subjob")

    void copy(const VnSubjob& other) { *this = other; }

    int32_t id() const { return m_id; }
    int32_t pid() const { return m_pid; }
    const VnString& host() const { return m_host; }
    const VnStatus& status() const { return m_status; }
    VnAddress address() const { return m_address; }
    VnMacAddress macAddress() const { return m_macAddress; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }
    const VnString& data() const { return m_data; }
    const VnString& result() const { return m_result; }
    int32_t count() const { return m_count; }
    int32_t seq() const { return m_seq; }
    const VnTime& timeStart() const { return m_timeStart; }
    const VnTime& timeComplete() const { return m_timeComplete; }
    const VnString& allocations() const { return m_allocations; }
    int32_t timeCumulative() const { return m_timeCumulative; }

    bool isComplete() const { return m_status.isComplete(); }
    bool isFinished() const { return m_status.isFinished(); }
    // The "count" of the host.processors item of the allocations, or 0.
    int processorCount() const;

    // Members are passed as they are, not as copies, so a visitor that takes references can fill
    // the record as well as read it.
    template<class F>
    void fields(F& field)
    {
        field(1, "id", m_id);
        field(2, "pid", m_pid);
        field(3, "host", m_host);
        field(4, "status", m_status);
        field(5, "address", m_address);
        field(7, "data", m_data);
        field(8, "result", m_result);
        field(9, "mac_address", m_macAddress);
        // This member has no getter; outside the class it is reached through a field visitor.
        field(10, "retry", m_retry);
        field(11, "count", m_count);
        // Number 6 is visited between 11 and 12. The order of the calls differs from the order of
        // the numbers, and sorting these lines would change the sequence a visitor sees.
        field(6, "last_update", m_lastUpdate);
        field(12, "seq", m_seq);
        field(13, "time_start", m_timeStart);
        field(14, "time_complete", m_timeComplete);
        field(15, "allocations", m_allocations);
        field(16, "time_cumulative", m_timeCumulative);
    }

private:
    int32_t m_id = 0;
    int32_t m_pid = -1; // no job until the supervisor says
    VnString m_host;
    VnStatus m_status;
    VnAddress m_address;
    VnString m_data;
    VnString m_result;
    VnMacAddress m_macAddress;
    int32_t m_retry = 0;
    int32_t m_count = 0;
    VnTime m_lastUpdate;
    int32_t m_seq = 0;
    VnTime m_timeStart;
    VnTime m_timeComplete;
    VnString m_allocations;
    int32_t m_timeCumulative = 0;
};

VN_DECLARE_LIST(VnSubjobList, VnSubjob, 6, "subjob_list");
