/*
 * Checks the proxy that turns a flat list of jobs into a tree of groups. A batch goes to the flat
 * model and then to the tree, which either rebuilds itself or moves single rows between groups.
 * Expected trees are written as indented text, which shape() produces from a model. Levels are
 * added one by one and take effect with applyLevels(). The last slot runs many random batches and
 * compares the result with a second tree built from scratch over the same source.
 */
#include "ItemFixtures.h"
#include "model/ColumnCatalogue.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "util/TimeText.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QtTest>

using model::VornItemCustomTreeProxyModel;
using model::VornItemModel;
using JobPtr = std::shared_ptr<type::VornJob>;

namespace {

// Groups by the item's value in one column, with the default order for the groups. The column is
// captured by value because the key function outlives this call.
LevelFunction columnLevel(int column)
{
    return LevelFunction(LevelKeyFunction([column](const std::shared_ptr<type::VornItem>& item) {
                             return item->data(column);
                         }),
                         LevelFunction::defaultOrderFunction());
}

// The tree as indented lines of column 0, siblings in model order or sorted.
void describe(const QAbstractItemModel& model, const QModelIndex& parent, int depth, bool sorted,
              QStringList& lines)
{
    // Each entry holds a row together with its whole subtree, so sorting the entries moves
    // children along with their parent. Sorting single lines would tear the groups apart.
    QStringList here;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QStringList below;
        describe(model, index, depth + 1, sorted, below);
        const QString text = index.data().toString();
        // Two spaces for each depth. A row with no text is written as "<blank>", as shape() would
        // otherwise drop it with the empty lines.
        here.append(QString(depth * 2, ' ') + (text.isEmpty() ? "<blank>" : text) + "\n" +
                    below.join("\n"));
    }
    if (sorted)
        here.sort();
    for (const QString& block : here)
        lines.append(block.trimmed().isEmpty() ? block : block);
}

QString shape(const QAbstractItemModel& model, bool sorted = false)
{
    QStringList lines;
    describe(model, QModelIndex(), 0, sorted, lines);
    QStringList clean;
    for (const QString& line : lines.join("\n").split("\n")) {
        // A leaf's block ends in a line break with nothing after it, which leaves empty lines once
        // the blocks are joined.
        if (!line.trimmed().isEmpty())
            clean.append(line);
    }
    return clean.join("\n");
}

// The member order matters: members are destroyed in reverse, so the testers go before the models
// they watch, and the tree goes before its source.
struct Fixture
{
    explicit Fixture(bool checked = true)
    {
        if (!checked)
            return;
        using Tester = QAbstractItemModelTester;
        // The testers check the model contract after each change and report a breach as a test
        // failure, so slots using them test more than their own comparisons.
        flatTester = std::make_unique<Tester>(&flat, Tester::FailureReportingMode::QtTest);
        treeTester = std::make_unique<Tester>(&tree, Tester::FailureReportingMode::QtTest);
    }

    VornItemModel flat{fixture::JOB_COLUMNS};
    VornItemCustomTreeProxyModel tree;
    std::unique_ptr<QAbstractItemModelTester> flatTester;
    std::unique_ptr<QAbstractItemModelTester> treeTester;

    // The same batch goes to both models, the flat one first, so that the source already holds the
    // rows when the tree sorts them into groups.
    void feed(const QList<JobPtr>& jobs)
    {
        const type::VornItemModelData batch = fixture::jobBatch(jobs);
        flat.refresh(batch);
        tree.refresh(batch);
    }
};

} // namespace

class TestGroupingTree : public QObject
{
    Q_OBJECT

private slots:
    void flatTreeKeepsSourceOrder()
    {
        Fixture f;
        f.flat.refresh(fixture::jobBatch({fixture::job(5), fixture::job(2), fixture::job(9)}));
        f.tree.setSourceModel(&f.flat);
        // The jobs were given as 5, 2, 9 but come out by ascending id, so job 5 is in row 1.
        QCOMPARE(shape(f.tree), QString("2\n5\n9"));
        QCOMPARE(f.tree.indexesOfId(5).size(), 1);
        QCOMPARE(f.tree.indexesOfId(5).first().row(), 1);
        QCOMPARE(f.tree.headerData(3, Qt::Horizontal), QVariant("Name"));
    }

