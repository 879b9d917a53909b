/*
 * Names a variable by pid, name and class, without carrying its value.
 */
#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A job variable named in an operation.
class VnVariableId : public VnRecord<VnVariableId>
{
public:
    VN_RECORD(130, "variable_id")

    int32_t pid() const { return m_pid; }
    const VnString& name() const { return m_name; }
    int32_t variableClass() const { return m_class; }

    template<class F> void fields(F& field)
    {
        field(1, "pid", m_pid);
        field(2, "name", m_name);
        // Number 3 here, whereas VnVariable gives the same name number 4; the two records'
        // numberings are independent.
        field(3, "cls", m_class);
    }

private:
    int32_t m_pid = -1;
    VnString m_name;
    int32_t m_class = 0;
};

VN_DECLARE_LIST(VnVariableIdList, VnVariableId, 131, "variable_id_list");
