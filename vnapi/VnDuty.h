/*
 * Joins three records, a subjob, its job and the host, into one whose fields() passes each nested
 * record whole to the visitor.
 */
#pragma once

#include "VnHost.h"
#include "VnJob.h"
#include "VnList.h"
#include "VnSubjob.h"

// One instance running on a worker, with its job and the worker.
class VnDuty : public VnRecord<VnDuty>
{
public:
    VN_RECORD(44, "duty")

    VnSubjob& subjob() { return m_subjob; }
    const VnSubjob& subjob() const { return m_subjob; }
    VnJob& job() { return m_job; }
    const VnJob& job() const { return m_job; }
    VnHost& host() { return m_host; }
    const VnHost& host() const { return m_host; }

    void copy(const VnDuty& other) { *this = other; }

    template<class F> void fields(F& field)
    {
        // Visitors meet subjob first although its number is 2; the call order and the numbers are
        // independent of each other.
        field(2, "subjob", m_subjob);
        field(1, "job", m_job);
        field(3, "host", m_host);
    }

private:
    VnSubjob m_subjob;
    VnJob m_job;
    VnHost m_host;
};

VN_DECLARE_LIST(VnDutyList, VnDuty, 45, "duty_list");
