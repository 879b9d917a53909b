// How rows reach a list dock from the stand-in farm: the background poll's window and its
// re-fetch of stale jobs (a single changed job included), pushed updates and removals keeping the
// selection, large removals regrouping the tree, fetches taking turns across docks, and a
// removed dock ending its poll.
#include "../vornfarm/ClientFixture.h"

#include "ListDockFixture.h"

#include "supervisor/record/VornJob.h"
#include "util/TimeText.h"

#include "VnTime.h"

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

using listdocktest::shownRecords;
using ui::widget::CustomModelViewDock;

namespace {

// Reads the clock through VnTime, so the result can be compared directly with a poll state's
// pollFrom and with the change times the poll returns.
int farmNow()
{
    VnTime now;
    now.setNow();
    return int(now.value());
}

// Sorts by numeric id, so the result does not depend on the order in which the dock lists its
// selection. A list compared with it must therefore be in ascending order too.
QList<QVariant> selectedIds(const CustomModelViewDock& dock)
{
    QList<QVariant> ids;
    for (const auto& item : dock.selectedItems())
        ids.append(item->data(0));
    std::sort(ids.begin(), ids.end(),
              [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    return ids;
}

} // namespace

// The tests share one farm, and m_farmJobs is counted once, after the bulk submit. A test that
// submitted or deleted jobs on the farm would break the size checks of those that run after it;
// pushing rows into a dock or removing them from it touches only that dock.
class TestListDockUpdates : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vornfarm::Farm> m_farm;
    farmtest::LoopbackClient m_client;
    int m_farmJobs = 0;

    // Returns a dock that has already shown its first full fetch, so a test can push, select or
    // remove rows without racing it. Each call builds a new dock and leaves the farm as it is.
    std::unique_ptr<CustomModelViewDock> jobDock(const QStringList& levels = {})
    {
        auto dock = std::make_unique<CustomModelViewDock>();
        dock->setup(QStringLiteral("Jobs"), QStringLiteral("job"), listdocktest::jobColumns(),
                    listdocktest::fetchFarmJobs, {});
        dock->setLevels(levels);
        // The QTRY macros leave the enclosing function with a bare return, which does not compile
        // in a function that returns a value. The lambda takes that return, so after a timeout the
        // failure is recorded and the caller still gets a dock.
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(dock->items().size(), m_farmJobs, 10000);
        }();
        return dock;
    }

private slots:
    void initTestCase()
    {
        vornfarm::Options options = farmtest::testOptions();
        options.seed = vornfarm::Options::Seed::Demo;
        m_farm = farmtest::startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        QList<VnJob> many;
        // The largest removal case takes 301 rows and needs more than 302 jobs in the list, so the
        // bulk jobs alone are enough whatever the demo seed adds.
        for (int i = 0; i < 320; ++i)
            many.append(farmtest::newJob(qPrintable(QStringLiteral("bulk_%1").arg(i))));
        QCOMPARE(farmtest::submit(quint16(m_farm->ports().supervisor), many).size(), 320);
        // Counted from the farm, not assumed to be 320, because the demo seed brings jobs of its
        // own.
        m_farmJobs = listdocktest::fetchFarmJobs().size();
    }

    void cleanupTestCase() { m_farm.reset(); }

    void pollWindow_data()
    {
        QTest::addColumn<int>("pollFrom");
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("send");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("nextFrom");
        // The window ends 30 seconds before now, and the next one starts 10 seconds before that
        // end so that neighbouring windows overlap: 1060 gives limit 1030 and nextFrom 1020.
        QTest::newRow("right after a full fetch at 1000") << 1000 << 1060 << true << 1030 << 1020;
        QTest::newRow("first poll ever") << 0 << 5000 << true << 4970 << 4960;
        QTest::newRow("less than the lag since the last window")
            << 1000 << 1029 << false << 999 << 989;
        // The limit has to lie past the start for a request to go out. Here 1030 - 30 equals
        // pollFrom, so nothing is sent, though limit and nextFrom are still filled in.
        QTest::newRow("exactly the lag: empty window") << 1000 << 1030 << false << 1000 << 990;
    }

    void pollWindow()
    {
        QFETCH(int, pollFrom);
        QFETCH(int, now);
        const ui::widget::JobPollWindow window = ui::widget::jobPollWindow(pollFrom, now);
        QCOMPARE(window.from, pollFrom);
        QTEST(window.send, "send");
        QTEST(window.limit, "limit");
        QTEST(window.nextFrom, "nextFrom");
    }

