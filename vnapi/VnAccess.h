/*
 * Carries one user's access rights as a wire record of class id 95, plus a list of such records
 * with class id 96. The members start empty or zero and have read-only getters, so fields() is
 * where a visitor reaches them for change, by field number, text key and reference.
 */
#pragma once

#include "VnGroupAccess.h"
#include "VnList.h"
#include "VnTime.h"

// The access rights of one user. The job filter (a string) and the validity (an
// int32) share field number 8; the wire types tell them apart.
class VnAccess : public VnRecord<VnAccess>
{
public:
    VN_RECORD(95, "access")

    const VnString& name() const { return m_name; }
    int32_t access() const { return m_access; }
    const VnString& groups() const { return m_groups; }
    const VnString& jobFilter() const { return m_jobFilter; }
    const VnString& userFilter() const { return m_userFilter; }
    int32_t valid() const { return m_valid; }
    const VnTime& lastUpdate() const { return m_lastUpdate; }
    const VnGroupAccessList& groupAccess() const { return m_groupAccess; }

    template<class F> void fields(F& field)
    {
        field(5, "groups", m_groups);
        field(8, "sudo_job_filter", m_jobFilter);
        field(6, "sudo_user_filter", m_userFilter);
        field(1, "name", m_name);
        field(2, "access", m_access);
        field(7, "group_access", m_groupAccess);
        field(9, "lastupdate", m_lastUpdate);
        // Field 8 a second time: keep this member an int32 and the job filter a string, or the two
        // could no longer be told apart.
        field(8, "valid", m_valid);
    }

private:
    VnString m_name;
    VnString m_groups;
    VnString m_jobFilter;
    VnString m_userFilter;
    int32_t m_access = 0;
    int32_t m_valid = 0;
    VnTime m_lastUpdate;
    VnGroupAccessList m_groupAccess;
};

VN_DECLARE_LIST(VnAccessList, VnAccess, 96, "access_list");
