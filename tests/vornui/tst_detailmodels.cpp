// The frame, instance and running-instance tables, filled from jobs that the stand-in farm
// serves over loopback, each under QAbstractItemModelTester.
#include "../vornfarm/ClientFixture.h"

#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "model/RunningInstanceModel.h"
#include "model/StatusColours.h"
#include "supervisor/VnjobinfoCache.h"
#include "util/AssertionFailureError.h"
#include "util/TimeText.h"

#include "RecordNumbers.h"

#include "VnQuery.h"
#include "VnSubjob.h"
#include "VnTime.h"
#include "VnWork.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QReadWriteLock>
#include <QSignalSpy>

using namespace farmtest;
using vornfarm::JobNumbers;
using vornfarm::RecordFields;
using vornfarm::SubjobNumbers;
using vornfarm::WorkNumbers;

namespace {

int32_t farmNow()
{
    VnTime now;
    now.setNow();
    return now.value();
}

VnTime farmTime(int32_t value)
{
    VnTime time;
    time.setValue(value);
    return time;
}

QDateTime dateTimeOf(int32_t farmValue)
{
    return QDateTime::fromSecsSinceEpoch(farmTime(farmValue).unixTime());
}

// A work item as the farm keeps it. A start of 0 is a time the farm never set.
struct WorkSpec
{
    const char* name;
    int32_t status;
    int32_t start;
    int32_t complete;
    int32_t subId;
    const char* result;
};

VnWork* workOf(const WorkSpec& spec, int order)
{
    auto* work = new VnWork;
    RecordFields::assign(*work, WorkNumbers::kName, VnString(spec.name));
    RecordFields::assign(*work, WorkNumbers::kId, int32_t(order));
    RecordFields::assign(*work, WorkNumbers::kStatus, VnStatus(spec.status));
    RecordFields::assign(*work, WorkNumbers::kTimeStart, farmTime(spec.start));
    RecordFields::assign(*work, WorkNumbers::kTimeComplete, farmTime(spec.complete));
    RecordFields::assign(*work, WorkNumbers::kSubId, spec.subId);
    RecordFields::assign(*work, WorkNumbers::kHost, VnString("localhost"));
    RecordFields::assign(*work, WorkNumbers::kResult, VnString(spec.result));
    return work;
}

struct InstanceSpec
{
    int32_t id;
    int32_t status;
    const char* allocations;
    int32_t start;
    int32_t complete;
};

VnSubjob* instanceOf(const InstanceSpec& spec)
{
    auto* instance = new VnSubjob;
    RecordFields::assign(*instance, SubjobNumbers::kId, spec.id);
    RecordFields::assign(*instance, SubjobNumbers::kStatus, VnStatus(spec.status));
    RecordFields::assign(*instance, SubjobNumbers::kHost, VnString("localhost"));
    RecordFields::assign(*instance, SubjobNumbers::kAllocations, VnString(spec.allocations));
    RecordFields::assign(*instance, SubjobNumbers::kTimeStart, farmTime(spec.start));
    RecordFields::assign(*instance, SubjobNumbers::kTimeComplete, farmTime(spec.complete));
    return instance;
}

QStringList rowTexts(const QAbstractItemModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

QStringList headerTexts(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts.append(model.headerData(column, Qt::Horizontal).toString());
    return texts;
}

const QColor kRunningColour(10, 200, 30);

} // namespace

class TestDetailModels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    int32_t m_now = 0;
    int m_jobId = 0;       // frames and instances of every kind, started an hour ago
    int m_unstartedId = 0; // a running instance of a job whose start the farm never set

    int addJob(const char* name, const char* reservations, int32_t start,
               const QList<WorkSpec>& works, const QList<InstanceSpec>& instances)
    {
        VnJob job;
        job.setName(name);
        RecordFields::assign(job, JobNumbers::kUser, VnString("ana"));
        RecordFields::assign(job, JobNumbers::kReservations, VnString(reservations));
        RecordFields::assign(job, JobNumbers::kTimeStart, farmTime(start));
        for (int i = 0; i < works.size(); ++i)
            job.agenda().append(workOf(works.at(i), i));
        for (const InstanceSpec& instance : instances)
            job.subjobs().append(instanceOf(instance));
        QWriteLocker locker(&m_farm->model().lock());
        return m_farm->model().addJob(job);
    }

