/*
 * Holds the resource figures of one job instance for reading only: callers get const getters, and
 * as there are no setters, new values enter through the visitor that fields() serves.
 */
#pragma once

#include "VnRecord.h"
#include "VnTime.h"

// Resource figures of one instance.
class VnJobStats : public VnRecord<VnJobStats>
{
public:
    VN_RECORD(42, "job_stats")

    int32_t jobId() const { return m_jobId; }
    int32_t subId() const { return m_subId; }
    int32_t threads() const { return m_threads; }
    const VnTime& start() const { return m_start; }
    const VnTime& end() const { return m_end; }
    int32_t maxMemory() const { return m_maxMemory; }
    int32_t maxSwap() const { return m_maxSwap; }
    const VnString& host() const { return m_host; }

    // The visitor receives each member by non-const reference, so one list serves writing out and
    // filling in. A new member needs its own unused number here.
    template<class F> void fields(F& field)
    {
        field(1, "job_id", m_jobId);
        field(2, "sub_id", m_subId);
        field(3, "threads", m_threads);
        field(4, "start", m_start);
        field(5, "end", m_end);
        field(6, "max_memory", m_maxMemory);
        field(7, "max_swap", m_maxSwap);
        field(8, "host", m_host);
    }

private:
    int32_t m_jobId = -1;
    int32_t m_subId = -1;
    int32_t m_threads = 0;
    VnTime m_start;
    VnTime m_end;
    int32_t m_maxMemory = 0;
    int32_t m_maxSwap = 0;
    VnString m_host;
};
