/*
 * Bundles a subjob, its job statistics and two logs into one record with read-only access from
 * outside.
 */
#pragma once

#include "VnJobStats.h"
#include "VnLog.h"
#include "VnSubjob.h"

// An instance with its statistics and its two log pieces.
class VnReport : public VnRecord<VnReport>
{
public:
    VN_RECORD(43, "report")

    const VnSubjob& subjob() const { return m_subjob; }
    const VnJobStats& jobStats() const { return m_jobStats; }
    const VnLog& outLog() const { return m_outLog; }
    const VnLog& errLog() const { return m_errLog; }

    // The visiting order differs from the numbers: subjob, number 2, is visited before job_stats,
    // number 1.
    template<class F> void fields(F& field)
    {
        field(2, "subjob", m_subjob);
        field(1, "job_stats", m_jobStats);
        field(3, "out_log", m_outLog);
        field(4, "err_log", m_errLog);
    }

private:
    VnSubjob m_subjob;
    VnJobStats m_jobStats;
    VnLog m_outLog;
    VnLog m_errLog;
};
