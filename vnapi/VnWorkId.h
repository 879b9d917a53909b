/*
 * Names an agenda item by two numbers and a name, passed to a visitor through fields(). Both
 * numbers start at -1, so an item that was never filled differs from one with id 0.
 */
#pragma once

#include "VnList.h"
#include "VnRecord.h"

// An agenda item named in a command; wire class id 59.
class VnWorkId : public VnRecord<VnWorkId>
{
public:
    VN_RECORD(59, "work_id")

    void copy(const VnWorkId& other) { *this = other; }

    int32_t id() const { return m_id; }
    const VnString& name() const { return m_name; }
    int32_t workId() const { return m_workId; }

    template<class F>
    void fields(F& field)
    {
        field(1, "id", m_id);
        field(2, "name", m_name);
        field(3, "work_id", m_workId);
    }

private:
    int32_t m_id = -1;
    VnString m_name;
    int32_t m_workId = -1;
};

VN_DECLARE_LIST(VnWorkIdList, VnWorkId, 60, "work_id_list");
