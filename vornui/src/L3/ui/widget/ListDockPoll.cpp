/*
 * Polls the farm for recently changed jobs and turns job ids into model rows. runJobPoll() is a
 * blocking loop: after a random delay it waits for the tree model, asks pollChangedJobs() for the
 * ids changed in the current time window and passes them to a callback on its own thread.
 * JobPollState carries the window's start from one poll to the next and the running flag that ends
 * the loop.
 */
#include "ui/widget/ListDockPoll.h"

#include "supervisor/VnjobinfoCache.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"

#include "VnJob.h"
#include "VnQuery.h"
#include "VnRequests.h"
#include "VnTime.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QTime>

namespace ui::widget {

namespace {

constexpr int POLL_INTERVAL_SECONDS = 60;
// The newest 30 seconds are left for a later poll.
constexpr int POLL_LAG_SECONDS = 30;
constexpr int POLL_OVERLAP_SECONDS = 10;
constexpr int MISSING_MODEL_WAIT_MS = 5000;
// Upper bound of a single sleep, and so roughly how long a stopped poll takes to notice.
constexpr int SLEEP_STEP_MS = 100;

int farmNow()
{
    VnTime now;
    now.setNow();
    return int(now.value());
}

void addFilter(VnQuery& query, const char* name, const char* sign, int32_t value)
{
    query.filterList().append(new VnFilter(VnString(name), VnString(sign), VnString(value)));
}

} // namespace

type::VornItemData jobRow(const std::shared_ptr<type::VornJob>& job)
{
    return type::list::jobRow(job);
}

QThreadPool* jobPollPool()
{
    // Never deleted: its destructor would wait for polls of docks that outlive the application.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        // A poll loop holds its thread until it is stopped, so the limit must allow for many loops
        // at once.
        threads->setMaxThreadCount(256);
        return threads;
    }();
    return pool;
}

// With pollFrom 900 and now 1000, the window runs from 900 up to but not including 970, and the
// next starts at 960. The 10 seconds of overlap report some jobs twice. A start at or past the
// limit gives an empty window, which is not sent.
JobPollWindow jobPollWindow(int pollFrom, int now)
{
    JobPollWindow window;
    window.from = pollFrom;
    window.limit = now - POLL_LAG_SECONDS;
    window.send = pollFrom < window.limit;
    window.nextFrom = window.limit - POLL_OVERLAP_SECONDS;
    return window;
}

// Sleeps in short steps so that clearing the running flag ends the wait early. The returned time
// can exceed the request: 250 ms takes three steps, about 300 ms.
qint64 waitWhileRunning(const JobPollState& state, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && state.running)
        QThread::msleep(SLEEP_STEP_MS);
    return timer.elapsed();
}

// Maps each changed job's id to its last update time. An empty map means no window to ask for, no
// reply or no changes; the caller cannot tell these apart.
QMap<QVariant, int> pollChangedJobs(JobPollState& state)
{
    QMap<QVariant, int> changed;
    const JobPollWindow window = jobPollWindow(state.pollFrom, farmNow());
    if (!window.send)
        return changed;
    VnQuery query;
    addFilter(query, "lastupdate", ">=", window.from);
    addFilter(query, "lastupdate", "<", window.limit);
    // Only the id and the update time are requested; full rows come from fetchJobRows().
    query.fieldList().append(new VnField(VnString("id")));
    query.fieldList().append(new VnField(VnString("lastupdate")));
    VnJobList jobs;
    const bool replied = vn_request_jobs(query, jobs);
    state.pollFrom = window.nextFrom;
    if (!replied)
        return changed;
    // A single changed job is a change too.
    for (const VnJob* job : jobs) {
        if (job)
            changed.insert(QVariant(int(job->id())), int(job->lastUpdate().value()));
    }
    return changed;
}

// Expects ids in ascending order. Null jobs are skipped, so there can be fewer rows than ids.
type::VornItemModelData fetchJobRows(const QList<QVariant>& ids)
{
    type::VornItemModelData rows;
    // Must come before ids.first(), which is not valid on an empty list.
    if (ids.isEmpty())
        return rows;
    auto* filter =
        new VnFilter(VnString("id"), VnString("="), VnString(int32_t(ids.first().toInt())));
    // The remaining ids go into the same filter as further values, not into filters of their own.
    for (int i = 1; i < ids.size(); ++i)
        filter->values().append(new VnField(VnString(int32_t(ids.at(i).toInt()))));
    VnQuery query;
    query.filterList().append(filter);
    util::VornJobVector jobs;
    util::VnjobinfoCache::fetchJobs(query, jobs);
    for (const auto& job : jobs) {
        if (job)
            rows.insert(rows.cend(), QVariant(job->numericId), jobRow(job)); // ids ascend
    }
    return rows;
}

void runJobPoll(const std::shared_ptr<JobPollState>& state,
                const std::function<void(const QMap<QVariant, int>&)>& changed)
{
    QRandomGenerator random(quint32(QTime::currentTime().msec()));
    // Docks made together should not all ask at the same moment.
    waitWhileRunning(*state, int(random.bounded(POLL_INTERVAL_SECONDS)) * 1000);
    static const int intervalMs = POLL_INTERVAL_SECONDS * 1000;
    while (state->running) {
        // The flag is looked at again every 5 seconds; pollFrom stays put meanwhile, so the first
        // window covers the time waited.
        if (!state->treeModelReady) {
            waitWhileRunning(*state, MISSING_MODEL_WAIT_MS);
            continue;
        }
        const QMap<QVariant, int> jobs = pollChangedJobs(*state);
        // The dock may have been stopped during the query, so the flag is checked again before the
        // callback.
        if (!jobs.isEmpty() && state->running)
            changed(jobs);
        // The 60 seconds count from the end of a poll, so a slow query pushes the next one back.
        waitWhileRunning(*state, intervalMs);
    }
}

} // namespace ui::widget
