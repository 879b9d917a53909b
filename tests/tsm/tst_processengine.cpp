/*
 * Checks how ProcessEngine spreads tasks over named thread pools: a pool appears with the first
 * task of its category, is reused after that, and can have its waiting tasks cleared. Pools are
 * reached through static calls, so each test uses category names of its own, and a check for a
 * missing pool holds only while nothing has used that name. Tasks report through counters and
 * semaphores in a Shared block, and DrainPools waits for the pools before a test is left.
 */
#include "process/ProcessEngine.h"
#include "util/AssertionFailureError.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Limit in milliseconds for waits on pools, starter threads and the blocker's semaphores, so that
// a lost task fails a check instead of hanging the run.
constexpr int kTaskWaitMs = 30000;

// What the tasks of a test share with it. Tasks hold it by shared pointer, so a test that
// returns early (a failed check) never leaves a task writing into its finished stack.
struct Shared
{
    std::atomic<int> ran{0};
    // Counts only the tasks put behind the blocker; anything above zero means clear() let one
    // through.
    std::atomic<int> queuedRan{0};
    std::atomic<bool> blockerEnded{false};
    QSemaphore blockerStarted;
    QSemaphore releaseBlocker;
    QSemaphore gate;
};

// Waits for the pools of the categories when the test ends, however it ends.
struct DrainPools
{
    QStringList categories;
    ~DrainPools()
    {
        for (const QString& category : categories)
            if (const auto pool = process::ProcessEngine::pool(category))
                pool->waitForDone(kTaskWaitMs);
    }
};

} // namespace

class TestProcessEngine : public QObject
{
    Q_OBJECT

private slots:
    void nullTaskIsRefused()
    {
        try {
            process::ProcessEngine::run("refused", nullptr);
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(), QStringLiteral("Internal task is invalid"));
        }
        // The refusal must come before the pool is made, so a bad task leaves no empty pool
        // behind.
        QVERIFY(!process::ProcessEngine::pool("refused"));
    }

    void oneReusedPoolPerCategory()
    {
        const auto shared = std::make_shared<Shared>();
        const DrainPools drain{{"Previewer", "Thumbnailer"}};
        std::atomic<int>& ran = shared->ran;
        QVERIFY(!process::ProcessEngine::pool("Previewer"));
        process::ProcessEngine::run("Previewer", QRunnable::create([shared] { ++shared->ran; }));
        const auto previewer = process::ProcessEngine::pool("Previewer");
        QVERIFY(previewer);
        process::ProcessEngine::run("Previewer", QRunnable::create([shared] { ++shared->ran; }));
        QCOMPARE(process::ProcessEngine::pool("Previewer"), previewer);

        process::ProcessEngine::run("Thumbnailer", QRunnable::create([shared] { ++shared->ran; }));
        const auto thumbnailer = process::ProcessEngine::pool("Thumbnailer");
        QVERIFY(thumbnailer);
        QVERIFY(thumbnailer != previewer);
        QVERIFY(thumbnailer.get() != QThreadPool::globalInstance());
        // Tasks run on pool threads, so the count is polled until it reaches 3: two Previewer
        // tasks and one Thumbnailer task.
        QTRY_COMPARE(ran.load(), 3);
    }

    void clearWithoutPoolDoesNothing()
    {
        process::ProcessEngine::clear("nopool");
        QVERIFY(!process::ProcessEngine::pool("nopool"));
    }

    void clearDropsQueuedTasksOnly()
    {
        const auto shared = std::make_shared<Shared>();
        const DrainPools drain{{"burst"}};
        // A first task makes the pool; with one thread the rest must queue behind the blocker.
        process::ProcessEngine::run("burst", QRunnable::create([] {}));
        const auto pool = process::ProcessEngine::pool("burst");
        // Waits out the first task so that the pool is idle when its limit drops to one thread.
        QVERIFY(pool->waitForDone(kTaskWaitMs));
        pool->setMaxThreadCount(1);
        process::ProcessEngine::run("burst", QRunnable::create([shared] {
                                        shared->blockerStarted.release();
                                        shared->releaseBlocker.tryAcquire(1, kTaskWaitMs);
                                        shared->blockerEnded = true;
                                    }));
        // The rest may be queued only once the blocker holds the single thread; otherwise clear()
        // could drop the blocker itself.
        QVERIFY(shared->blockerStarted.tryAcquire(1, kTaskWaitMs));
        for (int i = 0; i < 3; ++i)
            process::ProcessEngine::run("burst",
                                        QRunnable::create([shared] { ++shared->queuedRan; }));

        // Clearing comes before the release: once the blocker ends, its thread would take the next
        // queued task.
        process::ProcessEngine::clear("burst");
        shared->releaseBlocker.release();
        QVERIFY(pool->waitForDone(kTaskWaitMs));
        QVERIFY(shared->blockerEnded);
        QCOMPARE(shared->queuedRan.load(), 0);
    }

    void tasksStartedFromSeveralThreads()
    {
        // Eight starters each put one task into 250 categories, so up to eight threads race to
        // make the same pool and 8 * 250 = 2000 tasks must run.
        constexpr int threads = 8, categories = 250;
        const auto shared = std::make_shared<Shared>();
        DrainPools drain;
        for (int c = 0; c < categories; ++c)
            drain.categories << QStringLiteral("concurrent%1").arg(c);
        // A starter that outlives a failed wait is left running, never destroyed mid-run.
        QList<QThread*> starters;
        for (int t = 0; t < threads; ++t) {
            starters << QThread::create([shared] {
                // Starters wait here until eight permits are released together, which makes their
                // calls likely to overlap.
                shared->gate.acquire();
                for (int c = 0; c < categories; ++c)
                    process::ProcessEngine::run(QStringLiteral("concurrent%1").arg(c),
                                                QRunnable::create([shared] { ++shared->ran; }));
            });
            starters.last()->start();
        }
        shared->gate.release(threads);
        for (QThread* starter : starters) {
            // wait() must succeed before the delete, because destroying a running QThread aborts
            // the program.
            QVERIFY(starter->wait(kTaskWaitMs));
            delete starter;
        }
        QTRY_COMPARE(shared->ran.load(), threads * categories);
        for (int c = 0; c < categories; ++c)
            QVERIFY(process::ProcessEngine::pool(QStringLiteral("concurrent%1").arg(c)));
    }
};

QTEST_GUILESS_MAIN(TestProcessEngine)
#include "tst_processengine.moc"
