#pragma once

#include "supervisor/record/VornItemData.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

#include <atomic>

class QThreadPool;
#include <functional>
#include <memory>

namespace type {
struct VornJob;
}

namespace ui::widget {

// The list row of a job: the twelve values of the job list's columns, in column order.
type::VornItemData jobRow(const std::shared_ptr<type::VornJob>& job);

// One cycle's window of the background job poll: changes in [from, limit) are asked for when
// the window is not empty; the next cycle starts at nextFrom, so windows overlap a little.
struct JobPollWindow
{
    int from = 0;
    int limit = 0;
    int nextFrom = 0;
    bool send = false;
};
JobPollWindow jobPollWindow(int pollFrom, int now);

// What the poll thread and its dock share. The thread holds this, never the dock: a dock that
// goes away only clears `running`.
struct JobPollState
{
    std::atomic<bool> running{true};
    std::atomic<bool> treeModelReady{false};
    std::atomic<int> pollFrom{0};
};

// Sleeps in short steps while the poll runs; returns the milliseconds waited.
qint64 waitWhileRunning(const JobPollState& state, int milliseconds);

// Asks the farm which jobs changed in the next window: id -> last update. Empty when nothing
// was asked or the request failed; pollFrom moves on either way.
QMap<QVariant, int> pollChangedJobs(JobPollState& state);

// The rows of the jobs with these ids, fetched again from the farm.
type::VornItemModelData fetchJobRows(const QList<QVariant>& ids);

// Carries a poll window's changes from the poll thread to its dock (queued). It belongs to no
// thread, so whichever side lets go of it last may delete it.
class JobPollRelay : public QObject
{
    Q_OBJECT

signals:
    void changed(const QMap<QVariant, int>& lastUpdates);
};

// The pool the job polls sleep on, apart from the global pool, so that docks waiting for their
// next poll never hold up fetches.
QThreadPool* jobPollPool();

// The poll loop of a job dock, run on the thread pool. `changed` hands a window's changes to
// the GUI thread (queued), where the grouping model is asked which of them it holds in an
// older state.
void runJobPoll(const std::shared_ptr<JobPollState>& state,
                const std::function<void(const QMap<QVariant, int>&)>& changed);

} // namespace ui::widget
