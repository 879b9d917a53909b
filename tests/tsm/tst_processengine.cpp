#include "process/ProcessEngine.h"
#include "util/AssertionFailureError.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

namespace {

constexpr int kTaskWaitMs = 30000;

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
        QVERIFY(!process::ProcessEngine::pool("refused"));
    }

    void oneReusedPoolPerCategory()
    {
        std::atomic<int> ran{0};
        QVERIFY(!process::ProcessEngine::pool("Previewer"));
        process::ProcessEngine::run("Previewer", QRunnable::create([&] { ++ran; }));
        const auto previewer = process::ProcessEngine::pool("Previewer");
        QVERIFY(previewer);
        process::ProcessEngine::run("Previewer", QRunnable::create([&] { ++ran; }));
        QCOMPARE(process::ProcessEngine::pool("Previewer"), previewer);

        process::ProcessEngine::run("Thumbnailer", QRunnable::create([&] { ++ran; }));
        const auto thumbnailer = process::ProcessEngine::pool("Thumbnailer");
        QVERIFY(thumbnailer);
        QVERIFY(thumbnailer != previewer);
        QVERIFY(thumbnailer.get() != QThreadPool::globalInstance());
        QTRY_COMPARE(ran.load(), 3);
    }

    void clearWithoutPoolDoesNothing()
    {
        process::ProcessEngine::clear("nopool");
        QVERIFY(!process::ProcessEngine::pool("nopool"));
    }

    void clearDropsQueuedTasksOnly()
    {
        QSemaphore blockerStarted, releaseBlocker;
        std::atomic<bool> blockerEnded{false};
        std::atomic<int> queuedRan{0};
        // A first task makes the pool; with one thread the rest must queue behind the blocker.
        process::ProcessEngine::run("burst", QRunnable::create([] {}));
        const auto pool = process::ProcessEngine::pool("burst");
        QVERIFY(pool->waitForDone(kTaskWaitMs));
        pool->setMaxThreadCount(1);
        process::ProcessEngine::run("burst", QRunnable::create([&] {
                                        blockerStarted.release();
                                        releaseBlocker.tryAcquire(1, kTaskWaitMs);
                                        blockerEnded = true;
                                    }));
        QVERIFY(blockerStarted.tryAcquire(1, kTaskWaitMs));
        for (int i = 0; i < 3; ++i)
            process::ProcessEngine::run("burst", QRunnable::create([&] { ++queuedRan; }));

        process::ProcessEngine::clear("burst");
        releaseBlocker.release();
        QVERIFY(pool->waitForDone(kTaskWaitMs));
        QVERIFY(blockerEnded);
        QCOMPARE(queuedRan.load(), 0);
    }

    void tasksStartedFromSeveralThreads()
    {
        constexpr int threads = 8, categories = 250;
        std::atomic<int> ran{0};
        QSemaphore gate;
        QList<QThread*> starters;
        for (int t = 0; t < threads; ++t) {
            starters << QThread::create([&ran, &gate] {
                gate.acquire();
                for (int c = 0; c < categories; ++c)
                    process::ProcessEngine::run(QStringLiteral("concurrent%1").arg(c),
                                                QRunnable::create([&ran] { ++ran; }));
            });
            starters.last()->start();
        }
        gate.release(threads);
        for (QThread* starter : starters) {
            QVERIFY(starter->wait(kTaskWaitMs));
            delete starter;
        }
        QTRY_COMPARE(ran.load(), threads * categories);
        for (int c = 0; c < categories; ++c)
            QVERIFY(process::ProcessEngine::pool(QStringLiteral("concurrent%1").arg(c)));
    }
};

QTEST_GUILESS_MAIN(TestProcessEngine)
#include "tst_processengine.moc"
