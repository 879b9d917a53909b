/*
 * Holds one password entry and, through fields(), the list from which VnRecord derives its binary
 * and text forms. A member left out of that list would not travel.
 */
#pragma once

#include "VnList.h"
#include "VnTime.h"

// A password entry of a user.
class VnPassword : public VnRecord<VnPassword>
{
public:
    VN_RECORD(182, "password")

    const VnString& user() const { return m_user; }
    const VnString& domain() const { return m_domain; }
    const VnString& password() const { return m_password; }
    int32_t verified() const { return m_verified; }
    int32_t valid() const { return m_valid; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }

    template<class F> void fields(F& field)
    {
        field(1, "user", m_user);
        field(2, "domain", m_domain);
        // The binary form carries the real string; the text form writes "***" for a non-empty
        // password, and reading text leaves this member as it was.
        field(3, "password", vnSecret(m_password));
        field(4, "verified", m_verified);
        field(5, "valid", m_valid);
        field(6, "lastupdate", m_lastUpdate);
    }

private:
    VnString m_user;
    VnString m_domain;
    VnString m_password;
    int32_t m_verified = 0;
    int32_t m_valid = 0;
    VnTime m_lastUpdate;
};

VN_DECLARE_LIST(VnPasswordList, VnPassword, 183, "password_list");