    void rebuildByLevels_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one key") << QStringList{"running", "running", "running"}
                                 << "running (3)\n  1\n  2\n  3";
        // "failed" comes before "pending" although a pending job arrived first, while jobs 1 and 3
        // keep their source order inside the group.
        QTest::newRow("groups in key order, leaves in source order")
            << QStringList{"pending", "failed", "pending"}
            << "failed (1)\n  2\npending (2)\n  1\n  3";
        // An invalid key still makes a group, but its label is blank and carries no count.
        QTest::newRow("invalid key, no count")
            << QStringList{"", "", ""} << "<blank>\n  1\n  2\n  3";
    }

    void rebuildByLevels()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, expected);
        Fixture f;
        for (int i = 0; i < statuses.size(); ++i) {
            auto batch = fixture::jobBatch({fixture::job(i + 1, statuses[i])});
            // An empty string would still be a valid key. Only an invalid QVariant leads to the
            // group without a count.
            if (statuses[i].isEmpty())
                batch.first().values[2] = QVariant();
            f.flat.refresh(batch);
        }
        f.tree.setSourceModel(&f.flat);
        const LevelFunction status = columnLevel(2);
        // Adding a level only records it; the tree is regrouped by applyLevels().
        f.tree.addLevel(status.key, status.groupOrder);
        f.tree.applyLevels();
        QCOMPARE(shape(f.tree), expected);
    }

    // A job whose key is a list appears once under each entry: job 1 is on h1 and h2 and so has
    // two rows under "ann". Job 3 has no hosts, falls under "None" and vanishes along with that
    // group.
    void nestedListValuedAndDroppedKeys()
    {
        Fixture f;
        auto a = fixture::job(1, "running", "ann");
        a->hosts = QStringList{"h1", "h2"};
        auto b = fixture::job(2, "running", "bob");
        b->hosts = QStringList{"h2"};
        auto c = fixture::job(3, "pending", "ann");
        f.flat.refresh(fixture::jobBatch({a, b, c}));
        f.tree.setSourceModel(&f.flat);
        const LevelFunction user = columnLevel(5);
        f.tree.addLevel(user.key, user.groupOrder);
        // Hosts, with the "None" group left out by its order function.
        const LevelFunction& hosts = buildJobColumnTable().at(16).second;
        // The order function also decides which groups exist: a key it leaves out gets no group,
        // and neither do the jobs below it.
        f.tree.addLevel(hosts.key, [](const QList<QVariant>& keys) {
            QList<QVariant> kept = keys;
            kept.removeAll(QVariant("None"));
            return kept;
        });
        f.tree.applyLevels();
        QCOMPARE(shape(f.tree), QString("ann (2)\n  h1 (1)\n    1\n  h2 (1)\n    1\n"
                                        "bob (1)\n  h2 (1)\n    2"));
        // Each membership is a row of its own whose parent is its own group.
        const QList<QModelIndex> rows = f.tree.indexesOfId(1);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].parent() != rows[1].parent());
        // Grouping is the proxy's affair; rows of the source stay at the top level.
        QCOMPARE(f.flat.index(0, 0).parent(), QModelIndex());
    }

    // A job whose pgrp is another job's id is shown below that job. Job 11 then has two rows, one
    // under its leader 10 and one at the top, and switching the mode off removes only the nested
    // one. The leader's pgrp is its own id, which must not nest it under itself.
    void jobListAsTree()
    {
        Fixture f;
        auto leader = fixture::job(10);
        leader->pgrp = 10;
        auto member = fixture::job(11);
        member->pgrp = 10;
        f.tree.setSourceModel(&f.flat);
        f.feed({leader, member});
        f.tree.setJobListAsTree(true);
        QCOMPARE(shape(f.tree), QString("10\n  11\n11"));
        f.tree.setJobListAsTree(false);
        QCOMPARE(shape(f.tree), QString("10\n11"));
    }

    // A row that comes without its record (a broken feed item) is never taken: neither the
    // flat list nor a regrouping may meet one.
    void rowsWithoutARecordAreRefused()
    {
        Fixture f;
        f.tree.setSourceModel(&f.flat);
        type::VornItemModelData batch = fixture::jobBatch({fixture::job(1, "running")});
        type::VornItemData bare = fixture::jobRow(fixture::job(2, "running"));
        // Only the record is dropped; the row's values stay, so the models have to check the
        // record itself to refuse the row.
        bare.element.reset();
        batch.insert(2, bare);
        f.flat.refresh(batch);
        f.tree.refresh(batch);
        QCOMPARE(f.flat.rowCount(), 1);
        // A known row keeps its record when an update comes without one.
        type::VornItemModelData update;
        // Filed under id 1, the row already known, although its values were made for job 2.
        update.insert(1, bare);
        f.flat.refresh(update);
        f.tree.refresh(update);
        QVERIFY(f.flat.items().first()->element());
        const LevelFunction status = columnLevel(2);
        f.tree.addLevel(status.key, status.groupOrder);
        // Regrouping calls the key function on each record, so a row that had slipped in without
        // one would surface here.
        f.tree.applyLevels();
        QCOMPARE(shape(f.tree), QString("running (1)\n  1"));
    }

    void firstRefreshRebuildsQuietly()
    {
        Fixture f;
        f.tree.setSourceModel(&f.flat);
        const LevelFunction status = columnLevel(2);
        f.tree.addLevel(status.key, status.groupOrder);
        f.tree.applyLevels();
        // An empty batch must not use up the pending reset; the first batch with rows does that.
        f.tree.refresh({});
        QVERIFY(f.tree.resetPending());
        QSignalSpy resets(&f.tree, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&f.tree, &QAbstractItemModel::rowsInserted);
        f.feed({fixture::job(1, "running"), fixture::job(2, "running")});
        // The first rows arrive as one reset. Announcing each insertion would make attached views
        // handle them one at a time.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        QVERIFY(!f.tree.resetPending());
        QCOMPARE(shape(f.tree), QString("running (2)\n  1\n  2"));
    }

    void moveBetweenGroupsPrunesAndAnnounces()
    {
        Fixture f;
        f.tree.setSourceModel(&f.flat);
        const LevelFunction status = columnLevel(2);
        f.tree.addLevel(status.key, status.groupOrder);
        f.tree.applyLevels();
        f.feed({fixture::job(1, "pending"), fixture::job(2, "running")});
        QCOMPARE(shape(f.tree), QString("pending (1)\n  1\nrunning (1)\n  2"));

        // Follows job 2 through a batch that doesn't concern it, to show that its row is left in
        // place and not rebuilt.
        const QPersistentModelIndex kept(f.tree.indexesOfId(2).first());
        QSignalSpy levels(&f.tree, &VornItemCustomTreeProxyModel::newLevel);
        f.feed({fixture::job(1, "complete")});
        // The emptied "pending" group is gone. The new "complete" group stands at the end, not in
        // key order as after a rebuild.
        QCOMPARE(shape(f.tree), QString("running (1)\n  2\ncomplete (1)\n  1"));
        QCOMPARE(levels.count(), 1);
        // The signal's index already shows the final label, count included.
        QCOMPARE(levels.first().first().toModelIndex().data(), QVariant("complete (1)"));
        QVERIFY(kept.isValid());
        QCOMPARE(kept.data(), QVariant(2));

        f.feed({fixture::job(2, "complete")});
        QCOMPARE(shape(f.tree), QString("complete (2)\n  1\n  2"));
        // Changing group removes the row and inserts a new one, so persistent indexes to the old
        // row don't survive. Anything holding one, such as a selection, has to find the job again
        // by id.
        QVERIFY(kept.isValid() == false);
    }

    // Two levels: moving the last leaf out of an inner group updates the outer label too.
    void outerLabelsFollowInnerChanges()
    {
        Fixture f;
        f.tree.setSourceModel(&f.flat);
        const LevelFunction user = columnLevel(5);
        const LevelFunction status = columnLevel(2);
        f.tree.addLevel(user.key, user.groupOrder);
        f.tree.addLevel(status.key, status.groupOrder);
        f.tree.applyLevels();
        f.feed({fixture::job(1, "pending", "ann"), fixture::job(2, "running", "ann")});
        QCOMPARE(shape(f.tree), QString("ann (2)\n  pending (1)\n    1\n  running (1)\n    2"));
        // Job 1 goes from "ann" to "bob". Its old inner group is pruned, the count of "ann" falls
        // from 2 to 1, and both levels are created anew under "bob".
        f.feed({fixture::job(1, "pending", "bob")});
        QCOMPARE(shape(f.tree),
                 QString("ann (1)\n  running (1)\n    2\nbob (1)\n  pending (1)\n    1"));
    }

    void removeItemsLeavesEmptyGroups()
    {
        Fixture f;
        auto a = fixture::job(1);
        a->hosts = QStringList{"h1", "h2"};
        f.tree.setSourceModel(&f.flat);
        // Entry 16 of the job column table groups by hosts; a job without hosts gets the key
        // "None".
        f.tree.addLevel(buildJobColumnTable().at(16).second.key,
                        LevelFunction::defaultOrderFunction());
        f.tree.applyLevels();
        f.feed({a, fixture::job(2)});
        // Keys in QVariant order, which compares texts without case.
        QCOMPARE(shape(f.tree), QString("h1 (1)\n  1\nh2 (1)\n  1\nNone (1)\n  2"));
        f.tree.removeItems({1});
        // Both rows of job 1 are gone, but unlike a move between groups, a removal leaves the
        // emptied groups standing with a count of 0.
        QCOMPARE(shape(f.tree), QString("h1 (0)\nh2 (0)\nNone (1)\n  2"));
        QVERIFY(!f.tree.containsId(1));
    }

    void staleItemIds()
    {
        Fixture f;
        f.tree.setSourceModel(&f.flat);
        auto fresh = fixture::job(1);
        // The update times passed in below count seconds from FARM_UNSET_TIME, so the records are
        // dated by the same offset.
        fresh->lastUpdate = QDateTime::fromSecsSinceEpoch(util::FARM_UNSET_TIME + 500);
        auto old = fixture::job(2);
        old->lastUpdate = QDateTime::fromSecsSinceEpoch(util::FARM_UNSET_TIME + 100);
        f.feed({fresh, old});
        const QMap<QVariant, int> updates{{1, 500}, {2, 200}, {3, 1}};
        // Job 1 is current, as 500 equals its own time. Job 2 is stale because 200 is later than
        // 100, and job 3 because the tree doesn't know it.
        QCOMPARE(f.tree.staleItemIds(updates), QList<QVariant>({2, 3}));
    }

    // Random batches through a sorting proxy and a view end as a rebuild from scratch would;
    // expanded groups stay expanded, and a moved row can be selected again by its id (as the
    // list dock does after each batch).
    void randomUpdatesMatchARebuild()
    {
        // The model tester's full walks would dominate 1000 batches; the comparison with a
        // rebuild checks the end state instead.
        Fixture f(false);
        f.tree.setSourceModel(&f.flat);
        const LevelFunction user = columnLevel(5);
        const LevelFunction status = columnLevel(2);
        f.tree.addLevel(user.key, user.groupOrder);
        f.tree.addLevel(status.key, status.groupOrder);
        f.tree.applyLevels();
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&f.tree);
        proxy.setRecursiveFilteringEnabled(true);
        // Once sorted, the proxy by default keeps its order as the source changes, so rows also
        // shift here and not only in the tree.
        proxy.sort(0);
        QTreeView view;
        view.setModel(&proxy);
        view.resize(400, 600);

        const QStringList statuses{"pending", "running", "complete", "failed"};
        const QStringList users{"ann", "bob", "cy"};
        // The fixed seed gives the same batches in each run, so a failure can be repeated.
        QRandomGenerator random(17);
        QList<JobPtr> first;
        // The remainders spread jobs over statuses and users. Job 7 gets users[1], the user it
        // keeps in the loop below.
        for (int id = 1; id <= 60; ++id)
            first << fixture::job(id, statuses[id % 4], users[id % 3]);
        f.feed(first);
        view.expandAll();
        const QModelIndex selected = proxy.mapFromSource(f.tree.indexesOfId(7).first());
        view.selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
        // Job 3 starts with "ann", and two steps up from its row is the user group. The persistent
        // index lets the end of the test ask about this very group.
        const QPersistentModelIndex annGroup =
            proxy.mapFromSource(f.tree.indexesOfId(3).first().parent().parent());

        // Looks the row up by id each time, because a move invalidates earlier indexes. The Rows
        // flag matters: selectedRows() reports only rows that are selected across all columns.
        auto reselect = [&] {
            const QModelIndex row = proxy.mapFromSource(f.tree.indexesOfId(7).first());
            if (!view.selectionModel()->isSelected(row))
                view.selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        };
        int reselected = 0;
        for (int round = 0; round < 1000; ++round) {
            QList<JobPtr> batch;
            const int size = 1 + int(random.bounded(4));
            for (int i = 0; i < size; ++i) {
                // Ids run from 1 to 80 while only 60 jobs exist at first, so batches bring new
                // jobs as well as updates.
                const int id = 1 + int(random.bounded(80));
                // Job 7 changes its status but stays with its user, so it stays selectable.
                const QString user = id == 7 ? users[1] : users[random.bounded(3)];
                batch << fixture::job(id, statuses[random.bounded(4)], user);
            }
            f.feed(batch);
            const QModelIndexList kept = view.selectionModel()->selectedRows();
            QVERIFY(kept.size() <= 1);
            // After a batch the selection is either lost, because job 7 moved, or still on job 7.
            // It must not slide to a neighbouring row.
            if (kept.isEmpty()) {
                ++reselected;
                reselect();
            } else {
                QCOMPARE(proxy.mapToSource(kept.first()).data(), QVariant(7));
            }
            // Happens in rounds 49, 99 and so on, 20 times in all. The ids drawn lie between 20
            // and 79, and a removed job may come back in a later batch.
            if (round % 50 == 49) {
                const QVariant gone = 20 + int(random.bounded(60));
                if (gone != QVariant(7)) {
                    // Removed from both models, since the rebuilt tree takes its rows from the
                    // flat one.
                    f.flat.removeItems({gone});
                    f.tree.removeItems({gone});
                }
            }
        }
        // Compared in sorted form, because groups created along the way are appended while a
        // rebuild puts them in key order.
        const QString live = shape(f.tree, true);
        VornItemCustomTreeProxyModel rebuilt;
        rebuilt.setSourceModel(&f.flat);
        rebuilt.addLevel(user.key, user.groupOrder);
        rebuilt.addLevel(status.key, status.groupOrder);
        rebuilt.applyLevels();
        // Removed records leave empty groups behind until a regroup; compare without them.
        QString liveWithoutEmpty;
        for (const QString& line : live.split("\n")) {
            if (!line.endsWith("(0)"))
                liveWithoutEmpty += line + "\n";
        }
        QCOMPARE(liveWithoutEmpty.trimmed(), shape(rebuilt, true));

        const QModelIndexList selection = view.selectionModel()->selectedRows();
        QCOMPARE(selection.size(), 1);
        // Makes sure job 7 really lost its selection at some point, or the reselecting would have
        // gone untested.
        QVERIFY(reselected > 0);
        QCOMPARE(proxy.mapToSource(selection.first()).data(), QVariant(7));
        // The group of "ann" must have lasted through all the batches as the same row, and still
        // be expanded in the view.
        QVERIFY(annGroup.isValid());
        QVERIFY(view.isExpanded(annGroup));
    }
};

QTEST_MAIN(TestGroupingTree)
#include "tst_groupingtree.moc"