    // Against the farm: a window asks only for jobs changed inside it and moves on; a window not
    // yet lagging far enough behind sends nothing and stays.
    void pollAsksTheFarmForItsWindow()
    {
        ui::widget::JobPollState state;
        // With a start 1000 seconds ahead, the limit of now - 30 falls before it, so the poll must
        // return nothing and leave pollFrom alone.
        state.pollFrom = farmNow() + 1000;
        QVERIFY(ui::widget::pollChangedJobs(state).isEmpty());
        QCOMPARE(int(state.pollFrom), farmNow() + 1000);

        state.pollFrom = 0;
        // The poll reads the clock itself, somewhere between this reading and the one in the check
        // below. The new start is that time less 30 for the lag and 10 for the overlap, so it must
        // lie between the two readings less 40.
        const int before = farmNow();
        const QMap<QVariant, int> changed = ui::widget::pollChangedJobs(state);
        QVERIFY(state.pollFrom >= before - 40 && state.pollFrom <= farmNow() - 40);
        // pollFrom has already moved on, and adding the overlap of 10 gives back the limit of the
        // window just asked for. A change at or after that limit belongs to a later window.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            QVERIFY2(it.value() < state.pollFrom + 10, qPrintable(it.key().toString()));
        // Every job submitted by this test is newer than the window.
        QVERIFY(changed.size() < m_farmJobs);

        // A full fetch starts the next window at its own time.
        auto dock = jobDock();
        // Two seconds are allowed for the time between the dock's fetch and this reading.
        QVERIFY(qAbs(dock->pollFrom() - farmNow()) <= 2);
    }

