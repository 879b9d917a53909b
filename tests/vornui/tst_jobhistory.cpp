// A job's history: record lines, grouping by work and instance, the instances a work ran on,
// and the warning for an instance without history, which only ever opens on the GUI thread.
#include "../vornfarm/ClientFixture.h"

#include "model/JobHistory.h"

#include "RecordFields.h"
#include "VnHistory.h"
#include "VnQuery.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <QtTest>

using model::JobHistory;

namespace {

// Fills a record by field number. A sub of -1 stands for a job-level record, an empty work for one
// without a work, and a stamp of 0 prints as "[None]". The bare pointer goes straight into a
// VnHistoryList in each test.
VnHistory* record(int job, int sub, const char* work, const char* comment, int stamp = 0)
{
    auto* history = new VnHistory;
    vornfarm::RecordFields::assign(*history, 1, int32_t(job));
    vornfarm::RecordFields::assign(*history, 2, int32_t(sub));
    VnTime time;
    time.setValue(stamp);
    vornfarm::RecordFields::assign(*history, 4, time);
    vornfarm::RecordFields::assign(*history, 3, VnString(comment));
    vornfarm::RecordFields::assign(*history, 5, VnString(work));
    return history;
}

// Lets VnTime format the stamp, so the expected lines hold no written-out date.
QString stampText(int stamp)
{
    VnTime time;
    time.setValue(stamp);
    return QString::fromUtf8(time.toString().constData());
}

// Closes every warning box that opens, noting its title and the thread it opened on.
class WarningCatcher : public QObject
{
public:
    WarningCatcher()
    {
        // The timer also fires inside a modal box's own event loop, which is how a box that blocks
        // its caller still gets closed.
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // Hidden boxes are passed over, so one that is closed but not yet deleted is not
                // noted twice.
                if (box && box->isVisible()) {
                    titles.append(box->windowTitle());
                    texts.append(box->text());
                    // A QObject's thread() is the thread it lives in, and qApp lives in the GUI
                    // thread.
                    onGuiThread.append(box->thread() == qApp->thread());
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start();
    }

    // The three lists grow together: entry i of each describes the same box.
    QStringList titles;
    QStringList texts;
    QList<bool> onGuiThread;

private:
    QTimer m_timer;
};

} // namespace

class TestJobHistory : public QObject
{
    Q_OBJECT

private slots:
    void recordLines_data()
    {
        QTest::addColumn<int>("sub");
        QTest::addColumn<QString>("work");
        QTest::addColumn<int>("stamp");
        QTest::addColumn<QString>("line");
        QTest::newRow("job level, no stamp") << -1 << "" << 0 << "[None]  42 - c";
        // The work name wins over the instance: sub is 3 here, yet the line reads "42:frame5" and
        // not "42.3".
        QTest::newRow("work") << 3 << "frame5" << 850000000
                              << QStringLiteral("[%1]  42:frame5 - c").arg(stampText(850000000));
        QTest::newRow("instance") << 3 << "" << 850000000
                                  << QStringLiteral("[%1]  42.3 - c").arg(stampText(850000000));
        // Instance 0 is a real instance and must not be taken for "no instance", which is -1.
        QTest::newRow("instance 0") << 0 << "" << 0 << "[None]  42.0 - c";
    }
    void recordLines()
    {
        QFETCH(int, sub);
        QFETCH(QString, work);
        QFETCH(int, stamp);
        QFETCH(QString, line);
        VnHistoryList list;
        // The temporary from toUtf8() lives until the end of this statement, which covers the
        // record() call reading it.
        list.append(record(42, sub, work.toUtf8().constData(), "c", stamp));
        const JobHistory history(list);
        QCOMPARE(history.getHistory(), QStringList{line});
    }

    void groupsByWorkAndInstance()
    {
        VnHistoryList list;
        list.append(record(42, -1, "", "submitted by alice"));
        list.append(record(42, 3, "", "instance 42.3 started on render01"));
        list.append(record(42, 3, "frame5", "running subjob: 42.3 on render01"));
        list.append(record(42, 3, "frame5", "complete"));
        list.append(record(42, 1, "frame2", "running subjob: 42.1 x"));
        list.append(record(42, 3, "frame5", "running subjob: 42.3 again"));
        list.append(record(42, 4, "frame9", "running subjob: 42.4")); // no blank after it
        list.append(record(42, 4, "frame9", "failed: simulated error"));
        JobHistory history(list);

        QCOMPARE(history.getHistory().size(), 8);
        // Names come out once each and sorted, though frame5 was recorded first.
        QCOMPARE(history.workNames(), QStringList({"frame2", "frame5", "frame9"}));
        // Each "running subjob" line adds an instance, repeats included, while "complete" adds
        // none.
        QCOMPARE(history.getWorkInstances(QStringLiteral("frame5")), QList<int>({3, 3}));
        QCOMPARE(history.getWorkInstances(QStringLiteral("frame2")), QList<int>({1}));
        // The number is read from the comment up to the blank after it, not from the record's sub,
        // which is 4 here. Without that blank the result is -1, the same as for an unknown work.
        QCOMPARE(history.getWorkInstances(QStringLiteral("frame9")), QList<int>({-1}));
        QCOMPARE(history.getWorkInstances(QStringLiteral("unknown")), QList<int>({-1}));
        // A work whose instance could not be read is left out altogether, so frame9 is missing.
        QCOMPARE(history.workRanOnInstanceHistory().keys(), QStringList({"frame2", "frame5"}));
        // work records are filed under their work only
        QCOMPARE(history.getInstanceHistory(3),
                 QStringList({"[None]  42.3 - instance 42.3 started on render01"}));

        // copies are independent values
        JobHistory copy = history;
        history = JobHistory(VnHistoryList());
        QCOMPARE(copy.workNames().size(), 3);
        QVERIFY(history.workNames().isEmpty());
    }

