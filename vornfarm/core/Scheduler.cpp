/*
 * Moves the farm on by one tick: it runs the callbacks of the live jobs, ends and starts their
 * frames and recounts them, then gives waiting work to free workers, changes some priorities at
 * random and updates what the workers say they run. The job records are the truth; the runs in a
 * job's state note which frame an instance holds and how many ticks it has left, and are corrected
 * from the records. Random draws share one generator, so adding or moving a draw changes the
 * results of those after it.
 */
#include "Scheduler.h"

#include "Model.h"
#include "Options.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "WireText.h"

#include "VnJob.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace vornfarm {

namespace {

constexpr int kWarningOneIn = 20;

// An empty text gives an empty set, which dispatch takes as no restriction.
QSet<QString> nameSet(const VnString& text)
{
    QSet<QString> names;
    for (const QString& name : fromWire(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.insert(name.trimmed());
    // A piece made of spaces survives the split and is trimmed to an empty name: "a, ,b" must give
    // just a and b.
    names.remove(QString());
    return names;
}

// The callback's trigger holds the word, followed by what comes after it.
bool callbackIs(const VnCallback& callback, const char* trigger, const char* code)
{
    return fromWire(callback.triggers()).contains(QLatin1String(trigger)) &&
           fromWire(callback.code()).contains(QLatin1String(code));
}

// A worker with room, as one dispatch sees it: free goes down as instances start, and index leads
// back to the model's worker list.
struct WorkerSlots
{
    int index = 0;
    int free = 0;
    QString name;
    QSet<QString> groups;
};

} // namespace

// m_events is built from m_logs and m_images, so these must stay declared before it in the class.
// The options are kept by reference and must outlive the scheduler.
Scheduler::Scheduler(Model& model, const Options& options, const QString& stateDir)
    : m_model(model)
    , m_options(options)
    , m_logs(stateDir)
    , m_images(stateDir, options.frames, QSize(options.frameWidth, options.frameHeight))
    , m_events(model, m_logs, m_images, stateDir,
               (options.frameSecondsMin + options.frameSecondsMax) / 2.0)
    , m_random(uint32_t(options.randomSeed))
{
}

int Scheduler::drawDuration()
{
    // The distribution needs its lower bound not to exceed its upper one, so a maximum below the
    // minimum counts as the minimum: 10 and 4 give 10.
    std::uniform_int_distribution<int> seconds(
        m_options.frameSecondsMin, qMax(m_options.frameSecondsMin, m_options.frameSecondsMax));
    return seconds(m_random);
}

FarmEvents::Outcome Scheduler::drawOutcome()
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A failure uses one draw, any other outcome a second one. At a fail rate of 0.1, 10% fail and
    // one in twenty of the rest, 4.5% of all, end with a warning.
    if (unit(m_random) < m_options.failRate)
        return FarmEvents::Outcome::Failed;
    return std::uniform_int_distribution<int>(0, kWarningOneIn - 1)(m_random) == 0
               ? FarmEvents::Outcome::Warning
               : FarmEvents::Outcome::Complete;
}

void Scheduler::tick(const std::function<void()>& breather)
{
    m_breather = breather;
    m_slice.start();
    m_model.advanceClock();
    m_model.addTicks(1);
    const int32_t now = m_model.now();
    m_touched.clear();

    // Only the live jobs: finished ones have nothing to do until a change wakes them. Each
    // is done whole (callbacks, frames, counts) before the tick may breathe, so that whoever
    // reads meanwhile never sees a job half ticked.
    m_live.assign(m_model.liveJobs().begin(), m_model.liveJobs().end());
    // Walks a copy, because recount can take a job off the model's live jobs and a breather can
    // let others change them.
    for (int32_t id : m_live) {
        breathe();
        VnJob* job = m_model.job(id);
        if (!job) {
            // The job is gone but its id was still listed as live; settling it takes the id off.
            m_model.settleJob(id);
            continue;
        }
        const int touchedBefore = m_touched.size();
        runCallbacks(*job, now);
        advance(*job, now);
        // The list only grows during this job's steps, so a larger size means that they touched
        // this job.
        recount(*job, now, m_touched.size() > touchedBefore);
    }
    breathe();

    // Dispatch and the churn of a tick, with the recount of the jobs they touched, in one go.
    m_touched.clear();
    dispatch(now);
    churn(now);
    // A job is entered once for every instance started and every priority changed; sorting and
    // removing repeats gives it one recount.
    std::sort(m_touched.begin(), m_touched.end());
    m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
    for (int32_t id : qAsConst(m_touched)) {
        if (VnJob* job = m_model.job(id))
            recount(*job, now, true);
    }
    // The last breath of the tick: refreshWorkers runs through without letting go.
    breathe();
    refreshWorkers(now);
    m_breather = nullptr;
}

void Scheduler::recount(VnJob& job, int32_t now, bool touched)
{
    // An unfinished job is recounted on every tick, a finished one only if something touched it.
    if (touched || !job.status().isFinished())
        m_events.recount(job, now, touched);
    if (isSettled(job))
        m_model.settleJob(job.id());
}

void Scheduler::breathe()
{
    // With a slice of 0 this holds back nothing, so every call breathes.
    if (!m_breather || m_slice.elapsed() < m_sliceMs)
        return;
    m_breather();
    // Restarted after the breather returns, so that time spent waiting to get the lock back is not
    // charged to the next slice.
    m_slice.restart();
}

bool Scheduler::isSettled(const VnJob& job) const
{
    if (!job.status().isFinished())
        return false;
    for (const VnSubjob* instance : job.subjobs()) {
        if (FarmEvents::isActiveInstance(instance->status().value()))
            return false;
    }
    const auto state = m_model.jobStates().find(job.id());
    // A retry still due keeps a finished job live; otherwise no tick would put its failed frame
    // back to pending.
    return state == m_model.jobStates().end() || state->second.retryAt.empty();
}

void Scheduler::runCallbacks(VnJob& job, int32_t now)
{
    static const QRegularExpression delayedStart(QStringLiteral("dummy-time-self-(-?\\d+)"));
    if (job.status().isFinished() || job.callbacks().isEmpty())
        return;
    for (VnCallback* callback : job.callbacks()) {
        // The count makes this fire once: it becomes 1 below, so a job blocked again later is not
        // released by the same callback.
        if (callbackIs(*callback, "dummy-time-self-", "unblock-self") && callback->count() == 0 &&
            job.status().value() == VnStatus::Blocked) {
            const QRegularExpressionMatch match =
                delayedStart.match(fromWire(callback->triggers()));
            // The number in the trigger is compared with the farm's clock: dummy-time-self-5000
            // releases the job on the first tick at 5000 or later, and a time already past
            // releases it at once.
            if (match.hasMatch() && now >= match.captured(1).toInt()) {
                RecordFields::put(*callback, CallbackNumbers::kCount, int32_t(1));
                m_events.setJobStatus(job, VnStatus::Pending, now);
                touch(job.id());
            }
        }
        if (callbackIs(*callback, "timeout-subjob-self-", "fail-subjob-self") &&
            RecordFields::get<int32_t>(job, JobNumbers::kTimeout) > 0) {
            const int32_t limit = RecordFields::get<int32_t>(job, JobNumbers::kTimeout);
            for (VnSubjob* instance : job.subjobs()) {
                // The limit itself is still allowed: with 60 seconds, an instance started at 1000
                // is failed at 1061.
                if (instance->status().value() != VnStatus::Running ||
                    now - instance->timeStart().value() <= limit)
                    continue;
                JobState& state = m_model.jobState(job.id());
                const auto run = state.runs.find(instance->id());
                // The frame is failed before its instance is ended. The note may be out of date,
                // so a frame that has already finished is left alone.
                if (run != state.runs.end() && run->second.work >= 0 &&
                    FarmEvents::isUnfinished(job, run->second.work))
                    m_events.finishWork(job, instance->id(), run->second.work,
                                        FarmEvents::Outcome::Failed, now);
                m_events.endInstance(job, instance->id(), VnStatus::Failed, now);
                touch(job.id());
            }
        }
        // Unlike the time-out above, this one fails the frame and leaves the instance running.
        if (callbackIs(*callback, "timeout-work-self-", "fail-work-self") &&
            RecordFields::get<int32_t>(job, JobNumbers::kAgendaTimeout) > 0) {
            const int32_t limit = RecordFields::get<int32_t>(job, JobNumbers::kAgendaTimeout);
            JobState& state = m_model.jobState(job.id());
            for (auto& run : state.runs) {
                const VnWork* work = job.agenda().at(run.second.work);
                if (!work || work->status().value() != VnStatus::Running ||
                    now - work->timeStart().value() <= limit)
                    continue;
                m_events.finishWork(job, run.first, run.second.work, FarmEvents::Outcome::Failed,
                                    now);
                // The instance takes its next frame in this tick's frame step.
                run.second.work = -1;
                run.second.ticksLeft = 0;
                touch(job.id());
            }
        }
    }
}

void Scheduler::advance(VnJob& job, int32_t now)
{
    const auto state = m_model.jobStates().find(job.id());
    const bool waitingRetries =
        state != m_model.jobStates().end() && !state->second.retryAt.empty();
    bool activeInstance = false;
    for (const VnSubjob* instance : job.subjobs())
        activeInstance = activeInstance || FarmEvents::isActiveInstance(instance->status().value());
    // A job with neither an active instance nor a retry due has nothing to move on here; its first
    // start is left to dispatch.
    if (activeInstance || waitingRetries)
        advanceJob(job, now);
}

void Scheduler::advanceJob(VnJob& job, int32_t now)
{
    JobState& state = m_model.jobState(job.id());
    // No step in the loop header, since erase already returns the next entry.
    for (auto it = state.retryAt.begin(); it != state.retryAt.end();) {
        VnWork* work = job.agenda().at(it->first);
        // A frame that vanished or has left the failed state needs no retry any more, so the entry
        // is dropped before its time is looked at.
        if (!work || work->status().value() != VnStatus::Failed) {
            it = state.retryAt.erase(it);
        } else if (now >= it->second) {
            RecordFields::put(*work, WorkNumbers::kStatus, VnStatus(VnStatus::Pending));
            VnTime stamp;
            stamp.setValue(now);
            RecordFields::put(*work, WorkNumbers::kLastUpdate, stamp);
            it = state.retryAt.erase(it);
            touch(job.id());
        } else {
            ++it;
        }
    }

    const bool withAgenda = job.agenda().count() > 0;
    for (int i = 0; i < job.subjobs().count(); ++i) {
        const VnSubjob* instance = job.subjobs().at(i);
        const int32_t subId = instance->id();
        const int status = instance->status().value();
        // An instance told to stop lasts until the next tick that gets here, and then ends as
        // killed.
        if (status == VnStatus::Exiting || status == VnStatus::Dying) {
            m_events.endInstance(job, subId, VnStatus::Killed, now);
            touch(job.id());
            continue;
        }
        if (status != VnStatus::Running && status != VnStatus::Suspended) {
            state.runs.erase(subId);
            continue;
        }
        // The frame the instance holds, as the records say: after a reload, a resume or
        // a time-out the scheduler's own note may be out of date.
        int holding = -1;
        for (int w = 0; w < job.agenda().count() && holding < 0; ++w) {
            const VnWork* work = job.agenda().at(w);
            if (work->subId() == subId && (work->status().value() == VnStatus::Running ||
                                           work->status().value() == VnStatus::Suspended))
                holding = w;
        }
        auto found = state.runs.find(subId);
        if (found == state.runs.end()) {
            JobState::Run run;
            run.work = holding;
            // Zero ticks without a frame lets the instance look for one in this same tick. A job
            // without an agenda has no frames to hold, so its instance itself gets a duration.
            run.ticksLeft = withAgenda && holding < 0 ? 0 : drawDuration();
            found = state.runs.emplace(subId, run).first;
        } else if (withAgenda && found->second.work != holding) {
            // The note was wrong about the frame, so its countdown is worthless too; the frame
            // found in the records gets a full new duration.
            found->second.work = holding;
            found->second.ticksLeft = holding < 0 ? 0 : drawDuration();
        }
        // Suspended instances leave here, before the countdown, and so keep their remaining ticks.
        if (status == VnStatus::Suspended)
            continue;

        JobState::Run& run = found->second;
        if (!withAgenda) {
            // Dispatch comes after this step in a tick, so a duration of 3 drawn by dispatch in
            // tick 10 runs out in tick 13.
            if (--run.ticksLeft <= 0) {
                m_events.finishPlainWork(job, subId, drawOutcome(), now);
                touch(job.id());
            }
            continue;
        }
        bool lastFailed = false;
        if (run.work >= 0) {
            // The status is tested first, so that a frame that is not running loses no ticks.
            if (job.agenda().at(run.work)->status().value() != VnStatus::Running ||
                --run.ticksLeft > 0)
                continue;
            const FarmEvents::Outcome outcome = drawOutcome();
            m_events.finishWork(job, subId, run.work, outcome, now);
            lastFailed = outcome == FarmEvents::Outcome::Failed;
        }
        touch(job.id());
        // The instance takes the first pending frame in agenda order in the tick its last one
        // ended, keeping its slots without going through dispatch.
        int next = -1;
        for (int w = 0; w < job.agenda().count() && next < 0; ++w) {
            if (job.agenda().at(w)->status().value() == VnStatus::Pending)
                next = w;
        }
        if (next >= 0) {
            m_events.startWork(job, subId, next, now);
            run.work = next;
            run.ticksLeft = drawDuration();
        } else {
            // With nothing left to take, the frame that ended just now decides the instance's
            // status; failures of earlier frames do not count.
            m_events.endInstance(job, subId, lastFailed ? VnStatus::Failed : VnStatus::Complete,
                                 now);
        }
    }
}

void Scheduler::dispatch(int32_t now)
{
    QHash<QString, int> used;
    // Uses the list taken at the start of the tick, so jobs that became live during a breather
    // wait for the next tick.
    for (int32_t id : m_live) {
        const VnJob* job = m_model.job(id);
        if (!job)
            continue;
        for (const VnSubjob* instance : job->subjobs()) {
            // An instance that states no processors still takes one slot.
            if (FarmEvents::isActiveInstance(instance->status().value()))
                used[fromWire(instance->host())] += qMax(1, instance->processorCount());
        }
    }
    QVector<WorkerSlots> openSlots;
    int totalFree = 0;
    const QVector<Worker>& workers = m_model.workers();
    for (int i = 0; i < workers.size(); ++i) {
        if (workers[i].state() != Worker::kActive)
            continue;
        WorkerSlots slot;
        slot.index = i;
        slot.name = workers[i].name();
        slot.free = workers[i].processorsTotal() - used.value(slot.name);
        // Full or overbooked workers are left out, so a negative number never lowers totalFree.
        if (slot.free <= 0)
            continue;
        slot.groups = nameSet(workers[i].host().groups());
        totalFree += slot.free;
        openSlots.append(slot);
    }
    if (totalFree <= 0)
        return;

    // The job pointers are held for this dispatch alone, during which the tick does not breathe.
    struct Candidate
    {
        VnJob* job;
        bool shoved;
    };
    QVector<Candidate> candidates;
    for (int32_t id : m_live) {
        VnJob* found = m_model.job(id);
        if (!found)
            continue;
        VnJob& job = *found;
        const int status = job.status().value();
        if (status != VnStatus::Pending && status != VnStatus::Running)
            continue;
        bool waiting = false;
        if (job.agenda().count() > 0) {
            for (const VnWork* work : job.agenda())
                waiting = waiting || work->status().value() == VnStatus::Pending;
        } else {
            // Counts ended instances too, so a job without an agenda does not start again what has
            // already run.
            waiting = job.subjobs().count() < FarmEvents::instanceLimit(job);
        }
        if (waiting)
            candidates.append({&job, m_model.shovedJobs().contains(id)});
    }
    // Shoved jobs first, then higher priority, then lower id: job 12 at priority 50 goes before
    // job 9 at 40, unless job 9 was shoved.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         if (a.shoved != b.shoved)
                             return a.shoved;
                         if (a.job->priority() != b.job->priority())
                             return a.job->priority() > b.job->priority();
                         return a.job->id() < b.job->id();
                     });

    for (const Candidate& candidate : candidates) {
        VnJob& job = *candidate.job;
        const int need = FarmEvents::processorsNeeded(job);
        // Stops instead of skipping, so that smaller jobs further down do not use up the slots a
        // bigger one ahead of them waits for. This looks at the sum alone: two workers with 2 free
        // each pass for a need of 4, but neither fits, and the next job gets its turn.
        if (totalFree < need)
            break;
        int active = 0;
        for (const VnSubjob* instance : job.subjobs())
            active += FarmEvents::isActiveInstance(instance->status().value()) ? 1 : 0;
        const int limit = FarmEvents::instanceLimit(job);
        // Most running jobs are at their limit: no need to read where they may run.
        if (active >= limit)
            continue;
        const QSet<QString> hosts = nameSet(job.hosts());
        const QSet<QString> groups = nameSet(job.groups());
        const QSet<QString> omitHosts = nameSet(job.omitHosts());
        const QSet<QString> omitGroups = nameSet(job.omitGroups());
        // An empty list of hosts or groups allows every worker, and one shared group is enough.
        // The omit lists win over both.
        const auto fits = [&](const WorkerSlots& slot) {
            return slot.free >= need && (hosts.isEmpty() || hosts.contains(slot.name)) &&
                   (groups.isEmpty() || groups.intersects(slot.groups)) &&
                   !omitHosts.contains(slot.name) && !omitGroups.intersects(slot.groups);
        };
        JobState& state = m_model.jobState(job.id());
        bool started = false;
        while (active < limit) {
            int next = -1;
            for (int w = 0; w < job.agenda().count() && next < 0; ++w) {
                if (job.agenda().at(w)->status().value() == VnStatus::Pending)
                    next = w;
            }
            // With an agenda the job needs a pending frame; without one, the number of instances
            // it has ever had counts.
            if (job.agenda().count() > 0 ? next < 0 : job.subjobs().count() >= limit)
                break;
            WorkerSlots* best = nullptr;
            // Takes the fitting worker with the most free slots, the first on a tie, which spreads
            // the load: with 4, 8 and 8 free and a need of 2, the second is chosen, then the
            // third.
            for (WorkerSlots& slot : openSlots) {
                if (fits(slot) && (!best || slot.free > best->free))
                    best = &slot;
            }
            if (!best)
                break;
            const int32_t subId = m_events.startInstance(job, workers[best->index], now);
            JobState::Run run;
            if (next >= 0) {
                m_events.startWork(job, subId, next, now);
                run.work = next;
            }
            run.ticksLeft = drawDuration();
            state.runs[subId] = run;
            // Both counts must go down together, as the next pass reads the worker's and the next
            // job reads the total.
            best->free -= need;
            totalFree -= need;
            ++active;
            started = true;
            touch(job.id());
        }
        // A shove is used up by the first instance it brings; from then on priority decides again.
        if (started)
            m_model.shovedJobs().remove(job.id());
    }
}

