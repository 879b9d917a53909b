/*
 * Holds one job variable with the job it belongs to, its class and the time of its last update.
 * The fields template gives each member a number and a name for visitors, and the list and hash
 * types declared below carry whole variables, not just their values.
 */
#pragma once

#include "VnHash.h"
#include "VnList.h"
#include "VnRecord.h"
#include "VnTime.h"

// One job variable; wire class id 120.
class VnVariable : public VnRecord<VnVariable>
{
public:
    VN_RECORD(120, "variable")

    void copy(const VnVariable& other) { *this = other; }

    int32_t pid() const { return m_pid; }
    const VnString& name() const { return m_name; }
    const VnString& value() const { return m_value; }
    int32_t cls() const { return m_cls; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }

    template<class F>
    void fields(F& field)
    {
        field(1, "pid", m_pid);
        field(2, "name", m_name);
        field(3, "value", m_value);
        field(4, "cls", m_cls);
        field(5, "last_update", m_lastUpdate);
    }

private:
    int32_t m_pid = -1;
    VnString m_name;
    VnString m_value;
    int32_t m_cls = 0;
    VnTime m_lastUpdate;
};

VN_DECLARE_LIST(VnVariableList, VnVariable, 121, "variable_list");
// Variables by name.
VN_DECLARE_HASH(VnVariableHash, VnVariable, 122, "variable_hash");
