#pragma once

#include "VnCallbackId.h"
#include "VnError.h"
#include "VnFault.h"
#include "VnHostname.h"
#include "VnJobId.h"
#include "VnWorkId.h"

// The outcome of a command: what it touched, the failures it met and the error
// of the whole.
class VnResult : public VnRecord<VnResult>
{
public:
    VN_RECORD(188, "result")

    VnHostnameList& hostnameList() { return m_hostnameList; }
    const VnHostnameList& hostnameList() const { return m_hostnameList; }
    VnFaultList& faultList() { return m_faultList; }
    const VnFaultList& faultList() const { return m_faultList; }
    VnJobIdList& jobIdList() { return m_jobIdList; }
    const VnJobIdList& jobIdList() const { return m_jobIdList; }
    VnWorkIdList& workIdList() { return m_workIdList; }
    const VnWorkIdList& workIdList() const { return m_workIdList; }
    VnCallbackIdList& callbackIdList() { return m_callbackIdList; }
    const VnCallbackIdList& callbackIdList() const { return m_callbackIdList; }
    VnError& error() { return m_error; }
    const VnError& error() const { return m_error; }

    // Moves the other result's elements into this one (dropping this one's) and
    // copies its error; the other result keeps its error and empty lists.
    void take(VnResult& other);

    template<class F> void fields(F& field)
    {
        field(3, "fault_list", m_faultList);
        field(1, "job_id_list", m_jobIdList);
        field(2, "work_id_list", m_workIdList);
        field(4, "error", m_error);
        field(5, "hostname_list", m_hostnameList);
        field(6, "callback_id_list", m_callbackIdList);
    }

private:
    VnHostnameList m_hostnameList;
    VnFaultList m_faultList;
    VnJobIdList m_jobIdList;
    VnWorkIdList m_workIdList;
    VnCallbackIdList m_callbackIdList;
    VnError m_error;
};