void Scheduler::churn(int32_t now)
{
    if (m_options.churn <= 0 || m_churnByClock || m_model.jobs().empty())
        return;
    // Fractions are carried over: a churn of 0.25 changes one job every fourth tick.
    m_churnBudget += m_options.churn;
    churnJobs(now);
}

int Scheduler::churnJobs(int32_t now)
{
    if (m_churnBudget < 1 || m_model.jobs().empty())
        return 0;
    // The ids are listed again only when the set of jobs has changed, which spares a walk over all
    // jobs on every call.
    if (m_churnIds.isEmpty() || m_churnGeneration != m_model.jobSetGeneration()) {
        m_churnIds.clear();
        m_churnIds.reserve(int(m_model.jobs().size()));
        for (const auto& entry : m_model.jobs())
            m_churnIds.append(entry.first);
        m_churnGeneration = m_model.jobSetGeneration();
    }
    std::uniform_int_distribution<int> pick(0, m_churnIds.size() - 1);
    std::uniform_int_distribution<int32_t> priority(1, 100);
    VnTime stamp;
    stamp.setValue(now);
    int changed = 0;
    for (; m_churnBudget >= 1; m_churnBudget -= 1) {
        // The result is used without a null test, so this relies on the generation changing
        // whenever a job is removed. The same job can be drawn twice, and both draws count.
        VnJob* job = m_model.job(m_churnIds[pick(m_random)]);
        job->setPriority(priority(m_random));
        job->lastUpdate() = stamp;
        // Priority only orders dispatch, which walks the live jobs anyway.
        m_model.markJobSent(job->id());
        ++changed;
        if (m_options.stampChurnMs) {
            JobState& state = m_model.jobState(job->id());
            state.churnedAt = now;
            const qint64 wall = QDateTime::currentMSecsSinceEpoch();
            // Keeps the stamp off whole seconds: 5000 becomes 5001.
            state.churnedAtMs = wall % 1000 == 0 ? wall + 1 : wall;
        }
    }
    return changed;
}

