/*
 * Bundles a filter list, a job id list and a variable id list with a flag and a limit. fields()
 * presents them to a visitor, each under a number and a text key. The lists can be edited through
 * mutable references, while the flag and the limit have getters alone and keep true and 0 until a
 * visitor assigns them.
 */
#pragma once

#include "VnFilter.h"
#include "VnJobId.h"
#include "VnVariableId.h"

// An operation on job variables. Its type name is the one the peers expect, list-like as it
// reads.
class VnOperation : public VnRecord<VnOperation>
{
public:
    VN_RECORD(132, "operation_id_list")

    VnFilterList& filterList() { return m_filterList; }
    VnJobIdList& jobIdList() { return m_jobIdList; }
    VnVariableIdList& variableIdList() { return m_variableIdList; }
    bool restrictions() const { return m_restrictions; }
    int32_t limit() const { return m_limit; }

    template<class F> void fields(F& field)
    {
        field(1, "filter_list", m_filterList);
        // Visited before number 2, so a visitor that writes as it is called emits the job ids
        // ahead of the variable ids.
        field(3, "job_id_list", m_jobIdList);
        field(2, "variable_id_list", m_variableIdList);
        field(5, "restrictions", m_restrictions);
        field(6, "limit", m_limit);
    }

private:
    VnFilterList m_filterList;
    VnJobIdList m_jobIdList;
    VnVariableIdList m_variableIdList;
    bool m_restrictions = true;
    int32_t m_limit = 0;
};
