/*
 * Checks periodic tasks, which are identified by category and name together and run from timers on
 * the test's own thread. The manager is one shared instance that keeps its tasks between tests, so
 * each test uses names of its own and compares timer counts with the count at its start.
 */
#include "process/BackgroundProcessManager.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

class TestBackgroundProcessManager : public QObject
{
    Q_OBJECT

private:
    static int timerCount()
    {
        return process::BackgroundProcessManager::instance()
            ->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)
            .size();
    }

    // Tasks cannot be removed; a test's tasks are replaced by idle ones before its locals go.
    static void park(const QString& category, const QString& name)
    {
        // The earlier tasks capture locals by reference and would write to dead variables once the
        // test returns. The idle task runs only once an hour.
        process::BackgroundProcessManager::addTask(
            category, name, [] {}, 3600000);
    }

private slots:
    void firstRunComesOneIntervalLater()
    {
        int runs = 0;
        QThread* runThread = nullptr;
        process::BackgroundProcessManager::addTask(
            "Vorn", "refresh logs",
            [&] {
                ++runs;
                runThread = QThread::currentThread();
            },
            20);
        // No event loop has run since addTask, so this shows that adding a task does not call it
        // directly. QTRY_VERIFY then processes events until the timer has fired twice.
        QCOMPARE(runs, 0);
        QTRY_VERIFY(runs >= 2);
        QCOMPARE(runThread, QThread::currentThread());
        park("Vorn", "refresh logs");
    }

    void sameNameReplacesTheTask()
    {
        const int timersBefore = timerCount();
        int firstRuns = 0, secondRuns = 0;
        process::BackgroundProcessManager::addTask(
            "replace", "task", [&] { ++firstRuns; }, 10);
        process::BackgroundProcessManager::addTask(
            "replace", "task", [&] { ++secondRuns; }, 10);
        QCOMPARE(timerCount(), timersBefore + 1);
        QTRY_VERIFY(secondRuns >= 3);
        // The first task was replaced before any events were processed, so it never had a chance
        // to run.
        QCOMPARE(firstRuns, 0);
        park("replace", "task");
    }

    // The name "a" is used in two categories and must give two tasks, hence three new timers.
    void otherNamesAndCategoriesRunSideBySide()
    {
        const int timersBefore = timerCount();
        int a = 0, b = 0, c = 0;
        process::BackgroundProcessManager::addTask(
            "side", "a", [&] { ++a; }, 10);
        process::BackgroundProcessManager::addTask(
            "side", "b", [&] { ++b; }, 10);
        process::BackgroundProcessManager::addTask(
            "other side", "a", [&] { ++c; }, 10);
        QCOMPARE(timerCount(), timersBefore + 3);
        QTRY_VERIFY(a >= 2 && b >= 2 && c >= 2);
        park("side", "a");
        park("side", "b");
        park("other side", "a");
    }

    void taskMayReplaceItself()
    {
        int oldRuns = 0, newRuns = 0;
        process::BackgroundProcessManager::addTask(
            "self", "task",
            [&] {
                // The task is replaced while its own function is still running; oldRuns staying at
                // 1 shows that the old timer does not fire again.
                ++oldRuns;
                process::BackgroundProcessManager::addTask(
                    "self", "task", [&] { ++newRuns; }, 10);
            },
            10);
        QTRY_VERIFY(newRuns >= 2);
        QCOMPARE(oldRuns, 1);
        park("self", "task");
    }
};

QTEST_GUILESS_MAIN(TestBackgroundProcessManager)
#include "tst_backgroundprocessmanager.moc"
