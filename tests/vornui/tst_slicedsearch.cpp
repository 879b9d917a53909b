// Typed search text filters the grouped list in slices between the window's events: the result
// is the one the text gives at once, whatever the list does meanwhile, and input is taken while
// the slices run.
#include "ItemFixtures.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <functional>

using model::CustomTreeFieldFilterProxyModel;
using model::VornItemCustomTreeProxyModel;
using model::VornItemModel;

namespace {

const QList<int> SEARCH_COLUMNS{0, 1, 2, 3, 4};
const QStringList USERS{"ann", "bob", "cyd"};
const QStringList STATUSES{"running", "pending", "failed", "complete"};

std::shared_ptr<type::VornJob> numberedJob(int id, int leader = 0)
{
    auto record = fixture::job(id, STATUSES.at(id % 4), USERS.at(id % 3));
    record->pgrp = leader ? leader : id;
    return record;
}

type::VornItemData rowOf(const std::shared_ptr<type::VornJob>& record)
{
    type::VornItemData row = fixture::jobRow(record);
    row.values.insert(1, QStringLiteral("%1%").arg(record->numericId % 100));
    return row;
}

// Jobs 1..count; with leaders, 11 and 12 run under 10 and 22 under 21 (shown as copies under
// their leader when the list is a job tree).
type::VornItemModelData jobs(int count, bool withLeaders = false)
{
    type::VornItemModelData batch;
    for (int id = 1; id <= count; ++id) {
        int leader = 0;
        if (withLeaders && (id == 11 || id == 12))
            leader = 10;
        if (withLeaders && id == 22)
            leader = 21;
        batch.insert(id, rowOf(numberedJob(id, leader)));
    }
    return batch;
}

LevelFunction userLevel()
{
    return LevelFunction(LevelKeyFunction([](const std::shared_ptr<type::VornItem>& item) {
                             return item->data(5);
                         }),
                         LevelFunction::defaultOrderFunction());
}

enum class Shape { ByUser, JobTree };

// The job list as a dock shows it: flat list, grouping tree, filter, an expanded view.
struct ListChain
{
    VornItemModel flat{fixture::JOB_COLUMNS};
    VornItemCustomTreeProxyModel tree;
    CustomTreeFieldFilterProxyModel filter{SEARCH_COLUMNS};
    QTreeView view;

    ListChain(const type::VornItemModelData& batch, Shape shape)
    {
        if (shape == Shape::ByUser)
            tree.addLevel(userLevel().key, userLevel().groupOrder);
        else
            tree.setJobListAsTree(true);
        tree.setSourceModel(&flat);
        feed(batch);
        filter.setSourceModel(&tree);
        view.setModel(&filter);
        view.setUniformRowHeights(true);
        view.resize(600, 400);
        view.show();
        view.expandAll();
    }

    void feed(const type::VornItemModelData& batch)
    {
        flat.refresh(batch);
        tree.refresh(batch);
    }

    // Every row the filter shows, as "parent's key > id" (groups by their key), sorted.
    QStringList shown() const
    {
        QStringList rows;
        const std::function<void(const QModelIndex&, const QString&)> walk =
            [&](const QModelIndex& parent, const QString& above) {
                for (int row = 0; row < filter.rowCount(parent); ++row) {
                    const QModelIndex index = filter.index(row, 0, parent);
                    const QString key =
                        tree.itemValue(filter.mapToSource(index), Qt::DisplayRole).toString();
                    rows.append(above + QLatin1String(" > ") + key);
                    walk(index, key);
                }
            };
        walk(QModelIndex(), QString());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    bool waitForPass() const
    {
        return QTest::qWaitFor([this] { return !filter.searchPending(); }, 20000);
    }
};

// Notes whether the filter still had its pass running when each key reached the field.
class KeyWatch : public QObject
{
public:
    explicit KeyWatch(const CustomTreeFieldFilterProxyModel& filter)
        : m_filter(filter)
    {
    }
    QList<bool> pendingAtKeys;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            pendingAtKeys.append(m_filter.searchPending());
        return QObject::eventFilter(watched, event);
    }

private:
    const CustomTreeFieldFilterProxyModel& m_filter;
};

} // namespace

