/*
 * Holds a command as an action code, five lists of targets and three scalars that qualify it.
 * Callers fill the lists in place through the non-const accessors, while fields() shows the same
 * members to a visitor under fixed numbers and names.
 */
#pragma once

#include "VnCallbackId.h"
#include "VnFilter.h"
#include "VnJobId.h"
#include "VnStringList.h"
#include "VnWorkId.h"

// A command code and what it applies to: jobs or instances, agenda items,
// callbacks, groups, or filters that select them.
class VnCommand : public VnRecord<VnCommand>
{
public:
    VN_RECORD(30, "command")

    int32_t action() const { return m_action; }
    void setAction(int32_t action) { m_action = action; }
    bool restrictions() const { return m_restrictions; }
    void setRestrictions(bool restrictions) { m_restrictions = restrictions; }
    // Neither this nor limit() has a setter; the two values change through a visitor in fields()
    // or by assignment.
    bool background() const { return m_background; }
    int32_t limit() const { return m_limit; }

    // Returns the member itself, not a copy, so appending to the result changes the command; the
    // reference is good only while the command lives.
    VnFilterList& filterList() { return m_filterList; }
    const VnFilterList& filterList() const { return m_filterList; }
    VnJobIdList& jobIdList() { return m_jobIdList; }
    const VnJobIdList& jobIdList() const { return m_jobIdList; }
    VnWorkIdList& workIdList() { return m_workIdList; }
    const VnWorkIdList& workIdList() const { return m_workIdList; }
    VnStringList& groupList() { return m_groupList; }
    const VnStringList& groupList() const { return m_groupList; }
    VnCallbackIdList& callbackIdList() { return m_callbackIdList; }
    const VnCallbackIdList& callbackIdList() const { return m_callbackIdList; }

    // Takes over the other command's lists (as copies) and its scalars.
    void copy(const VnCommand& other) { VnCommand::operator=(other); }

    // Passes members by non-const reference, so a visitor can fill the command as well as read it.
    // A new member stays unseen by visitors until it is listed here under a number of its own.
    template<class F> void fields(F& field)
    {
        field(1, "filter_list", m_filterList);
        field(2, "job_id_list", m_jobIdList);
        field(3, "work_id_list", m_workIdList);
        field(4, "group_list", m_groupList);
        field(5, "restrictions", m_restrictions);
        field(6, "limit", m_limit);
        field(7, "background", m_background);
        field(8, "action", m_action);
        field(9, "callback_id_list", m_callbackIdList);
    }

private:
    VnFilterList m_filterList;
    VnJobIdList m_jobIdList;
    VnWorkIdList m_workIdList;
    VnStringList m_groupList;
    // Both this and m_background start out true, so a visitor that leaves them alone keeps them
    // on.
    bool m_restrictions = true;
    int32_t m_limit = 0;
    bool m_background = true;
    int32_t m_action = 0;
    VnCallbackIdList m_callbackIdList;
};
