/*
 * Checks how job and worker records become the cells of a list row, and how a row's item takes in
 * a newer record. Cell texts come from one table of columns, so the tests compare whole rows with
 * single cells and with the row builder used by the poll. Shared texts are checked by buffer
 * address as well as by content. The record tests build an item, hand it a second record of the
 * same job and look at which object and which fields it ends up with. Records are made in memory,
 * so no farm is started.
 */
#include "model/VornItem.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/TextPool.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/widget/ListDockPoll.h"

#include <QtTest>

using namespace type::list;

namespace {

// Gives each detail list a size of its own (40 work items, 2 subjobs, 1 callback, 3 packages), so
// a size found later tells which record the list came from.
std::shared_ptr<type::VornJob> fullRecord(int id, const QString& status)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = id;
    job->status = status;
    job->user = QStringLiteral("ann");
    job->name = QStringLiteral("shot");
    job->hosts = QStringList{QStringLiteral("node1")};
    job->agenda.resize(40);
    job->subJobs.resize(2);
    job->callbacks.resize(1);
    job->packages.resize(3);
    return job;
}

} // namespace

// The one column table behind every job and worker row.
class TestListTable : public QObject
{
    Q_OBJECT

private slots:
    void titlesMatchColumns()
    {
        QCOMPARE(jobTitles().size(), int(JobColumnCount));
        QCOMPARE(workerTitles().size(), int(WorkerColumnCount));
        // The titles are a plain list indexed by column, so a column inserted in one place and not
        // in the other would shift every title after it. These spot checks catch a shift that the
        // equal sizes would hide.
        QCOMPARE(jobTitles().at(kJobStatusColumn), QStringLiteral("Status"));
        QCOMPARE(jobTitles().at(kJobUserColumn), QStringLiteral("User"));
        QCOMPARE(jobTitles().at(kJobEtaColumn), QStringLiteral("ETA"));
        QCOMPARE(jobTitles().at(kJobAverageColumn), QStringLiteral("Average"));
        QCOMPARE(workerTitles().at(kWorkerStatusColumn), QStringLiteral("State"));
        // A job search looks at the first six columns only, a worker search at all of them.
        QCOMPARE(searchColumns(JobKind), (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(searchColumns(WorkerKind).size(), int(WorkerColumnCount));
    }

    // The poll's rows once divided by a to-do count of 0; every builder now shares one rule.
    void progressOfEveryBuilder_data()
    {
        QTest::addColumn<int>("todo");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("complete");
        QTest::addColumn<QString>("progress");
        // A total of 0 gives 100% even with a to-do count of 4, and so does a to-do count of 0 or
        // less, whatever is complete. Otherwise the share is cut to whole percent: 1 of 3 shows
        // 33%.
        QTest::newRow("nothing counted") << 4 << 0 << 0 << "100%";
        QTest::newRow("counted, no to-do count") << 0 << 3 << 1 << "100%";
        QTest::newRow("negative to-do count") << -2 << 3 << 1 << "100%";
        QTest::newRow("a third") << 3 << 3 << 1 << "33%";
        QTest::newRow("none yet") << 7 << 7 << 0 << "0%";
        QTest::newRow("all") << 10 << 10 << 10 << "100%";
    }

    // Runs the same record through the text function, the table cell and the poll's row, which
    // must agree.
    void progressOfEveryBuilder()
    {
        QFETCH(int, todo);
        QFETCH(int, total);
        QFETCH(int, complete);
        QFETCH(QString, progress);
        auto job = std::make_shared<type::VornJob>();
        job->todo = todo;
        job->todoTally.total = total;
        job->todoTally.complete = complete;
        QCOMPARE(progressText(*job), progress);
        QCOMPARE(jobCell(*job, JobProgress).toString(), progress);
        QCOMPARE(ui::widget::jobRow(job).values.value(JobProgress).toString(), progress);
    }

    // Each cell of a row is the table's cell of that column; a null record gives no cells.
    void rowsAreTheTablesCells()
    {
        auto job = std::make_shared<type::VornJob>();
        job->numericId = 31;
        job->status = QStringLiteral("running");
        job->user = QStringLiteral("ann");
        job->todoTally.running = 3;
        job->cpus = 8;
        // The average is left at its default, and its cell is expected to show this same unset
        // text.
        job->eta = kUnsetText;
        const type::VornItemData row = jobRow(job);
        QCOMPARE(row.kind, int(JobKind));
        QCOMPARE(row.values.size(), int(JobColumnCount));
        for (int column = 0; column < JobColumnCount; ++column)
            QCOMPARE(row.values.value(column), jobCell(*job, column));
        // Running count over cpus, here 3 of 8.
        QCOMPARE(row.values.value(JobSlots).toString(), QStringLiteral("3/8"));
        QCOMPARE(row.values.value(JobAverage).toString(), kUnsetText);
        // The column count is one past the last column and yields an invalid value, not a
        // neighbouring cell.
        QVERIFY(!jobCell(*job, JobColumnCount).isValid());
        QVERIFY(jobRow(nullptr).values.isEmpty());

        auto worker = std::make_shared<type::VornWorker>();
        worker->name = QStringLiteral("node1");
        worker->runningJobs = QStringLiteral("own");
        QCOMPARE(workerRow(worker).values.value(WorkerRunningJobs).toString(),
                 QStringLiteral("own"));
        const QString farmKnows = QStringLiteral("4.1,5.2");
        // A text passed by pointer takes precedence over the record's own running jobs; without
        // one, as above, the record's text is used.
        const type::VornItemData farmRow = workerRow(worker, &farmKnows);
        QCOMPARE(farmRow.kind, int(WorkerKind));
        QCOMPARE(farmRow.values.value(WorkerRunningJobs).toString(), farmKnows);
        QCOMPARE(farmRow.values.value(WorkerMemory).toString(), QStringLiteral("0/0"));
    }

    // Equal texts must share one buffer, so the addresses are compared; comparing contents alone
    // would also pass for separate copies. Empty input comes back as a null string.
    void poolSharesTexts()
    {
        const QByteArray bytes("render-farm-user");
        const QString first = type::TextPool::internUtf8(bytes.constData(), bytes.size());
        const QString second = type::TextPool::internUtf8(bytes.constData(), bytes.size());
        const QString made = type::TextPool::intern(QString::fromUtf8(bytes));
        QCOMPARE(first, QString::fromUtf8(bytes));
        QCOMPARE(first.constData(), second.constData());
        QCOMPARE(made, first);
        QCOMPARE(type::TextPool::intern(made).constData(), made.constData());
        QVERIFY(type::TextPool::internUtf8("", 0).isNull());
        QVERIFY(type::TextPool::fromUtf8("x", 0).isNull());
        QVERIFY(type::TextPool::intern(QStringLiteral("")).isNull());
    }

    // A row's newer record updates the row's own record; only the selected job (whose details
    // were loaded) keeps work items, callbacks and packages. The feed's records come without
    // work items: the selected job's row keeps those it has.
    void rowRecordTakesListFields_data()
    {
        // The three flags are whether someone else holds the row's first record, whether that
        // record already has work items, and whether the incoming record brings any.
        QTest::addColumn<bool>("sharedElsewhere");
        QTest::addColumn<bool>("detailed");
        QTest::addColumn<bool>("withAgenda");
        QTest::newRow("own record") << false << false << true;
        QTest::newRow("record held elsewhere") << true << false << true;
        QTest::newRow("selected job") << false << true << true;
        QTest::newRow("selected job, feed record") << false << true << false;
        QTest::newRow("selected job held elsewhere, feed record") << true << true << false;
    }

    // Gives the item a first record, then a newer one, and checks which object it keeps and where
    // each field came from. An item that is the only owner updates its record in place; if the
    // record is shared, the item moves to another object so that the other holder sees no change.
    void rowRecordTakesListFields()
    {
        QFETCH(bool, sharedElsewhere);
        QFETCH(bool, detailed);
        QFETCH(bool, withAgenda);
        auto first = std::make_shared<type::VornJob>();
        first->numericId = 7;
        first->status = QStringLiteral("pending");
        first->eta = 90.0;
        first->averageTime = 30;
        first->packages.resize(1); // parsed from the job's data, as every list record's
        // Work items on the first record are all that sets the selected job apart here.
        if (detailed)
            first->agenda.resize(2);
        auto item = std::make_shared<type::VornItem>(QVector<QVariant>(JobColumnCount), nullptr);
        item->setElement(first);
        // A bare pointer, used only to compare identity, because another owning pointer would make
        // the record count as shared.
        const type::VornJob* held = first.get();
        std::shared_ptr<type::VornJob> holder = sharedElsewhere ? first : nullptr;
        // Drops the test's own reference. The item is then the sole owner, unless holder keeps a
        // second one.
        first.reset();

        const auto full = fullRecord(7, QStringLiteral("running"));
        if (!withAgenda)
            full->agenda.clear();
        item->setElement(full);
        const type::VornJob* now = item->element()->asJob();
        // The incoming record is never adopted itself, as it may be in use elsewhere.
        QVERIFY(now != full.get());
        QCOMPARE(now == held, !sharedElsewhere);
        QCOMPARE(now->status, QStringLiteral("running"));
        QCOMPARE(now->hosts, QStringList{QStringLiteral("node1")});
        QCOMPARE(now->subJobs.size(), 2);
        // Without loaded details the 40 incoming work items are dropped. With them the 40 replace
        // the old 2, while an incoming record without any leaves the 2 in place.
        QCOMPARE(now->agenda.size(), !detailed ? 0 : withAgenda ? 40 : 2);
        // Callbacks do not depend on the work items: the selected job takes the incoming one even
        // when the agenda is empty.
        QCOMPARE(now->callbacks.size(), detailed ? 1 : 0);
        QCOMPARE(now->packages.size(), 3); // the job's data is a list field
        // The estimate and average the dock computed stay.
        QCOMPARE(now->eta.toDouble(), 90.0);
        // The newer record never set an average, so 30 can only come from the first one. Copying
        // every field across would lose it.
        QCOMPARE(now->averageTime, 30.0);
        QCOMPARE(item->data(JobAverage).toString(), QStringLiteral("30s"));
        if (holder)
            QCOMPARE(holder->status, QStringLiteral("pending"));
        // The feed's record is left as it came.
        QCOMPARE(full->agenda.size(), withAgenda ? 40 : 0);

        // Joining two parts builds the text in a buffer of its own, so the address check below can
        // pass only if the call really swapped the cell's text for the record's.
        item->setData(JobStatus, QString(QStringLiteral("run") + QStringLiteral("ning")));
        item->shareTextsWithRecord();
        QCOMPARE(item->data(JobStatus).toString().constData(), now->status.constData());
    }
};

// Nothing here opens a window, so the application object is created without a GUI.
QTEST_GUILESS_MAIN(TestListTable)
#include "tst_listtable.moc"
