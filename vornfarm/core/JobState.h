#pragma once

#include <QtGlobal>

#include <cstdint>
#include <map>

namespace vornfarm {

// What the farm keeps beside a job's record while simulating it. The record stays the truth:
// all of this can be rebuilt from it, and the scheduler drops or recreates entries whenever
// the record says otherwise (after a reload, a kill, a reboot).
struct JobState
{
    // An instance on its worker: the agenda item it works on (-1: a job without an agenda)
    // and the ticks until that work ends.
    struct Run
    {
        int work = -1;
        int ticksLeft = 0;
    };

    // Ordered maps: the scheduler walks them while it draws random numbers, and the same
    // seed must give the same farm.
    std::map<int, Run> runs;        // by instance id, while the instance runs
    std::map<int, int32_t> retryAt; // agenda index of a failed frame -> farm second it retries
    // With stampChurnMs: when churn last changed the job, in farm seconds and in wall-clock
    // milliseconds (never a whole second, so a stamped time tells itself apart).
    int32_t churnedAt = 0;
    qint64 churnedAtMs = 0;
};

} // namespace vornfarm
