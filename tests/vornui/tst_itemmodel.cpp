/*
 * Checks a shared_ptr-held tree item first, then the item model built on it. The item tests build
 * small trees by hand and read them back through child(), data() and row(). The model tests push
 * keyed batches through refresh(), remove keys again and compare cells, row positions and emitted
 * signals; several keep a QAbstractItemModelTester attached, so a wrong begin/end notification
 * fails the test. Test slots share no state, as each builds its own items or model.
 */
#include "ItemFixtures.h"
#include "model/VornItemModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using type::VornItem;

class TestItemModel : public QObject
{
    Q_OBJECT

    static std::shared_ptr<VornItem> item(const QVector<QVariant>& values,
                                          const std::shared_ptr<VornItem>& parent = nullptr)
    {
        // No test here passes a parent, so trees are built afterwards with appendChild() or
        // insertChildren().
        return std::make_shared<VornItem>(values, parent);
    }

private slots:
    void groupFlag_data()
    {
        QTest::addColumn<QVector<QVariant>>("values");
        QTest::addColumn<bool>("group");
        // A valid first value followed by an invalid second one makes a group. The third value is
        // invalid in all rows, so it cannot be what decides.
        QTest::newRow("valid, invalid") << QVector<QVariant>{"running", {}, {}} << true;
        QTest::newRow("valid, valid") << QVector<QVariant>{"a", 1, {}} << false;
        QTest::newRow("invalid first") << QVector<QVariant>{{}, {}, {}} << false;
    }

    void groupFlag()
    {
        QFETCH(QVector<QVariant>, values);
        QFETCH(bool, group);
        const auto node = item(values);
        QCOMPARE(node->isGroup(), group);
        // For "running" this makes the second value valid, which would no longer describe a group.
        // The flag must still be true, so it cannot be worked out anew from the current values.
        QVERIFY(node->setData(1, "now valid"));
        QCOMPARE(node->data(1), QVariant("now valid"));
        QCOMPARE(node->isGroup(), group);
    }

