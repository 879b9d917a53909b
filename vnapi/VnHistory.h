/*
 * Holds one history entry of a job as a record that a visitor fills or reads through fields().
 */
#pragma once

#include "VnList.h"
#include "VnTime.h"

// One entry of a job's history.
class VnHistory : public VnRecord<VnHistory>
{
public:
    VN_RECORD(34, "history")

    int32_t jobId() const { return m_jobId; }
    int32_t subId() const { return m_subId; }
    const VnTime& stamp() const { return m_stamp; }
    const VnString& comment() const { return m_comment; }
    // The agenda item, as text.
    const VnString& workId() const { return m_workId; }

    template<class F> void fields(F& field)
    {
        field(1, "job_id", m_jobId);
        field(2, "sub_id", m_subId);
        field(4, "stamp", m_stamp);
        // The comment, number 3, is handed over after the stamp, number 4.
        field(3, "comment", m_comment);
        field(5, "work_id", m_workId);
    }

private:
    // Both ids start at -1, so an unfilled entry differs from one with id 0.
    int32_t m_jobId = -1;
    int32_t m_subId = -1;
    VnTime m_stamp;
    VnString m_comment;
    VnString m_workId;
};

VN_DECLARE_LIST(VnHistoryList, VnHistory, 35, "history_list");
