/*
 * Holds one agenda item and describes its members once, in fields(), so that a visitor can walk
 * them by number and name. The visitor gets each member by reference and can therefore fill the
 * item as well as read it. Ids start at -1 and counters at 0. A list and a hash of items are
 * declared at the end, each under its own number.
 */
#pragma once

#include "VnAddress.h"
#include "VnHash.h"
#include "VnList.h"
#include "VnMacAddress.h"
#include "VnRecord.h"
#include "VnStatus.h"
#include "VnTime.h"

// One agenda item (frame or chunk) of a job; wire class id 14.
class VnWork : public VnRecord<VnWork>
{
public:
    VN_RECORD(14, "work")

    void copy(const VnWork& other) { *this = other; }

    // The strings, the status and the times are handed out as references into this item, so they
    // last no longer than the item does.
    const VnString& name() const { return m_name; }
    int32_t subId() const { return m_subId; }
    const VnString& host() const { return m_host; }
    const VnStatus& status() const { return m_status; }
    VnAddress address() const { return m_address; }
    int32_t pid() const { return m_pid; }
    const VnString& data() const { return m_data; }
    int32_t id() const { return m_id; }
    const VnString& result() const { return m_result; }
    const VnString& dependency() const { return m_dependency; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }
    const VnTime& timeStart() const { return m_timeStart; }
    const VnTime& timeComplete() const { return m_timeComplete; }
    VnMacAddress macAddress() const { return m_macAddress; }
    int32_t timeCumulative() const { return m_timeCumulative; }

    // Both answers come from m_status alone; m_percent and m_timeComplete play no part.
    bool isComplete() const { return m_status.isComplete(); }
    bool isFinished() const { return m_status.isFinished(); }
    // Job id, ":" and the item name.
    VnString fullName() const;

    template<class F>
    void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "sub_id", m_subId);
        field(3, "host", m_host);
        field(4, "status", m_status);
        field(5, "address", m_address);
        field(6, "pid", m_pid);
        field(7, "data", m_data);
        field(8, "id", m_id);
        field(9, "result", m_result);
        field(10, "retry", m_retry);
        // Number 19 stands between 10 and 11: a visitor meets the members in this order, not in
        // numeric order.
        field(19, "retrydelay", m_retryDelay);
        field(11, "count", m_count);
        field(12, "dependency", m_dependency);
        field(13, "percent", m_percent);
        field(14, "last_update", m_lastUpdate);
        field(15, "seq", m_seq);
        field(16, "time_start", m_timeStart);
        field(17, "time_complete", m_timeComplete);
        field(18, "mac_address", m_macAddress);
        field(20, "time_cumulative", m_timeCumulative);
    }

private:
    VnString m_name;
    int32_t m_subId = -1;
    VnString m_host;
    VnStatus m_status;
    VnAddress m_address;
    int32_t m_pid = -1;
    VnString m_data;
    int32_t m_id = -1;
    VnString m_result;
    // The retry values, count, percent and seq have no getter here; fields() hands them out.
    int32_t m_retry = 0;
    int32_t m_retryDelay = 0;
    int32_t m_count = 0;
    VnString m_dependency;
    int32_t m_percent = 0;
    VnTime m_lastUpdate;
    int32_t m_seq = 0;
    VnTime m_timeStart;
    VnTime m_timeComplete;
    VnMacAddress m_macAddress;
    int32_t m_timeCumulative = 0;
};

VN_DECLARE_LIST(VnWorkList, VnWork, 15, "work_list");
// Agenda items by name.
VN_DECLARE_HASH(VnWorkHash, VnWork, 70, "work_hash");
