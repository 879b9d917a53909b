#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A callback named in a command; wire class id 197. Its binary form is that of a job id
// (two int32 fields 1 and 2); only its text keys differ.
class VnCallbackId : public VnRecord<VnCallbackId>
{
public:
    VN_RECORD(197, "callback_id")

    void copy(const VnCallbackId& other) { *this = other; }

    int32_t id() const { return m_id; }
    int32_t callbackId() const { return m_callbackId; }

    template<class F>
    void fields(F& field)
    {
        field(1, "id", m_id);
        field(2, "callid", m_callbackId);
    }

private:
    int32_t m_id = -1;
    int32_t m_callbackId = -1;
};

VN_DECLARE_LIST(VnCallbackIdList, VnCallbackId, 198, "callback_id_list");
