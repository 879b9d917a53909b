#pragma once

#include "VnList.h"
#include "VnRecord.h"

// One piece of a job's log.
class VnLog : public VnRecord<VnLog>
{
public:
    VN_RECORD(36, "log")

    // Log types (cls).
    enum Type : int32_t {
        StandardOutput = 1,
        StandardError = 2,
        Status = 3,
        History = 8,
        JobArchive = 9,
        Accounting = 10,
        Callbacks = 11,
        ExpandedArchive = 13,
        Mail = 14,
        Map = 15,
    };

    int32_t jobId() const { return m_jobId; }
    void setJobId(int32_t jobId) { m_jobId = jobId; }
    int32_t subId() const { return m_subId; }
    void setSubId(int32_t subId) { m_subId = subId; }
    const VnString& data() const { return m_data; }
    // Joins text behind the present text; past the join limit (VnLimits.h) the text is cut
    // with a note, and later text is dropped.
    void appendData(const VnString& text);
    void clearData()
    {
        m_data.clear();
        m_cut = false;
    }
    // Whether the text was cut at the join limit.
    bool isCut() const { return m_cut; }
    // The note that ends a cut text.
    static VnString cutNote(int64_t limit);
    const VnString& host() const { return m_host; }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    int32_t workId() const { return m_workId; }
    const VnString& workName() const { return m_workName; }
    void setWorkName(const VnString& name) { m_workName = name; }
    int32_t pos() const { return m_pos; }
    void setPos(int32_t pos) { m_pos = pos; }
    int64_t fullSize() const { return m_fullSize; }
    void setFullSize(int64_t size) { m_fullSize = size; }

    template<class F> void fields(F& field)
    {
        field(1, "job_id", m_jobId);
        field(2, "sub_id", m_subId);
        field(3, "data", m_data);
        field(5, "host", m_host);
        field(4, "cls", m_type);
        field(6, "work_id", m_workId);
        field(7, "work_name", m_workName);
        field(8, "pos", m_pos);
        field(9, "fullsize", m_fullSize);
    }

private:
    int32_t m_jobId = -1;
    int32_t m_subId = -1;
    VnString m_data;
    VnString m_host;
    int32_t m_type = 0;
    int32_t m_workId = -1; // logs read from the log folder carry no agenda-item id
    VnString m_workName;
    int32_t m_pos = 0;
    int64_t m_fullSize = 0;
    bool m_cut = false; // not on the wire
};

VN_DECLARE_LIST(VnLogList, VnLog, 37, "log_list");
