/*
 * Holds a user's rights in a group, readable through const accessors and handed to a visitor by
 * fields().
 */
#pragma once

#include "VnList.h"
#include "VnTime.h"

// The access rights of one user within a group.
class VnGroupAccess : public VnRecord<VnGroupAccess>
{
public:
    VN_RECORD(101, "group_access")

    const VnString& user() const { return m_user; }
    const VnString& name() const { return m_name; }
    int32_t access() const { return m_access; }
    int32_t valid() const { return m_valid; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }

    // The user comes first although its number is 5; numbers 1 to 4 follow.
    template<class F> void fields(F& field)
    {
        field(5, "user", m_user);
        field(1, "name", m_name);
        field(2, "access", m_access);
        field(3, "valid", m_valid);
        field(4, "lastupdate", m_lastUpdate);
    }

private:
    VnString m_user;
    VnString m_name;
    int32_t m_access = 0;
    // A fresh record starts with valid 1 but access 0.
    int32_t m_valid = 1;
    VnTime m_lastUpdate;
};

VN_DECLARE_LIST(VnGroupAccessList, VnGroupAccess, 102, "group_access_list");
