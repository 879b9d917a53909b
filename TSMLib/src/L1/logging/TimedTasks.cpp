/*
 * Runs functions on Qt's global thread pool in two ways: runWithTimeout() holds its caller in a
 * polling loop, while runAsync() returns at once and reports back through a queued signal. In the
 * first, caller and worker share an atomic state that both try to move on from Queued, so
 * whichever comes first decides whether the task runs. In the second, a DoneRunner made on the
 * calling thread receives the worker's signal and calls onDone there.
 */
#include "logging/TimedTasks.h"

#include "logging/DoneRunner.h"
#include "logging/TaskHelper.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace logging {

namespace {

enum class TimedJobState { Queued, Running, Finished, Skipped };

constexpr quint64 TIMED_TASK_POLL_MS = 10;

} // namespace

quint64 runWithTimeout(quint64 timeoutMs, const std::function<void()>& task,
                       const std::function<void()>& onTimeout, const std::function<void()>& onDone)
{
    // Shared ownership, because after a skip the caller returns while the queued job still has to
    // read the state.
    auto state = std::make_shared<std::atomic<TimedJobState>>(TimedJobState::Queued);
    QThreadPool::globalInstance()->start(QRunnable::create([state, task] {
        auto expected = TimedJobState::Queued;
        if (!state->compare_exchange_strong(expected, TimedJobState::Running))
            return; // the caller gave up on it before it started
        try {
            task();
        } catch (...) {
            // Finished either way; the caller only waits for the end.
        }
        state->store(TimedJobState::Finished);
    }));

    quint64 elapsed = 0;
    bool notified = false;
    for (;;) {
        const TimedJobState now = state->load();
        if (now == TimedJobState::Finished || now == TimedJobState::Skipped) {
            onDone();
            return elapsed;
        }
        // With timeoutMs 25 the passes see 0, 10, 20 and 30, so onTimeout runs at 30.
        if (!notified && elapsed >= timeoutMs) {
            // A running task goes on; one that has not started yet never will.
            auto expected = TimedJobState::Queued;
            state->compare_exchange_strong(expected, TimedJobState::Skipped);
            onTimeout();
            notified = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(TIMED_TASK_POLL_MS);
        elapsed += TIMED_TASK_POLL_MS;
    }
}

void runAsync(const std::function<void()>& task, const std::function<void()>& onDone)
{
    auto* runner = new _private::DoneRunner(onDone);
    QThreadPool::globalInstance()->start(QRunnable::create([runner, task] {
        _private::TaskHelper helper;
        QObject::connect(&helper, &_private::TaskHelper::done, runner, &_private::DoneRunner::done,
                         Qt::QueuedConnection);
        try {
            task();
        } catch (...) {
            // No signal follows a failed task, so the runner is released here; deleteLater deletes
            // it on its own thread.
            runner->deleteLater();
            return;
        }
        emit helper.done();
    }));
}

} // namespace logging
