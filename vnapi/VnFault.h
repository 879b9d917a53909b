#pragma once

#include "VnError.h"
#include "VnHostname.h"
#include "VnJobId.h"
#include "VnList.h"
#include "VnWorkId.h"

// One failure of a command, with the jobs, agenda items and workers it
// concerned. The agenda items and the workers share field number 3; the class
// id inside tells them apart.
class VnFault : public VnRecord<VnFault>
{
public:
    VN_RECORD(187, "fault")

    const VnError& error() const { return m_error; }
    VnError& error() { return m_error; }
    VnJobIdList& jobIdList() { return m_jobIdList; }
    const VnJobIdList& jobIdList() const { return m_jobIdList; }
    VnWorkIdList& workIdList() { return m_workIdList; }
    const VnWorkIdList& workIdList() const { return m_workIdList; }
    VnHostnameList& hostnameList() { return m_hostnameList; }
    const VnHostnameList& hostnameList() const { return m_hostnameList; }

    template<class F> void fields(F& field)
    {
        field(1, "error", m_error);
        field(2, "job_id_list", m_jobIdList);
        field(3, "work_id_list", m_workIdList);
        field(3, "hostname_list", m_hostnameList);
    }

private:
    VnError m_error;
    VnJobIdList m_jobIdList;
    VnWorkIdList m_workIdList;
    VnHostnameList m_hostnameList;
};

VN_DECLARE_LIST(VnFaultList, VnFault, 186, "fault_list");
