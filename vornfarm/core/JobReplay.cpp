/*
 * Simulates a job's past with one lane per worker, each with its own clock. play() starts an
 * instance in every lane, then keeps taking the live lane with the earliest clock, gives it the
 * first pending agenda item and moves its clock past the end of that work. Durations come from the
 * scheduler, outcomes from the plan, and FarmEvents applies the starts and ends to the job. Frames
 * waiting for a retry are kept in the model's JobState under the job's id.
 */
#include "JobReplay.h"

#include "JobActions.h"
#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "Scheduler.h"

#include "VnJob.h"

namespace vornfarm {

JobReplay::JobReplay(Model& model, Scheduler& scheduler)
    : m_model(model)
    , m_scheduler(scheduler)
{
}

int32_t JobReplay::submit(Model& model, const VnJob& job, const QString& user, int32_t stamp,
                          const QString& logRoot)
{
    VnTime time;
    time.setValue(stamp);
    const int32_t id = JobActions::enter(model, job, user, time, logRoot);
    model.history().add(id, -1, QStringLiteral("submitted by %1").arg(user), QString(), stamp);
    return id;
}

int32_t JobReplay::play(VnJob& job, const Plan& plan)
{
    FarmEvents& events = m_scheduler.events();
    struct Lane
    {
        int32_t subId = -1;
        int32_t clock = 0;
        // False once the lane takes no more work in this replay; its instance may well still be
        // running.
        bool alive = true;
        bool lastFailed = false;
    };
    QVector<Lane> lanes;
    int32_t last = plan.from;
    for (int i = 0; i < plan.workers.size(); ++i) {
        Lane lane;
        // Starts are staggered by a second: from 1000, three workers begin at 1000, 1001 and 1002.
        lane.clock = plan.from + i;
        lane.subId = events.startInstance(job, m_model.workers()[plan.workers[i]], lane.clock);
        lanes.append(lane);
        last = qMax(last, lane.clock);
    }
    events.recount(job, plan.from, true);

    const bool withAgenda = job.agenda().count() > 0;
    int started = 0;
    JobState& state = m_model.jobState(job.id());
    for (;;) {
        Lane* lane = nullptr;
        for (Lane& candidate : lanes) {
            // The earliest clock goes first, which keeps the frame starts in time order. On a tie
            // the strict comparison leaves the choice with the earlier lane, so the order is
            // repeatable.
            if (candidate.alive && (!lane || candidate.clock < lane->clock))
                lane = &candidate;
        }
        if (!lane)
            break;
        if (!withAgenda) {
            const int32_t end = lane->clock + m_scheduler.drawDuration();
            // The work would reach the limit, so the lane drops out without a finish event and its
            // instance stays running.
            if (plan.keepRunning && plan.until > 0 && end >= plan.until) {
                lane->alive = false;
                continue;
            }
            events.finishPlainWork(job, lane->subId, plan.outcome(0, 0), end);
            last = qMax(last, end);
            lane->alive = false;
            continue;
        }
        // Failed frames whose retry delay has passed are waiting again.
        for (auto it = state.retryAt.begin(); it != state.retryAt.end();) {
            // Measured on the chosen lane's clock: a retry due at 130 is open to a lane at 130 but
            // not to one at 129.
            if (it->second <= lane->clock) {
                RecordFields::put(*job.agenda().at(it->first), WorkNumbers::kStatus,
                                  VnStatus(VnStatus::Pending));
                it = state.retryAt.erase(it);
            } else {
                ++it;
            }
        }
        int next = -1;
        for (int w = 0; w < job.agenda().count() && next < 0; ++w) {
            if (job.agenda().at(w)->status().value() == VnStatus::Pending)
                next = w;
        }
        if (next < 0) {
            // The last frame alone decides how the instance ends: a failure followed by a success
            // gives Complete, and so does an instance that got no frame.
            events.endInstance(job, lane->subId,
                               lane->lastFailed ? VnStatus::Failed : VnStatus::Complete,
                               lane->clock);
            last = qMax(last, lane->clock);
            lane->alive = false;
            continue;
        }
        const int32_t end = lane->clock + m_scheduler.drawDuration();
        // An end exactly on the limit counts as too late: with until 500, a frame of 20 starting
        // at 480 is not finished. The frame count is shared by all lanes and includes retries.
        if ((plan.until > 0 && end >= plan.until) ||
            (plan.maxFrames >= 0 && started >= plan.maxFrames)) {
            // Busy when the replay ends: the instance keeps this frame (the live scheduler
            // carries it on), or is left to the caller as it is.
            if (plan.keepRunning) {
                events.startWork(job, lane->subId, next, lane->clock);
                last = qMax(last, lane->clock);
            }
            lane->alive = false;
            continue;
        }
        // Read before the events below, so the plan is asked about the try that is about to start.
        const int attempt = RecordFields::get<int32_t>(*job.agenda().at(next), WorkNumbers::kRetry);
        events.startWork(job, lane->subId, next, lane->clock);
        const FarmEvents::Outcome outcome = plan.outcome(next, attempt);
        events.finishWork(job, lane->subId, next, outcome, end);
        lane->lastFailed = outcome == FarmEvents::Outcome::Failed;
        // The next frame starts a second after this one ends: work from 100 to 130 is followed by
        // a start at 131.
        lane->clock = end + 1;
        last = qMax(last, end);
        ++started;
    }
    events.recount(job, last, true);
    return last;
}

} // namespace vornfarm
