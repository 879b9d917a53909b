#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A job, or one instance of it (sub id -1 means the whole job).
class VnJobId : public VnRecord<VnJobId>
{
public:
    VN_RECORD(19, "job_id")

    VnJobId() = default;
    explicit VnJobId(int32_t id)
        : m_id(id)
    {
    }

    int32_t id() const { return m_id; }
    int32_t subId() const { return m_subId; }
    void setSubId(int32_t subId) { m_subId = subId; }

    template<class F> void fields(F& field)
    {
        field(1, "id", m_id);
        field(2, "sub_id", m_subId);
    }

private:
    int32_t m_id = -1;
    int32_t m_subId = -1;
};

VN_DECLARE_LIST(VnJobIdList, VnJobId, 18, "job_id_list");
