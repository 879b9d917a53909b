#include "logging/TimedTasks.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <stdexcept>

namespace {

// Bounds every wait of a test task so that a broken run fails instead of hanging.
constexpr int kTaskWaitMs = 30000;

} // namespace

class TestTimedTasks : public QObject
{
    Q_OBJECT

private:
    int m_savedMaxThreads = 0;

private slots:
    void init() { m_savedMaxThreads = QThreadPool::globalInstance()->maxThreadCount(); }
    void cleanup()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(m_savedMaxThreads);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kTaskWaitMs));
    }

    void quickTaskNeverTimesOut()
    {
        QStringList calls;
        std::atomic<QThread*> taskThread{nullptr};
        const quint64 elapsed = logging::runWithTimeout(
            60000, [&] { taskThread = QThread::currentThread(); }, [&] { calls << "timeout"; },
            [&] { calls << "done"; });
        QCOMPARE(calls, QStringList{"done"});
        QVERIFY(taskThread.load() != nullptr);
        QVERIFY(taskThread.load() != QThread::currentThread());
        QVERIFY(elapsed < 60000);
    }

    void slowTaskNotifiesOnceThenCompletes_data()
    {
        QTest::addColumn<quint64>("timeoutMs");
        // A time-out of 0 may come before the pool has started the task, which then never
        // runs: that case is jobNotStartedByTimeOutIsSkipped's, not this one's.
        QTest::newRow("time-out 100 ms") << quint64(100);
        QTest::newRow("time-out 500 ms") << quint64(500);
    }

    void slowTaskNotifiesOnceThenCompletes()
    {
        QFETCH(quint64, timeoutMs);
        QSemaphore release;
        std::atomic<bool> taskEnded{false};
        QStringList calls;
        // The task ends only once the time-out has been reported, so it outlives the time-out.
        const quint64 elapsed = logging::runWithTimeout(
            timeoutMs,
            [&] {
                release.tryAcquire(1, kTaskWaitMs);
                taskEnded = true;
            },
            [&] {
                calls << "timeout";
                release.release();
            },
            [&] { calls << QStringLiteral("done, task ended: %1").arg(taskEnded.load()); });
        // The task ran to its end before done: no other path is accepted.
        QCOMPARE(calls, QStringList({"timeout", "done, task ended: 1"}));
        QVERIFY(elapsed >= timeoutMs);
    }

    void zeroTimeOutNotifiesAtFirstPoll()
    {
        // A zero-delay timer fires when the first poll processes events, after the notice.
        bool eventProcessed = false;
        QTimer::singleShot(0, this, [&] { eventProcessed = true; });
        QSemaphore release;
        bool eventSeenAtTimeout = true;
        logging::runWithTimeout(
            0, [&] { release.tryAcquire(1, kTaskWaitMs); },
            [&] {
                eventSeenAtTimeout = eventProcessed;
                release.release();
            },
            [] {});
        QVERIFY(!eventSeenAtTimeout);
        QVERIFY(eventProcessed);
    }

    void callerKeepsProcessingEvents()
    {
        // The task can only end after a timer of the waiting thread has fired.
        QSemaphore timerFired;
        QTimer::singleShot(20, this, [&] { timerFired.release(); });
        std::atomic<bool> sawTimer{false};
        QStringList calls;
        logging::runWithTimeout(
            60000, [&] { sawTimer = timerFired.tryAcquire(1, kTaskWaitMs); },
            [&] { calls << "timeout"; }, [&] { calls << "done"; });
        QVERIFY(sawTimer);
        QCOMPARE(calls, QStringList{"done"});
    }

    void throwingTaskStillEndsWithDone()
    {
        QStringList calls;
        logging::runWithTimeout(
            60000, [] { throw std::runtime_error("network gone"); }, [&] { calls << "timeout"; },
            [&] { calls << "done"; });
        QCOMPARE(calls, QStringList{"done"});
    }

    void jobNotStartedByTimeOutIsSkipped_data()
    {
        QTest::addColumn<quint64>("timeoutMs");
        QTest::newRow("time-out 0") << quint64(0);
        QTest::newRow("time-out 20 ms") << quint64(20);
    }

    void jobNotStartedByTimeOutIsSkipped()
    {
        QFETCH(quint64, timeoutMs);
        // One busy thread: the timed job stays queued behind the blocker.
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(1);
        QSemaphore blockerStarted, releaseBlocker;
        pool->start(QRunnable::create([&] {
            blockerStarted.release();
            releaseBlocker.tryAcquire(1, kTaskWaitMs);
        }));
        QVERIFY(blockerStarted.tryAcquire(1, kTaskWaitMs));

        std::atomic<bool> taskRan{false};
        QStringList calls;
        logging::runWithTimeout(
            timeoutMs, [&] { taskRan = true; }, [&] { calls << "timeout"; },
            [&] { calls << "done"; });
        QCOMPARE(calls, QStringList({"timeout", "done"}));

        // When the pool reaches the job at last, it no longer runs the task.
        releaseBlocker.release();
        QVERIFY(pool->waitForDone(kTaskWaitMs));
        QVERIFY(!taskRan);
    }

    void runAsyncCallsDoneOnCallerAfterTask()
    {
        QSemaphore release;
        std::atomic<bool> taskEnded{false};
        bool taskEndedAtDone = false;
        QThread* doneThread = nullptr;
        int doneCalls = 0;
        logging::runAsync(
            [&] {
                release.tryAcquire(1, kTaskWaitMs);
                taskEnded = true;
            },
            [&] {
                ++doneCalls;
                doneThread = QThread::currentThread();
                taskEndedAtDone = taskEnded;
            });
        // Returned while the task still waits.
        QVERIFY(!taskEnded);
        QCOMPARE(doneCalls, 0);
        release.release();
        QTRY_COMPARE(doneCalls, 1);
        QVERIFY(taskEndedAtDone);
        QCOMPARE(doneThread, QThread::currentThread());
    }

    void runAsyncTaskThatThrowsGetsNoDone()
    {
        // One thread runs both tasks in order, so the first one's signal would arrive first.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QStringList calls;
        logging::runAsync([] { throw std::runtime_error("failed"); }, [&] { calls << "first"; });
        logging::runAsync([] {}, [&] { calls << "second"; });
        QTRY_VERIFY(calls.contains(QStringLiteral("second")));
        QCOMPARE(calls, QStringList{"second"});
    }
};

QTEST_GUILESS_MAIN(TestTimedTasks)
#include "tst_timedtasks.moc"
