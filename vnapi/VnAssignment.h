/*
 * Bundles the job, the subjob and the run state a worker receives for one instance into a record
 * of class id 25, with a list type of class id 26. The class has getters for the job, subjob and
 * stats; the remaining members are exposed through fields().
 */
#pragma once

#include "VnAddress.h"
#include "VnJob.h"
#include "VnJobStats.h"
#include "VnList.h"
#include "VnPathMap.h"
#include "VnSubjob.h"
#include "VnTime.h"
#include "VnVariable.h"
#include "VnWork.h"

// An instance handed to a worker, with everything the worker needs to run it.
class VnAssignment : public VnRecord<VnAssignment>
{
public:
    VN_RECORD(25, "assignment")

    const VnJob& job() const { return m_job; }
    const VnSubjob& subjob() const { return m_subjob; }
    const VnJobStats& stats() const { return m_stats; }

    // Numbers 1 to 17 follow the order of the members. A number identifies its field on the wire,
    // so a new member needs a new number rather than a shift of the existing ones.
    template<class F> void fields(F& field)
    {
        field(1, "job", m_job);
        field(2, "subjob", m_subjob);
        field(3, "proc_id", m_procId);
        field(4, "thread_id", m_threadId);
        field(5, "stats", m_stats);
        field(6, "outpos", m_outPos);
        field(7, "errpos", m_errPos);
        field(8, "work", m_work);
        field(9, "develop", m_develop);
        field(10, "time_start", m_timeStart);
        field(11, "variable", m_variables);
        field(12, "server_address", m_serverAddress);
        field(13, "outstartpos", m_outStartPos);
        field(14, "errstartpos", m_errStartPos);
        field(15, "pathmap", m_pathMap);
        field(16, "automounted", m_automounted);
        field(17, "order", m_order);
    }

private:
    // The plain members start at zero or false, so a field that a visitor leaves untouched keeps
    // that value.
    VnJob m_job;
    VnSubjob m_subjob;
    int32_t m_procId = 0;
    int32_t m_threadId = 0;
    VnJobStats m_stats;
    int32_t m_outPos = 0;
    int32_t m_errPos = 0;
    VnWorkHash m_work;
    bool m_develop = false;
    VnTime m_timeStart;
    VnVariableHash m_variables;
    VnAddress m_serverAddress;
    int32_t m_outStartPos = 0;
    int32_t m_errStartPos = 0;
    VnPathMap m_pathMap;
    VnString m_automounted;
    int32_t m_order = 0;
};

VN_DECLARE_LIST(VnAssignmentList, VnAssignment, 26, "assignment_list");