    void outOfRangeRequests()
    {
        const auto root = item({"a", "b"});
        // Arguments are position, count and columns: two children of three columns each, although
        // the root itself has two.
        QVERIFY(root->insertChildren(0, 2, 3));
        QVERIFY(!root->child(-1));
        QVERIFY(!root->child(2));
        QVERIFY(!root->data(-1).isValid());
        QVERIFY(!root->data(2).isValid());
        // With two children, position 3 would leave a gap, so the call is refused and the count
        // stays 2.
        QVERIFY(!root->insertChildren(3, 1, 3));
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(1)->columnCount(), 3);
        // Asking for three of two children is refused as a whole, not cut down to the two that
        // exist.
        QVERIFY(!root->removeChildren(0, 3));
        // An item that is not a child of the root must leave the child list as it was.
        root->removeChild(item({"x", "y"}));
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->row(), 0);
        QCOMPARE(root->child(1)->row(), 1);
    }

    void leafCounts()
    {
        const auto group = item({"g", {}});
        group->appendChild(item({1, 1}));
        group->appendChild(item({2, 2}));
        // This child has an invalid second value, so it is a group, and an empty one adds no leaf:
        // three children, two leaves.
        group->appendChild(item({"empty", {}}));
        QCOMPARE(group->leafCount(), 2);
        group->appendChild(item({3, 3}));
        QCOMPARE(group->leafCount(), 3);
    }

    void insertColumnsShiftsTheSubtree()
    {
        const auto root = item({"a", "b"});
        root->appendChild(item({1, 2}));
        // The new column at 0 moves "a" from 0 to 1, and in the child the value 2 from 1 to 2.
        QVERIFY(root->insertColumns(0, 1));
        QVERIFY(!root->data(0).isValid());
        QCOMPARE(root->data(1), QVariant("a"));
        QVERIFY(!root->child(0)->data(0).isValid());
        QCOMPARE(root->child(0)->data(2), QVariant(2));
    }

    // Items must not keep themselves or their parents alive.
    void itemsAreFreedWithTheirLastOwner()
    {
        std::weak_ptr<VornItem> watchedChild;
        std::weak_ptr<VornItem> watchedRoot;
        {
            const auto root = item({"a", "b"});
            root->insertChildren(0, 3, 2);
            // self() and row() run before the scope ends, so an owning pointer either of them left
            // inside the tree would keep an item alive and fail the expiry checks.
            root->child(0)->self();
            QCOMPARE(root->child(0)->row(), 0);
            watchedChild = root->child(0);
            watchedRoot = root;
        }
        QVERIFY(watchedChild.expired());
        QVERIFY(watchedRoot.expired());
    }

    void setElementCarriesEstimateAndAverage()
    {
        auto previous = fixture::job(1);
        previous->eta = 125;
        const auto node = fixture::jobItem(previous);
        auto fresh = fixture::job(1);
        node->setElement(fresh);
        // 125 seconds are 2 * 60 + 5, hence "02:05".
        QCOMPARE(node->data(6), QVariant("02:05"));
        QCOMPARE(node->data(9), QVariant("--"));
        // The row's own record takes the newer one's fields and keeps the estimate; the newer
        // record (the feed's, shared with other docks) is left as it came.
        QCOMPARE(node->element()->asJob()->eta, QVariant(125));
        // Passes for an unset estimate as well, so the test does not depend on whether
        // fixture::job() fills one in.
        QVERIFY(!fresh->eta.isValid() || fresh->eta != QVariant(125));

        auto worker = std::make_shared<type::VornWorker>();
        worker->name = "w";
        const auto workerNode = fixture::workerItem(worker);
        workerNode->setElement(worker);
        // A worker has no estimate to carry, so setElement() must leave column 6 empty.
        QVERIFY(!workerNode->data(6).isValid());
    }

    void refreshAppendsInKeyOrderAndMergesCells()
    {
        model::VornItemModel model(fixture::JOB_COLUMNS);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Key 7 is given first but lands in row 1, since new rows of one batch are appended in key
        // order.
        model.refresh(fixture::jobBatch({fixture::job(7), fixture::job(3)}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data(), QVariant(3));
        QCOMPARE(model.index(1, 0).data(), QVariant(7));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        type::VornItemModelData second;
        type::VornItemData entry;
        // Only the listed columns are written: column 3 keeps "job 7". Column 40 must neither fail
        // nor cause a second signal.
        entry.values = {{0, 7}, {5, "bob"}, {40, "ignored"}};
        entry.element = fixture::job(7);
        second.insert(7, entry);
        model.refresh(second);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 5).data(), QVariant("bob"));
        QCOMPARE(model.index(1, 3).data(), QVariant("job 7"));
        QCOMPARE(changed.count(), 1);
    }

    // Adjacent rows changed by one batch are announced as one range.
    void refreshAnnouncesContiguousRanges()
    {
        model::VornItemModel model(fixture::JOB_COLUMNS);
        QList<std::shared_ptr<type::VornJob>> jobs;
        for (int id = 1; id <= 10; ++id)
            jobs << fixture::job(id);
        model.refresh(fixture::jobBatch(jobs));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Ids start at 1 and rows at 0, so ids 2, 3, 4 and 8 are rows 1 to 3 and 7: two ranges,
        // two signals. The spy is created after the first fill so that only this batch counts.
        model.refresh(fixture::jobBatch(
            {fixture::job(2), fixture::job(3), fixture::job(4), fixture::job(8)}));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 7);
    }

    void removeItemsKeepsPersistentIndexesAndKeys()
    {
        model::VornItemModel model(fixture::JOB_COLUMNS);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refresh(fixture::jobBatch({fixture::job(10), fixture::job(11), fixture::job(12),
                                         fixture::job(13), fixture::job(14)}));
        // Removing row 1 must move this index from row 4 to 3 and invalidate the other, which Qt
        // does only if the model announces the removal properly.
        const QPersistentModelIndex last(model.index(4, 0));
        const QPersistentModelIndex removed(model.index(1, 0));

        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        model.removeItems({});
        QCOMPARE(removals.count(), 0);
        // The text "11" matches the numeric key 11, and the unknown key 99 is skipped, so five
        // rows become four.
        model.removeItems({QVariant("11"), QVariant(99)});
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(!removed.isValid());
        QCOMPARE(last.row(), 3);
        QCOMPARE(last.data(), QVariant(14));

        type::VornItemModelData batch = fixture::jobBatch({fixture::job(14, "running")});
        model.refresh(batch);
        QCOMPARE(model.index(3, 2).data(), QVariant("running"));
        // Key 11 was removed, so it counts as new and goes to the end, behind 14. Key order holds
        // within one batch, not across the model.
        model.refresh(fixture::jobBatch({fixture::job(11)}));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(4, 0).data(), QVariant(11));
        QCOMPARE(model.indexOfKey(11).row(), 4);
    }

    void headersAndRoles()
    {
        model::VornItemModel model(fixture::WORKER_COLUMNS);
        QCOMPARE(model.columnCount(), 11);
        QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant("State"));
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
        // Header text is set under EditRole only, yet it is read back under the display role.
        QVERIFY(!model.setHeaderData(1, Qt::Horizontal, "x", Qt::DisplayRole));
        QVERIFY(model.setHeaderData(1, Qt::Horizontal, "Condition", Qt::EditRole));
        QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant("Condition"));
        auto worker = std::make_shared<type::VornWorker>();
        worker->name = "node1";
        type::VornItemModelData batch;
        batch.insert("node1", {{{0, "node1"}}, worker, 2});
        model.refresh(batch);
        QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
        model.removeItems({"node1"});
        QCOMPARE(model.rowCount(), 0);
    }

    void removingEveryColumnRemovesEveryRow()
    {
        model::VornItemModel model(fixture::JOB_COLUMNS);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refresh(fixture::jobBatch({fixture::job(1), fixture::job(2)}));
        // Rows cannot outlive their last column, so the row count drops to 0 too.
        QVERIFY(model.removeColumns(0, model.columnCount()));
        QCOMPARE(model.rowCount(), 0);
    }

    // A scripted sequence of merges, Qt row operations and removals under the model tester.
    void scriptedSequence()
    {
        model::VornItemModel model(fixture::JOB_COLUMNS);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int round = 0; round < 20; ++round) {
            QList<std::shared_ptr<type::VornJob>> jobs;
            for (int id = round; id < round + 15; id += 2)
                jobs << fixture::job(id, round % 2 ? "running" : "pending");
            model.refresh(fixture::jobBatch(jobs));
            // The batch holds ids of the round's parity, round to round + 14. Keys round and round
            // + 4 come from it, while round + 3 is absent: the round before removed it as its own
            // round + 4.
            model.removeItems({round, round + 3, round + 4});
            if (round % 5 == 0) {
                // Inserting at the front shifts every keyed row down and removing shifts it back,
                // so the key lookup has to follow both moves.
                QVERIFY(model.insertRows(0, 1));
                QVERIFY(model.removeRows(0, 1));
            }
        }
        QSet<int> ids;
        for (const auto& row : model.items())
            ids.insert(row->data(0).toInt());
        // A key merged into a second row instead of its own would make the set smaller than the
        // row count.
        QCOMPARE(ids.size(), model.rowCount());
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.indexOfKey(model.index(row, 0).data()).row(), row);
    }
};

QTEST_MAIN(TestItemModel)
#include "tst_itemmodel.moc"