    std::shared_ptr<type::VornJob> fetch(int id)
    {
        VnQuery query;
        for (const char* field : {"id", "name", "status", "work", "subjobs"})
            query.fieldList().append(new VnField(VnString(field)));
        query.filterList().append(new VnFilter("id", "=", VnString(id)));
        util::VornJobVector jobs;
        util::VnjobinfoCache::fetchJobs(query, jobs);
        return jobs.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        m_now = farmNow();
        const int32_t hourAgo = m_now - 3725; // 1 h 2 min 5 s
        m_jobId =
            addJob("shot", "host_processors=4", hourAgo,
                   {{"1", VnStatus::Complete, hourAgo, hourAgo + 42, 0,
                     "done (outputPaths=a.exr,b.exr) in 42s"},
                    {"2", VnStatus::Running, m_now - 65, 0, 1, ""},
                    {"3", VnStatus::Pending, 0, 0, -1, ""},
                    {"4", VnStatus::Failed, hourAgo, m_now - 60, -1, "(outputPaths=c.exr)"},
                    {"5", VnStatus::Complete, 0, m_now, 10, ""}},
                   {{0, VnStatus::Complete, "host.processors=2", hourAgo, hourAgo + 3725 - 60},
                    {1, VnStatus::Running, "a", m_now - 65, 0},
                    {2, VnStatus::Pending, "a=b=c", 0, 0},
                    {3, VnStatus::Complete, "host.processors=1", 0, m_now},
                    {10, VnStatus::Running, "host.processors=3", m_now - 5, 0}});
        m_unstartedId = addJob("unstarted", "host.processors=x", 0, {},
                               {{0, VnStatus::Running, "host.processors=1", m_now, 0}});
        model::setJobStatusColourSource([](const QString& status) {
            return status == QLatin1String("running") ? kRunningColour : QColor();
        });
    }

    void cleanupTestCase()
    {
        model::setJobStatusColourSource({});
        m_client.detach();
        m_farm.reset();
    }

    void frameColumns()
    {
        model::FrameModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(headerTexts(model), (QStringList{"", "Job", "Order", "Name", "Status", "Started",
                                                  "Elapsed", "Completed", "Instance ID", "Host"}));
        // an empty header text, not an invalid value
        QCOMPARE(model.headerData(0, Qt::Horizontal).userType(), int(QMetaType::QString));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

        const auto job = fetch(m_jobId);
        QVERIFY(job);
        QCOMPARE(job->agenda.size(), 5);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.update(job);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 5);
        const QString id = QString::number(m_jobId);

        const QDateTime hourAgo = dateTimeOf(m_now - 3725);
        QCOMPARE(
            rowTexts(model, 0),
            (QStringList{"a.exr", id, "0", "1", "complete", util::formatTimestamp(hourAgo), "42s",
                         util::formatTimestamp(hourAgo.addSecs(42)), "0", "localhost"}));
        QCOMPARE(model.index(0, 1).data().userType(), int(QMetaType::Int));
        QCOMPARE(model.outputPaths(), (QStringList{"a.exr", "b.exr", "c.exr"}));
        QCOMPARE(model.frameNames(), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(model.item(model.index(0, 3))->outputPathText(), QStringLiteral("a.exr,b.exr"));
        QCOMPARE(model.item(model.index(0, 3))->jobId(), m_jobId);

        // running: no completion yet, elapsed against now (65 s, a second more on a slow run)
        const QStringList running = rowTexts(model, 1);
        QCOMPARE(running.at(7), QStringLiteral("--"));
        QVERIFY2(QRegularExpression("^01:0[5-9]$").match(running.at(6)).hasMatch(),
                 qPrintable(running.at(6)));
        QCOMPARE(running.at(8), QStringLiteral("1"));

        // pending: order, name and status, then nothing
        QCOMPARE(rowTexts(model, 2),
                 (QStringList{"", id, "2", "3", "pending", "", "", "", "", ""}));
        // a negative instance id is an empty cell; over an hour in the hours form
        QCOMPARE(rowTexts(model, 3).at(8), QString());
        QCOMPARE(rowTexts(model, 3).at(6), QStringLiteral("01:01:05"));
        QCOMPARE(rowTexts(model, 3).at(0), QStringLiteral("c.exr"));
        // a finished frame whose start the farm never set shows no times, not decades
        QCOMPARE(rowTexts(model, 4),
                 (QStringList{"", id, "4", "5", "complete", "", "", "", "", ""}));

        // a null job empties the model
        model.update(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 10);
        QVERIFY(model.outputPaths().isEmpty());
    }

