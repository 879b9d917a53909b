#pragma once

#include "VnResult.h"
#include "VnStringList.h"

// The result of an administrative order. Its user list shares field number 5
// with the workers of the result; the class id inside tells them apart.
class VnAdminResult : public VnRecord<VnAdminResult, VnResult>
{
public:
    VN_RECORD(190, "admin_result")

    VnStringList& userList() { return m_userList; }
    const VnStringList& userList() const { return m_userList; }

    template<class F> void fields(F& field)
    {
        VnResult::fields(field);
        field(5, "user_list", m_userList);
    }

private:
    VnStringList m_userList;
};