int Scheduler::churnFor(qint64 elapsedMs, int32_t now, double* behind)
{
    // Here churn is a rate per second: 200 over 50 ms adds 10 changes to what was left over.
    m_churnBudget += m_options.churn * double(elapsedMs) / 1000.0;
    // More than a second behind: what cannot be done in time is dropped, and said.
    const double cap = qMax(1.0, m_options.churn);
    *behind = qMax(0.0, m_churnBudget - cap);
    // The dropped part is worked out before this cut: a churn of 10 after 3000 ms has 30 due,
    // keeps 10 and reports 20. The cap is at least 1, or a churn of 0.1 could never save up for a
    // whole change.
    m_churnBudget = qMin(m_churnBudget, cap);
    return churnJobs(now);
}

void Scheduler::refreshWorkers(int32_t stamp)
{
    Q_UNUSED(stamp)
    if (m_model.workers().size() != m_knownWorkers) {
        // Workers added behind the farm's back (tests do): the feed sends them all.
        m_knownWorkers = m_model.workers().size();
        m_model.markAllWorkers();
    }
    // Instances are gathered by host in one walk over the live jobs. Settled jobs can be left out
    // because they have no active instance.
    QHash<QString, QVector<const VnSubjob*>> running;
    for (int32_t id : m_model.liveJobs()) {
        const VnJob* job = m_model.job(id);
        if (!job)
            continue;
        for (const VnSubjob* instance : job->subjobs()) {
            if (FarmEvents::isActiveInstance(instance->status().value()))
                running[fromWire(instance->host())].append(instance);
        }
    }
    for (Worker& worker : m_model.workers()) {
        const QVector<const VnSubjob*> now = running.value(worker.name());
        VnSubjobList& held =
            RecordFields::member<VnSubjobList>(worker.host(), HostNumbers::kSubjobs);
        // Compared position by position, so an unchanged worker is not marked, while a different
        // order counts as a change.
        bool same = held.count() == now.size();
        for (int i = 0; same && i < now.size(); ++i) {
            const VnSubjob* old = held.at(i);
            same = old->pid() == now[i]->pid() && old->id() == now[i]->id() &&
                   old->status().value() == now[i]->status().value();
        }
        if (same)
            continue;
        held.clear();
        m_model.markWorker(worker.name());
        int slotsUsed = 0;
        for (const VnSubjob* instance : now) {
            // The worker gets copies, because the originals belong to their jobs' own lists.
            held.append(new VnSubjob(*instance));
            slotsUsed += qMax(1, instance->processorCount());
        }
        // Counts at least one slot for an instance, as dispatch does: instances with 0 and 4
        // processors make 5.
        worker.setProcessorsInUse(slotsUsed);
    }
}

} // namespace vornfarm