    void outputPathText_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("paths");
        QTest::newRow("two") << "(outputPaths=a.exr,b.exr)"
                             << "a.exr,b.exr";
        QTest::newRow("inside text") << "ok (outputPaths=/r/x.exr) (time=3)"
                                     << "/r/x.exr";
        QTest::newRow("first of two") << "(outputPaths=a)(outputPaths=b)"
                                      << "a";
        QTest::newRow("unclosed") << "(outputPaths=a.exr,b"
                                  << "a.exr,b";
        QTest::newRow("empty list") << "(outputPaths=)"
                                    << "";
        QTest::newRow("without parenthesis") << "outputPaths=a.exr"
                                             << "";
        QTest::newRow("case") << "(OutputPaths=a.exr)"
                              << "";
    }

    void outputPathText()
    {
        QFETCH(QString, result);
        QFETCH(QString, paths);
        QCOMPARE(model::FrameModel::outputPathText(result), paths);
    }

    void backgroundByStatus()
    {
        model::FrameModel frames;
        model::InstanceModel instances;
        const auto job = fetch(m_jobId);
        frames.update(job);
        instances.update(job);
        // the whole row takes its status colour; a status without one gets no background
        // (a view paints an invalid colour black)
        for (int column : {0, 4, 9})
            QCOMPARE(frames.index(1, column).data(Qt::BackgroundRole).value<QColor>(),
                     kRunningColour);
        QVERIFY(!frames.index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!instances.index(0, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(instances.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), kRunningColour);
        QVERIFY(!instances.index(0, 0).data(Qt::BackgroundRole).value<QColor>().isValid());
        QVERIFY(!frames.index(1, 0).data(Qt::ToolTipRole).isValid());
    }

    void instanceColumns()
    {
        model::InstanceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(headerTexts(model), (QStringList{"Job", "Id", "Status", "Host", "Slots Allocated",
                                                  "Started", "Elapsed", "Completed"}));
        model.update(fetch(m_jobId));
        QCOMPARE(model.rowCount(), 5);
        const QString id = QString::number(m_jobId);
        const QDateTime hourAgo = dateTimeOf(m_now - 3725);
        QCOMPARE(rowTexts(model, 0),
                 (QStringList{id, "0", "complete", "localhost", "2", util::formatTimestamp(hourAgo),
                              "01:01:05", util::formatTimestamp(hourAgo.addSecs(3725 - 60))}));
        // job and id are texts
        QCOMPARE(model.index(0, 0).data().userType(), int(QMetaType::QString));
        QCOMPARE(model.index(0, 1).data().userType(), int(QMetaType::QString));
        // no "=" gives no slots; a running instance shows its completion time as it stands
        const QStringList running = rowTexts(model, 1);
        QCOMPARE(running.mid(0, 5), (QStringList{id, "1", "running", "localhost", ""}));
        QCOMPARE(running.at(7), QStringLiteral("--"));
        // pending, with two "=": job, id, status, host and no slots, no times
        QCOMPARE(rowTexts(model, 2),
                 (QStringList{id, "2", "pending", "localhost", "", "", "", ""}));
        // a start the farm never set: no times
        QCOMPARE(rowTexts(model, 3),
                 (QStringList{id, "3", "complete", "localhost", "1", "", "", ""}));
        QCOMPARE(model.item(model.index(4, 2))->id(), 10);
        QCOMPARE(model.item(model.index(4, 2))->jobId(), m_jobId);
        QVERIFY(!model.item(QModelIndex()));

        model.update(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    void allocatedSlots_data()
    {
        QTest::addColumn<QString>("allocations");
        QTest::addColumn<QString>("expected");
        QTest::newRow("processors") << "host.processors=2"
                                    << "2";
        QTest::newRow("no equals") << "a"
                                   << "";
        QTest::newRow("two equals") << "a=b=c"
                                    << "";
        QTest::newRow("empty value") << "host.processors="
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void allocatedSlots()
    {
        QFETCH(QString, allocations);
        QFETCH(QString, expected);
        QCOMPARE(model::InstanceModel::allocatedSlots(allocations), expected);
    }

    void itemAssertions()
    {
        model::FrameModel model;
        model.update(fetch(m_jobId));
        const auto& root = model.root();
        const auto failure = [](auto call) -> QString {
            try {
                call();
            } catch (const exception::AssertionFailureError& error) {
                return error.message();
            }
            return QString();
        };
        QCOMPARE(failure([&] { root->child(-1); }), QStringLiteral("Negative row requested"));
        QCOMPARE(failure([&] { root->child(5); }),
                 QStringLiteral("Requested row 5 but number of children is only 5"));
        QCOMPARE(failure([&] { root->child(0)->data(-1); }),
                 QStringLiteral("Negative column requested"));
        QCOMPARE(failure([&] { root->child(0)->data(10); }),
                 QStringLiteral("Data requested for column 10 but number of columns is only 10"));
        QCOMPARE(failure([&] { model.appendFrames(nullptr, fetch(m_jobId)); }),
                 QStringLiteral("Invalid parent frame item"));
        QCOMPARE(failure([&] { model.appendFrames(root, nullptr); }),
                 QStringLiteral("Invalid job"));
        model::InstanceModel instances;
        QCOMPARE(failure([&] { instances.appendInstances(nullptr, fetch(m_jobId)); }),
                 QStringLiteral("Invalid parent instance item"));
        QCOMPARE(failure([&] { instances.appendInstances(instances.root(), nullptr); }),
                 QStringLiteral("Invalid job"));

        // a row kept past a reset stays readable, but is no row of its table any more
        const auto kept = root->child(1);
        model.update(nullptr);
        QCOMPARE(kept->data(3).toString(), QStringLiteral("2"));
        QCOMPARE(failure([&] { kept->row(); }), QStringLiteral("Negative row requested"));
    }

    void runningInstances()
    {
        model::RunningInstanceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(
            headerTexts(model),
            (QStringList{"Job ID", "Instance ID", "Worker", "Slots Requested", "Slots Allocated",
                         "Instance Run Time", "Job User", "Job Name", "Work Complete"}));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 15000);
        QCOMPARE(model.rowCount(), 3);

        // instance 1 and 10 of the job, then the unstarted job's
        QCOMPARE(model.index(0, 0).data(), QVariant(m_jobId));
        QCOMPARE(model.index(0, 1).data(), QVariant(1));
        QCOMPARE(model.index(0, 2).data(), QVariant(QStringLiteral("localhost")));
        // the dot of "host.processors" matches the underscore
        QCOMPARE(model.index(0, 3).data(), QVariant(4));
        QCOMPARE(model.index(1, 4).data(), QVariant(3));
        QVERIFY2(QRegularExpression("^01:02:0[5-9]$")
                     .match(model.index(0, 5).data().toString())
                     .hasMatch(),
                 qPrintable(model.index(0, 5).data().toString()));
        QCOMPARE(model.index(0, 6).data(), QVariant(QStringLiteral("ana")));
        QCOMPARE(model.index(0, 7).data(), QVariant(QStringLiteral("shot")));
        // only frame 2 is instance 1's, and it still runs; instance 10 completed frame 5
        QCOMPARE(model.index(0, 8).data(), QVariant(0));
        QCOMPARE(model.index(1, 8).data(), QVariant(1));
        QCOMPARE(model.item(model.index(1, 0))->duty().subjob().id(), 10);

        // a job the farm never started: no run time, and no slots from "host.processors=x"
        QCOMPARE(model.index(2, 0).data(), QVariant(m_unstartedId));
        QCOMPARE(model.index(2, 5).data().toString(), QStringLiteral("--"));
        QCOMPARE(model.index(2, 3).data(), QVariant(0));

        // no colours here; children of column 1 have no rows
        QVERIFY(!model.index(0, 1).data(Qt::BackgroundRole).isValid());
        QCOMPARE(model.rowCount(model.index(0, 1)), 0);
        QVERIFY(!model.index(0, 1).parent().isValid());
    }

    void requestedSlots_data()
    {
        QTest::addColumn<QString>("reservations");
        QTest::addColumn<int>("expected");
        QTest::newRow("processors") << "host.processors=4" << 4;
        QTest::newRow("underscore") << "host_processors=4" << 4;
        QTest::newRow("among others") << "host.memory=2000,host.processors=8+" << 8;
        QTest::newRow("absent") << "host.memory=2000" << 0;
        QTest::newRow("not a number") << "host.processors=x" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("too large") << "host.processors=99999999999" << 0;
    }

    void requestedSlots()
    {
        QFETCH(QString, reservations);
        QFETCH(int, expected);
        QCOMPARE(model::RunningInstanceModel::requestedSlots(reservations), expected);
    }

    // A slow supervisor holds up nothing: refresh returns at once, the rows change when the
    // reply is in, and refreshes asked for meanwhile fold into one more request.
    void refreshDoesNotBlock()
    {
        model::RunningInstanceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 15000);
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(m_farm->set(QStringLiteral("delay_ms.112"), QStringLiteral("1500")));
        {
            QWriteLocker locker(&m_farm->model().lock());
            m_farm->model().jobs().erase(m_unstartedId);
        }
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        int firstDone = 0, secondDone = 0, thirdDone = 0;
        QElapsedTimer timer;
        timer.start();
        model.refresh([&] { ++firstDone; });
        model.refresh([&] { ++secondDone; });
        model.refresh([&] { ++thirdDone; });
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(model.isRefreshing());
        QCOMPARE(model.rowCount(), 3); // the old rows until the reply
        QTRY_COMPARE_WITH_TIMEOUT(firstDone, 1, 15000);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(secondDone, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 15000);
        QCOMPARE(secondDone, 1);
        QCOMPARE(thirdDone, 1);
        QCOMPARE(reset.count(), 2);
        QVERIFY(m_farm->set(QStringLiteral("delay_ms.112"), QStringLiteral("0")));

        // a model destroyed while its request runs drops the reply
        QVERIFY(m_farm->set(QStringLiteral("delay_ms.112"), QStringLiteral("300")));
        {
            model::RunningInstanceModel gone;
            QVERIFY(gone.isRefreshing());
        }
        QVERIFY(m_farm->set(QStringLiteral("delay_ms.112"), QStringLiteral("0")));
    }

    // Without a supervisor the table is empty but keeps its columns.
    void noSupervisor()
    {
        m_farm->stop();
        model::RunningInstanceModel model;
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 30000);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 9);
    }

    // A long job's rows are built and sorted on the pool and come in one reset or layout
    // change; rows of a job no longer asked for, or an order no longer wanted, never show.
    void longJobRowsComeFromThePool()
    {
        const int frames = model::FrameModel::kInlineRows * 3;
        const auto longJob = std::make_shared<type::VornJob>();
        longJob->numericId = 9;
        for (int n = 1; n <= frames; ++n) {
            type::VornWork work;
            work.id = n;
            work.name = QString::number(n);
            work.status = n % 3 == 0 ? QStringLiteral("complete") : QStringLiteral("pending");
            longJob->agenda.append(work);
        }
        const auto shortJob = std::make_shared<type::VornJob>();
        shortJob->numericId = 10;
        shortJob->agenda = longJob->agenda.mid(0, 3);

        model::FrameModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy replaced(&model, &model::FrameModel::rowsReplaced);
        const auto names = [&model](int count) {
            QStringList texts;
            for (int row = 0; row < count; ++row)
                texts.append(model.index(row, 3).data().toString());
            return texts;
        };

        // Asked for, then overtaken by a short job before the long one's rows came.
        model.update(longJob);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.isBusy());
        QCOMPARE(model.pendingRows(), frames);
        model.update(shortJob);
        QCOMPARE(model.rowCount(), 3);
        QTRY_VERIFY(!model.isBusy());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, 1).data().toInt(), 10);

        // Sorted while its rows are on their way: they come in that order.
        model.update(longJob);
        model.sortRows(3, Qt::DescendingOrder);
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.rowCount(), frames);
        QTRY_VERIFY(!model.isBusy());
        QStringList expected;
        for (int n = 1; n <= frames; ++n)
            expected.append(QString::number(n));
        std::sort(expected.begin(), expected.end(), std::greater<QString>());
        QCOMPARE(names(3), expected.mid(0, 3));
        QCOMPARE(model.index(frames - 1, 3).data().toString(), expected.last());

        // A held row keeps its item through a sort on the pool; the last order asked wins.
        const QPersistentModelIndex held = model.index(frames - 1, 3);
        const QString heldName = held.data().toString();
        QSignalSpy sorted(&model, &model::FrameModel::rowsSorted);
        model.sortRows(4, Qt::AscendingOrder);  // by status
        model.sortRows(2, Qt::AscendingOrder);  // by order: the agenda's
        QCOMPARE(names(1), expected.mid(0, 1)); // nothing changed on this thread
        QTRY_COMPARE(sorted.count(), 1);
        QTRY_VERIFY(!model.isBusy());
        QCOMPARE(sorted.count(), 1);
        QCOMPARE(names(3), (QStringList{"1", "2", "3"}));
        QVERIFY(held.isValid());
        QCOMPARE(held.data().toString(), heldName);
        QCOMPARE(held.row(), heldName.toInt() - 1);

        // Back to no order: the agenda's; a null job empties at once.
        model.sortRows(-1, Qt::AscendingOrder);
        QTRY_VERIFY(!model.isBusy());
        QCOMPARE(names(2), (QStringList{"1", "2"}));
        const int before = replaced.count();
        model.update(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(replaced.count(), before + 1);
    }
};

QTEST_MAIN(TestDetailModels)
#include "tst_detailmodels.moc"