Q_DECLARE_METATYPE(Shape)

class TestSlicedSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void slicedEqualsAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("expectedRecords");
        // Records only (group rows of the by-user list always show).
        QTest::newRow("empty") << "" << Shape::ByUser << 30;
        QTest::newRow("plain") << "job 1" << Shape::ByUser << 11;
        QTest::newRow("group label selects its members") << "bob" << Shape::ByUser << 10;
        QTest::newRow("wildcard") << "j*b 2?" << Shape::ByUser << 10;
        QTest::newRow("operator terms") << "status:=run,user:==ann" << Shape::ByUser << 2;
        QTest::newRow("operator twice") << "a:=b:=c" << Shape::ByUser << 0;
        QTest::newRow("one separator") << "," << Shape::ByUser << 30;
        QTest::newRow("misses") << "nobody" << Shape::ByUser << 0;
        // Job copies under their leader: a copy is tested with its leader's id as parent key,
        // and a leader that is refused hides its copies.
        QTest::newRow("leader's id lets its copies through") << "10" << Shape::JobTree << 3;
        QTest::newRow("copy alone under a refused leader") << "job 22" << Shape::JobTree << 1;
        QTest::newRow("empty job tree") << "" << Shape::JobTree << 33;
    }

    void slicedEqualsAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(Shape, shape);
        QFETCH(int, expectedRecords);
        const type::VornItemModelData batch = jobs(30, shape == Shape::JobTree);
        ListChain atOnce(batch, shape);
        ListChain sliced(batch, shape);
        QAbstractItemModelTester tester(&sliced.filter,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        atOnce.filter.setSearchText(text);
        sliced.filter.setSearchTextInSlices(text);
        QVERIFY(sliced.waitForPass());
        QCOMPARE(sliced.filter.filterRegExp().pattern(), text);
        QCOMPARE(sliced.shown(), atOnce.shown());
        const QStringList records = sliced.shown().filter(QRegularExpression("> \\d+$"));
        QCOMPARE(records.size(), expectedRecords);
    }

    void listKeepsItsFilterUntilThePassApplies()
    {
        ListChain chain(jobs(30), Shape::ByUser);
        chain.filter.setSearchText(QStringLiteral("bob"));
        const QStringList bobs = chain.shown();
        chain.filter.setSearchTextInSlices(QStringLiteral("job 1"));
        QVERIFY(chain.filter.searchPending());
        QCOMPARE(chain.shown(), bobs);
        QCOMPARE(chain.filter.filterRegExp().pattern(), QStringLiteral("bob"));
        QVERIFY(chain.waitForPass());
        QVERIFY(chain.shown() != bobs);
    }

    void newerTextSupersedesTheRunningPass_data()
    {
        QTest::addColumn<bool>("newerInSlices");
        QTest::newRow("typed") << true;
        QTest::newRow("set by the program") << false;
    }

    void newerTextSupersedesTheRunningPass()
    {
        QFETCH(bool, newerInSlices);
        // Large enough that one slice does not finish the first pass.
        ListChain chain(jobs(20000), Shape::ByUser);
        ListChain expected(jobs(20000), Shape::ByUser);
        expected.filter.setSearchText(QStringLiteral("job 19"));
        QStringList applied;
        const auto note = [&] { applied << chain.filter.filterRegExp().pattern(); };
        connect(&chain.filter, &QAbstractItemModel::rowsRemoved, &chain.filter, note);
        connect(&chain.filter, &QAbstractItemModel::layoutChanged, &chain.filter, note);
        chain.filter.setSearchTextInSlices(QStringLiteral("job 1"));
        // Part of the first pass runs, then the newer text arrives.
        QCoreApplication::processEvents();
        QVERIFY(chain.filter.searchPending());
        if (newerInSlices)
            chain.filter.setSearchTextInSlices(QStringLiteral("job 19"));
        else
            chain.filter.setSearchText(QStringLiteral("job 19"));
        QVERIFY(chain.waitForPass());
        QCOMPARE(chain.shown(), expected.shown());
        applied.removeDuplicates();
        QCOMPARE(applied, QStringList{"job 19"});
    }

    void liveChangesDuringAPass_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("afterASlice");
        // A newer key after the change: its pass tests the rows walked before the change.
        QTest::addColumn<bool>("thenANewerKey");
        for (const char* change : {"renamed", "moved to another group", "added", "removed",
                                   "regrouped", "refused leader"}) {
            QTest::addRow("%s, before any slice", change) << change << false << false;
            QTest::addRow("%s, after a slice", change) << change << true << false;
            QTest::addRow("%s, then a newer key", change) << change << true << true;
        }
    }

    // What a pass knew of a row before the row changed must not decide it.
    void liveChangesDuringAPass()
    {
        QFETCH(QString, change);
        QFETCH(bool, afterASlice);
        QFETCH(bool, thenANewerKey);
        const bool jobTree = change == QLatin1String("refused leader");
        ListChain chain(jobs(20000, jobTree), jobTree ? Shape::JobTree : Shape::ByUser);
        const QString text = jobTree ? QStringLiteral("job 1") : QStringLiteral("job 5");
        chain.filter.setSearchTextInSlices(text);
        if (afterASlice) {
            QCoreApplication::processEvents();
            QVERIFY(chain.filter.searchPending());
        }
        type::VornItemModelData update;
        if (change == QLatin1String("renamed")) {
            // One that matched stops matching, one that did not starts: both early in the
            // first group, which the first slice answers.
            auto first = numberedJob(51);
            first->name = QStringLiteral("renamed");
            auto second = numberedJob(3);
            second->name = QStringLiteral("job 5 again");
            update.insert(51, rowOf(first));
            update.insert(3, rowOf(second));
        } else if (change == QLatin1String("moved to another group")) {
            auto moved = numberedJob(50);
            moved->user = QStringLiteral("zed");
            update.insert(50, rowOf(moved));
        } else if (change == QLatin1String("added")) {
            update.insert(5001, rowOf(numberedJob(5001)));
            update.insert(7001, rowOf(numberedJob(7001)));
        } else if (change == QLatin1String("refused leader")) {
            // The leader stops matching: its copies, which match, go with it.
            auto leader = numberedJob(10);
            leader->name = QStringLiteral("no longer");
            update.insert(10, rowOf(leader));
        }
        if (!update.isEmpty())
            chain.feed(update);
        if (change == QLatin1String("removed"))
            chain.tree.removeItems({5, 50, 500});
        if (change == QLatin1String("regrouped")) {
            chain.tree.clearLevels();
            chain.tree.applyLevels();
        }
        if (thenANewerKey)
            chain.filter.setSearchTextInSlices(text);
        QVERIFY(chain.waitForPass());
        QCOMPARE(chain.filter.filterRegExp().pattern(), text);
        const QStringList afterPass = chain.shown();
        // The same text applied at once over the rows as they are now.
        chain.filter.setSearchText(text);
        QCOMPARE(afterPass, chain.shown());
        QVERIFY(!afterPass.isEmpty());
    }

    void keysAreTakenWhileAPassOverALargeListRuns()
    {
        ListChain chain(jobs(50000), Shape::ByUser);
        QLineEdit field;
        field.show();
        KeyWatch watch(chain.filter);
        field.installEventFilter(&watch);
        chain.filter.setSearchTextInSlices(QStringLiteral("job 49999"));
        // The key arrives as input does: queued behind whatever the window is doing.
        QCoreApplication::postEvent(&field,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        QTRY_COMPARE(field.text(), QStringLiteral("x"));
        QCOMPARE(watch.pendingAtKeys, QList<bool>{true});
        QVERIFY(chain.waitForPass());
        QCOMPARE(chain.shown().filter(QRegularExpression("> \\d+$")),
                 QStringList{USERS.at(49999 % 3) + " > 49999"});
    }
};

QTEST_MAIN(TestSlicedSearch)
#include "tst_slicedsearch.moc"
