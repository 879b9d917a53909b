/*
 * Keeps one counter per status and derives three sums from them on request, so no stored total can
 * go stale. The fields() template hands the counters by reference to a visitor, which can read or
 * fill them. With 2 running, 3 pending, 1 waiting and 4 complete, active() is 6, assigned() 3 and
 * done() 4.
 */
#pragma once

#include "VnRecord.h"

// How many items of a job are in each status; wire class id 32. Field numbers start at 0.
class VnStatusTally : public VnRecord<VnStatusTally>
{
public:
    VN_RECORD(32, "status_tally")

    int32_t running() const { return m_running; }
    int32_t blocked() const { return m_blocked; }
    int32_t complete() const { return m_complete; }
    int32_t pending() const { return m_pending; }
    int32_t suspended() const { return m_suspended; }
    int32_t failed() const { return m_failed; }
    int32_t killed() const { return m_killed; }
    int32_t waiting() const { return m_waiting; }
    int32_t unknown() const { return m_unknown; }
    int32_t warning() const { return m_warning; }
    int32_t badlogin() const { return m_badlogin; }

    // Bad logins and unknown items are in none of the three sums, so active() plus done() can be
    // less than the number of items.
    int32_t active() const { return m_running + m_pending + m_suspended + m_waiting + m_blocked; }
    // The active items without the pending and blocked ones.
    int32_t assigned() const { return m_running + m_suspended + m_waiting; }
    int32_t done() const { return m_complete + m_failed + m_killed + m_warning; }

    template<class F>
    void fields(F& field)
    {
        // The number ties a counter to its place in the record, so a new counter needs a number
        // not used here.
        field(0, "running", m_running);
        field(1, "blocked", m_blocked);
        field(2, "complete", m_complete);
        field(3, "pending", m_pending);
        field(4, "suspended", m_suspended);
        field(5, "failed", m_failed);
        field(6, "killed", m_killed);
        field(7, "waiting", m_waiting);
        field(8, "unknown", m_unknown);
        field(9, "warning", m_warning);
        field(10, "badlogin", m_badlogin);
    }

private:
    int32_t m_running = 0;
    int32_t m_blocked = 0;
    int32_t m_complete = 0;
    int32_t m_pending = 0;
    int32_t m_suspended = 0;
    int32_t m_failed = 0;
    int32_t m_killed = 0;
    int32_t m_waiting = 0;
    int32_t m_unknown = 0;
    int32_t m_warning = 0;
    int32_t m_badlogin = 0;
};
