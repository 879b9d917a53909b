#pragma once

#include "FarmEvents.h"

#include <QVector>
#include <cstdint>
#include <functional>

class VnJob;

namespace vornfarm {

class Model;
class Scheduler;

// Plays a job's past through the farm's own events, so that a seeded job's records, logs,
// history and images look like those of a job that really ran. Each instance keeps its own
// clock; frames go to whichever instance is free first.
class JobReplay
{
public:
    // The outcome of an agenda item's attempt (0 for the first try).
    using OutcomeOf = std::function<FarmEvents::Outcome(int index, int attempt)>;

    struct Plan
    {
        QVector<int> workers; // model worker indexes, one instance on each
        int32_t from = 0;     // the first instance starts here
        int32_t until = 0;    // nothing finishes at or after this time (0: no limit)
        int maxFrames = -1;   // frames to play at most (-1: all)
        // Instances still busy when the replay stops keep their next frame, running; without
        // it they are left running without one, for the caller to kill or suspend.
        bool keepRunning = false;
        OutcomeOf outcome;
    };

    JobReplay(Model& model, Scheduler& scheduler);

    // Files the job as submitted by user at stamp, with its history entry; the log folder is
    // made under logRoot unless that is empty. Returns the new id.
    static int32_t submit(Model& model, const VnJob& job, const QString& user, int32_t stamp,
                          const QString& logRoot);

    // Returns the time the last event happened.
    int32_t play(VnJob& job, const Plan& plan);

private:
    Model& m_model;
    Scheduler& m_scheduler;
};

} // namespace vornfarm