    // One changed job is enough: the tree's older copy is fetched again and merged.
    void singleChangedJobIsApplied()
    {
        auto dock = jobDock({"Status"});
        const auto rows = listdocktest::fetchFarmJobs();
        const auto fresh = std::static_pointer_cast<type::VornJob>(rows.first().element);
        // A copy, so that ageing it leaves the fetched record intact for the comparison at the
        // end.
        auto old = std::make_shared<type::VornJob>(*fresh);
        old->name = QStringLiteral("outdated");
        old->lastUpdate = fresh->lastUpdate.addSecs(-600);
        dock->updateItems({{fresh->numericId, ui::widget::jobRow(old)}});
        // Looks the job up by id on each call, since a merge may move its row or rebuild the tree
        // and a kept index would go stale. An empty text stands for a job that is not in the tree
        // at that moment.
        const auto nameOf = [&dock, &fresh] {
            const auto indexes = dock->treeModel()->indexesOfId(fresh->numericId);
            return indexes.isEmpty() ? QString()
                                     : indexes.first().siblingAtColumn(3).data().toString();
        };
        // Makes sure the old name really is on show; otherwise the wait below could succeed
        // without any fetch.
        QCOMPARE(nameOf(), QStringLiteral("outdated"));

        // Change times are passed in the farm's own seconds, so the epoch seconds are shifted by
        // FARM_UNSET_TIME. The dock's copy is 600 seconds older than this time and so counts as
        // stale.
        const int farmSeconds = int(fresh->lastUpdate.toSecsSinceEpoch() - util::FARM_UNSET_TIME);
        dock->refetchStaleJobs({{QVariant(fresh->numericId), farmSeconds}});
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(), fresh->name, 10000);
        // The fetched row replaced the old one under the same id and was not added beside it.
        QCOMPARE(dock->items().size(), m_farmJobs);
    }

    void pushedUpdatesKeepTheSelection()
    {
        auto dock = jobDock({"Status"});
        QAbstractItemModelTester tester(dock->filterModel().get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        int reported = 0;
        dock->setSelectionCallback([&reported](const auto&) { ++reported; });
        const auto rows = listdocktest::fetchFarmJobs();
        // The two lowest ids in map order, which matches the ascending order selectedIds returns.
        const QList<QVariant> picked{rows.firstKey(), std::next(rows.begin())->values.value(0)};
        dock->selectById(picked[0], QItemSelectionModel::Select | QItemSelectionModel::Current,
                         false);
        dock->selectById(picked[1], QItemSelectionModel::Select, false);
        QCOMPARE(selectedIds(*dock), picked);
        // Picking the rows may itself call back, so the count starts again here and covers only
        // the push.
        reported = 0;

        // Both move to another group; they stay selected and no new selection is reported.
        type::VornItemModelData pushed;
        // Changes only the status cell of a copied row. That cell is what the Status level groups
        // by, so both rows have to leave their places in the tree.
        for (const QVariant& id : picked) {
            type::VornItemData row = rows.value(id);
            row.values[2] = QStringLiteral("suspended");
            pushed.insert(id, row);
        }
        dock->updateItems(pushed);
        QCOMPARE(selectedIds(*dock), picked);
        QCOMPARE(reported, 0);
        QVERIFY(listdocktest::topLevelTexts(*dock).join(' ').contains("suspended"));
    }

    void removals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("regrouped");
        // Up to 300 rows are taken out one by one without a model reset; from 301 on the tree is
        // rebuilt with one.
        QTest::newRow("a few, removed in place") << 5 << false;
        QTest::newRow("at the threshold, removed in place") << 300 << false;
        QTest::newRow("past the threshold, regrouped") << 301 << true;
    }

    void removals()
    {
        QFETCH(int, count);
        QFETCH(bool, regrouped);
        auto dock = jobDock({"User"});
        QAbstractItemModelTester tester(dock->filterModel().get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<QVariant> all = listdocktest::fetchFarmJobs().keys();
        // Keeps the last job out of the removed ones, so that there is a selected row left to
        // survive.
        QVERIFY(all.size() > count + 1);
        const QList<QVariant> removed = all.mid(0, count);
        const QVariant kept = all.last();
        // One selected row goes and one stays, which shows that the selection loses exactly the
        // removed id, after a reset as well.
        dock->selectById(removed.first(), QItemSelectionModel::Select, false);
        dock->selectById(kept, QItemSelectionModel::Select | QItemSelectionModel::Current, false);

        // Set up after the dock has filled, so resets from the first fetch are not counted.
        QSignalSpy resets(dock->treeModel().get(), &QAbstractItemModel::modelReset);
        dock->removeItems(removed);
        QCOMPARE(resets.isEmpty(), !regrouped);
        QCOMPARE(dock->items().size(), m_farmJobs - count);
        // The dock's own items and the rows shown in the tree are counted separately, as either
        // could keep a removed job.
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs - count);
        QCOMPARE(selectedIds(*dock), QList<QVariant>{kept});
        for (const QVariant& id : removed.mid(0, 10))
            QVERIFY(dock->treeModel()->indexesOfId(id).isEmpty());
    }

    // A reconnect resets every dock: the fetches run one after another, never side by side.
    void fullFetchesTakeTurns()
    {
        QSemaphore release;
        std::atomic<int> started{0};
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        // Runs off the test's thread and blocks until a permit is released, which holds the first
        // fetch open while the other docks are examined. The counters are atomic because the test
        // reads them meanwhile.
        const auto fetcher = [&] {
            const int now = ++running;
            mostAtOnce = qMax(mostAtOnce.load(), now);
            ++started;
            release.acquire();
            --running;
            return listdocktest::fetchFarmJobs();
        };
        std::vector<std::unique_ptr<CustomModelViewDock>> docks;
        for (int i = 0; i < 3; ++i) {
            docks.push_back(std::make_unique<CustomModelViewDock>());
            docks.back()->setup(QStringLiteral("Jobs %1").arg(i), QStringLiteral("job"),
                                listdocktest::jobColumns(), fetcher, {});
        }
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), 1, 10000);
        QVERIFY(docks[1]->fetchPending() && docks[2]->fetchPending());
        // The window waits under the wait cursor, its lists and reset buttons off.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        for (const auto& dock : docks)
            QVERIFY(!dock->treeView()->isEnabled());
        // One permit for each dock, handed out together, so from here only the docks' own queueing
        // keeps the fetches apart.
        release.release(3);
        for (const auto& dock : docks)
            QTRY_COMPARE_WITH_TIMEOUT(dock->items().size(), m_farmJobs, 10000);
        // Three docks, three fetches: waiting for a turn neither drops a fetch nor repeats one.
        QCOMPARE(started.load(), 3);
        QCOMPARE(mostAtOnce.load(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A removed dock ends its poll, and a fetch still running when it goes changes nothing.
    void removedDockEndsItsPollAndFetch()
    {
        QSemaphore release;
        auto dock = std::make_unique<CustomModelViewDock>();
        // The fetch blocks on the semaphore, so the dock is certain to be destroyed while it is
        // still running.
        dock->setup(QStringLiteral("Jobs"), QStringLiteral("job"), listdocktest::jobColumns(),
                    [&release] {
                        release.acquire();
                        return listdocktest::fetchFarmJobs();
                    },
                    {});
        // Shared ownership keeps the state readable after the dock is gone.
        const std::shared_ptr<const ui::widget::JobPollState> poll = dock->pollState();
        QVERIFY(poll->running);
        // The poll holds a thread of the shared pool for as long as it runs. Waiting for exactly
        // one also lets the polls of earlier docks finish first.
        QTRY_COMPARE_WITH_TIMEOUT(ui::widget::jobPollPool()->activeThreadCount(), 1, 10000);
        QVERIFY(QApplication::overrideCursor());
        dock.reset();
        QVERIFY(!poll->running);
        // The wait cursor goes with the dock, even though its fetch is still blocked at this
        // point.
        QVERIFY(!QApplication::overrideCursor());
        QTRY_COMPARE_WITH_TIMEOUT(ui::widget::jobPollPool()->activeThreadCount(), 0, 10000);
        release.release();
        // The fetch uses the local semaphore and now finishes without its dock, so it has to be
        // over before this function returns.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        // The next dock's fetch is not held up by the one that went.
        auto next = jobDock();
        QCOMPARE(next->items().size(), m_farmJobs);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestListDockUpdates)
#include "tst_listdockupdates.moc"