    // The stand-in farm's own history of a job that rendered: every frame maps to the instance
    // that ran it.
    void historyOfARenderedJob()
    {
        auto farm = farmtest::startFarm();
        QVERIFY(farm->isRunning());
        farmtest::LoopbackClient client;
        client.attach(*farm);
        const int job = farmtest::submit(quint16(farm->ports().supervisor),
                                         {farmtest::newJob("rendered", {"1", "2"})})
                            .value(0);
        // value(0) gives 0 for an empty answer, so a failed submission stops here.
        QVERIFY(job > 0);
        // Queries anew on each call, because a JobHistory only reflects the list it was built
        // from.
        const auto historyNow = [job] {
            VnQuery query;
            query.filterList().append(new VnFilter("id", VnString(job)));
            VnHistoryList list;
            vn_request_history(query, list);
            return JobHistory(list);
        };
        // Each pass asks for the history and, while fewer than two works have an instance,
        // advances the farm by one tick. The limit of 120 ends the wait if the job never gets
        // there, and the checks below then fail.
        for (int tick = 0; tick < 120 && historyNow().workRanOnInstanceHistory().size() < 2; ++tick)
            QVERIFY(farm->set("tick", "1"));
        const JobHistory history = historyNow();
        // Detached only after the last query, and before the farm goes out of scope.
        client.detach();

        QCOMPARE(history.workNames(), QStringList({"1", "2"}));
        const QString submitted =
            QStringLiteral("%1 - submitted by %2").arg(job).arg(farmtest::me());
        // Only the end is compared, as the line starts with a time stamp not known beforehand.
        QVERIFY2(history.getHistory().first().endsWith(submitted),
                 qPrintable(history.getHistory().first()));
        for (const QString& work : history.workNames()) {
            const QList<int> instances = history.getWorkInstances(work);
            // Rules out the -1 that stands for a work without a known instance.
            QVERIFY2(!instances.isEmpty() && instances.first() >= 0, qPrintable(work));
            const QStringList instanceLines = history.getInstanceHistory(instances.first());
            QVERIFY(!instanceLines.isEmpty());
            QVERIFY2(instanceLines.first().contains(
                         QStringLiteral("%1.%2 - instance").arg(job).arg(instances.first())),
                     qPrintable(instanceLines.first()));
        }
    }

    void missingInstanceWarnsOnTheGuiThread()
    {
        // Has to exist before the first request: asked on the GUI thread, the call waits for its
        // box, and nobody else would close it.
        WarningCatcher catcher;
        const JobHistory empty{VnHistoryList()};
        // An empty overall history opens no box; the single title below would otherwise be two.
        QVERIFY(empty.getHistory().isEmpty());
        QVERIFY(empty.getInstanceHistory(0).isEmpty());
        QCOMPARE(catcher.titles, QStringList{"Could not find log on server"});
        QCOMPARE(catcher.texts,
                 QStringList{"Vorn could not find the appropriate log on the server, please "
                             "notify your systems administrator."});

        // asked from a pool task: the task gets its empty list at once, the box opens later on
        // the GUI thread
        QFuture<QStringList> asked =
            QtConcurrent::run([&empty] { return empty.getInstanceHistory(5); });
        // Blocks the GUI thread without running its event loop, so the second box cannot have
        // opened yet and the count is still 1. QTRY_COMPARE then processes events until the box
        // has opened and been noted.
        asked.waitForFinished();
        QVERIFY(asked.result().isEmpty());
        QCOMPARE(catcher.titles.size(), 1);
        QTRY_COMPARE(catcher.titles.size(), 2);
        QCOMPARE(catcher.onGuiThread, QList<bool>({true, true}));
    }
};

// Supplies the application object that the message boxes and the catcher's timer depend on.
QTEST_MAIN(TestJobHistory)
#include "tst_jobhistory.moc"
