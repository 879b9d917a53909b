// The client library's queries and information requests against the stand-in farm.
#include "ClientFixture.h"

#include "Model.h"

#include "VnAccess.h"
#include "VnConfig.h"
#include "VnDuty.h"
#include "VnHistory.h"
#include "VnHost.h"
#include "VnQuery.h"

#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

using namespace farmtest;

namespace {

// Returns the setting as a QByteArray, so that QCOMPARE can set it against byte literals and print
// both sides on a mismatch.
QByteArray option(const VnConfig& config, const char* key)
{
    return text(config.option(VnString(key)));
}

QList<QByteArray> historyComments(const VnHistoryList& history)
{
    QList<QByteArray> comments;
    for (const VnHistory* entry : history)
        comments.append(text(entry->comment()));
    return comments;
}

} // namespace

// One farm serves all the test functions here, so whatever one of them changes in the model or the
// settings is still there for the next. Settings listed in init() are written anew each time;
// other changes have to be undone by the function that made them.
class TestRequestQueries : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    quint16 m_port = 0;
    QList<int> m_ids;

private slots:
    void initTestCase()
    {
        vornfarm::Options options = testOptions();
        // Read back as vn_region in supervisorConfiguration().
        options.region = QStringLiteral("east");
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        m_client.attach(*m_farm);
        m_ids = submit(m_port, {newJob("alpha", {"1", "2"}), newJob("beta"), newJob("gamma")});
        // The test functions use the ids 1, 2 and 3 as literals. A different numbering fails here,
        // and Qt Test then skips them all instead of reporting misleading mismatches.
        QCOMPARE(m_ids, (QList<int>{1, 2, 3}));
    }

    void cleanupTestCase()
    {
        // The client is attached to this farm, so it lets go before the farm is destroyed.
        m_client.detach();
        m_farm.reset();
    }

    // Runs before each test function and each data row. It is needed because isAdminUser() leaves
    // is_admin at 1 and pingSupervisor() leaves ping_content at its last row. The worker mode is
    // not in the list, so workerModes() puts that back itself.
    void init()
    {
        for (const char* key : {"reply_version", "is_admin", "ping_content", "version_text"})
            QVERIFY(m_farm->set(key, ""));
    }

    // Fields, filters, order and limit reach the supervisor; the reply's jobs come in order.
    void jobs()
    {
        VnQuery query;
        // Only the name is asked for, yet the checks below also find the ids filled in, while the
        // user stays empty.
        query.fieldList().append(new VnField("name"));
        query.filterList().append(new VnFilter("user", VnString(me().toUtf8().constData())));
        // Drops job 2, which leaves 3 and 1 in descending order. Together with the job already in
        // the list that makes a count of 3, with the reply starting at index 1.
        query.filterList().append(new VnFilter("name", "!=", "beta"));
        query.setOrderBy("id DESC");
        query.setLimit(5);
        VnJobList jobs;
        jobs.append(new VnJob); // the reply's jobs are appended
        QVERIFY(vn_request_jobs(query, jobs));
        QCOMPARE(jobs.count(), 3);
        QCOMPARE(jobs.at(1)->id(), 3);
        QCOMPARE(text(jobs.at(1)->name()), QByteArray("gamma"));
        QCOMPARE(jobs.at(2)->id(), 1);
        QVERIFY(jobs.at(2)->user().isEmpty()); // only the fields asked for

        // the agenda only for jobs named by id
        VnQuery details;
        details.fieldList().append(new VnField("work"));
        details.filterList().append(new VnFilter("id", "1"));
        VnJobList one;
        QVERIFY(vn_request_jobs(details, one));
        QCOMPARE(one.count(), 1);
        QCOMPARE(one.at(0)->agenda().count(), 2);
        QCOMPARE(one.at(0)->agenda().at(1)->id(), 2);
    }

    // The supervisor's error answer makes the job request fail without a text.
    void jobsPeerError()
    {
        VnQuery query;
        // The same field as in jobs(), but without a filter on the id, which is what makes the
        // supervisor answer with an error.
        query.fieldList().append(new VnField("work"));
        VnJobList jobs;
        // Starts as the opposite of the expected result, so the check passes only if the call
        // really returned false.
        bool ok = true;
        const Output output = outputOf([&] { ok = vn_request_jobs(query, jobs); });
        QVERIFY(!ok);
        QCOMPARE(jobs.count(), 0);
        QCOMPARE(output.errors, QByteArray());
    }

    void hosts()
    {
        VnQuery all;
        VnHostList hosts;
        QVERIFY(vn_request_hosts(all, hosts));
        QCOMPARE(hosts.count(), 1);
        QCOMPARE(text(hosts.at(0)->name()), QByteArray("localhost"));

        VnQuery state;
        state.fieldList().append(new VnField("state"));
        // A filter that matches no worker is still a successful request: the call returns true and
        // the list stays empty.
        state.filterList().append(new VnFilter("name", "nosuchworker"));
        VnHostList none;
        QVERIFY(vn_request_hosts(state, none));
        QCOMPARE(none.count(), 0);
    }

    void history()
    {
        VnQuery query;
        query.filterList().append(new VnFilter("id", "2"));
        VnHistoryList history;
        QVERIFY(vn_request_history(query, history));
        // Comparing whole lists also proves that there is exactly one entry, so at(0) below is
        // valid.
        QCOMPARE(historyComments(history), QList<QByteArray>{"submitted by " + me().toUtf8()});
        QCOMPARE(history.at(0)->jobId(), 2);
        QCOMPARE(history.at(0)->subId(), -1);
        QVERIFY(history.at(0)->stamp().value() > 0);

        // the same entries for a command naming the job, as the history panes send it
        VnCommand command = commandOn({2});
        // Sent directly instead of through vn_request_history(), with a command for job 2 as the
        // content where the library sends a query.
        const ClientResult byCommand = clientRequest(m_port, 103, &command);
        QVERIFY(byCommand.reply);
        const auto* list = dynamic_cast<VnHistoryList*>(byCommand.reply->content());
        QVERIFY(list);
        QCOMPARE(historyComments(*list), historyComments(history));
    }

    void supervisorConfiguration()
    {
        VnConfig config;
        QVERIFY(vn_request_supervisor_config(config));
        QCOMPARE(option(config, "supervisor_port"), QByteArray::number(m_port));
        QCOMPARE(option(config, "supervisor_flags"), QByteArray("262144"));
        QCOMPARE(option(config, "vn_region"), QByteArray("east"));
        // encodeName() turns the path into the bytes used for file names on this system, the form
        // the setting is compared in.
        QCOMPARE(option(config, "supervisor_logpath"),
                 QFile::encodeName(m_farm->stateDir() + "/logs"));
    }

    // Plants a running instance in job 1, asks for the duties and takes the instance out again.
    // The duty has to combine data of the job, the instance and its host.
    void duties()
    {
        {
            // The block releases the write lock before the request goes out. If it were still
            // held, the supervisor could not read the model to answer.
            QWriteLocker locker(&m_farm->model().lock());
            VnJob* job = m_farm->model().job(1);
            auto* instance = new VnSubjob;
            vornfarm::RecordFields::assign(*instance, 1, int32_t(0));
            vornfarm::RecordFields::assign(*instance, 3, VnString("localhost"));
            vornfarm::RecordFields::assign(*instance, 4, VnStatus(VnStatus::Running));
            vornfarm::RecordFields::assign(*instance, 15, VnString("host.processors=1"));
            job->subjobs().append(instance);
            VnWork& done = *job->agenda().at(0);
            // Field 2 of the frame gets the same 0 as field 1 of the instance, which ties the two
            // together. Job 1 has two frames, but the duty's agenda carries just this one.
            vornfarm::RecordFields::assign(done, 2, int32_t(0));
            vornfarm::RecordFields::assign(done, 4, VnStatus(VnStatus::Complete));
        }
        VnDutyList duties;
        QVERIFY(vn_request_duties(duties));
        {
            // Cleared ahead of the comparisons, because a failing QCOMPARE returns from the
            // function at once and would leave the instance in the shared farm.
            QWriteLocker locker(&m_farm->model().lock());
            m_farm->model().job(1)->subjobs().clear();
        }
        QCOMPARE(duties.count(), 1);
        const VnDuty& duty = *duties.at(0);
        QCOMPARE(duty.job().id(), 1);
        QCOMPARE(text(duty.job().name()), QByteArray("alpha"));
        QCOMPARE(text(duty.job().reservations()), QByteArray("host.processors=1"));
        QCOMPARE(duty.job().agenda().count(), 1); // the frame the instance has done
        QCOMPARE(duty.subjob().processorCount(), 1);
        QCOMPARE(text(duty.host().name()), QByteArray("localhost"));
    }

    void isAdminUser()
    {
        QVERIFY(vn_is_admin_user(vn_user_name()));
        QVERIFY(!vn_is_admin_user("somebody"));
        // With the override set, the same name that was refused one line earlier is accepted.
        QVERIFY(m_farm->set("is_admin", "1"));
        QVERIFY(vn_is_admin_user("somebody"));
    }

    void accessList()
    {
        VnAccessList access;
        QVERIFY(vn_request_access_list(access));
        QMap<QByteArray, int> masks;
        for (const VnAccess* entry : access) {
            QCOMPARE(entry->valid(), 1);
            masks.insert(text(entry->name()), entry->access());
        }
        // value() gives 0 for a name that is not in the map, so a missing entry fails the
        // comparison too.
        QCOMPARE(masks.value(""), 0x81FFFF3);
        QCOMPARE(masks.value(me().toUtf8()), 0x7FFFFFFF);
    }

    // Each row picks one form of ping answer and the start of the description the client makes of
    // it. The old error form has no MAC address, and the last one yields only an upper bound for
    // the version.
    void pingSupervisor_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray mac = "02:00:7F:00:00:01";
        QTest::newRow("intro") << "intro"
                               << "127.0.0.1 " + mac + " 7.5-1 100 Linux vornfarm ";
        QTest::newRow("old error")
            << "olderror" << QByteArray("127.0.0.1 7.5-1 100 Linux vornfarm ");
        QTest::newRow("too old to say") << "none" << QByteArray("127.0.0.1 <3.0-8");
    }

    void pingSupervisor()
    {
        QFETCH(QString, content);
        QFETCH(QByteArray, expected);
        QVERIFY(m_farm->set("ping_content", content));
        // A call that returned true without writing a description would leave this text and fail
        // the prefix check.
        VnString described("unchanged");
        QVERIFY(vn_ping_supervisor(described));
        QVERIFY2(text(described).startsWith(expected), text(described).constData());
    }

    // A host of its own replaces the override for the ping only.
    void pingNamedSupervisor()
    {
        VnString described;
        QVERIFY(vn_ping_supervisor(described, "127.0.0.1"));
        QVERIFY(text(described).startsWith("127.0.0.1 "));
        VnString none("unchanged");
        // No supervisor answers at this address, so the ping fails and the caller's string keeps
        // its old text.
        QVERIFY(!vn_ping_supervisor(none, "127.0.0.9"));
        QCOMPARE(text(none), QByteArray("unchanged"));
    }

    void workerPingAndConfiguration()
    {
        VnString described;
        QVERIFY(vn_ping_worker("127.0.0.1", described));
        // The last number depends on the machine, so it is worked out at run time: with 8 threads
        // the text ends in "localhost 8". qMax keeps it at 1 or more.
        QCOMPARE(text(described), "127.0.0.1 02:00:7F:00:00:01 7.5-1 100 Linux localhost " +
                                      QByteArray::number(qMax(1, QThread::idealThreadCount())));
        VnConfig config;
        QVERIFY(vn_request_worker_config("127.0.0.1", config));
        QCOMPARE(option(config, "worker_logmode"), QByteArray("remote"));
        QCOMPARE(option(config, "worker_port"), QByteArray::number(m_farm->ports().worker));

        // no worker there
        VnConfig none;
        bool ok = true;
        const Output output = outputOf([&] { ok = vn_request_worker_config("127.0.0.9", none); });
        QVERIFY(!ok);
        // The failure shows up in two places: a short message among the errors and the detailed
        // reason, with the address, in the log.
        QCOMPARE(output.errors, QByteArray("ERROR: unable to contact worker.\n"));
        QCOMPARE(output.logErrors(),
                 QList<QByteArray>{"ERROR: unable to establish tcp connection with 127.0.0.9 - "
                                   "unable to connect to host."});
    }

    // Worker modes: an error answer, and a worker that is not there at all.
    void workerModes()
    {
        QVERIFY(m_farm->set("worker.localhost.mode", "tag4"));
        VnConfig config;
        VnString described("unchanged");
        QVERIFY(!vn_request_worker_config("127.0.0.1", config));
        QVERIFY(!vn_ping_worker("127.0.0.1", described));
        QVERIFY(m_farm->set("worker.localhost.mode", "refuse"));
        QVERIFY(!vn_ping_worker("127.0.0.1", described));
        QCOMPARE(text(described), QByteArray("unchanged"));
        // init() does not reset this mode, so it has to go back to normal here. The ping that
        // follows shows that the change takes effect on the running farm.
        QVERIFY(m_farm->set("worker.localhost.mode", "normal"));
        QVERIFY(vn_ping_worker("127.0.0.1", described));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for Q_OBJECT
// to link.
QTEST_MAIN(TestRequestQueries)
#include "tst_requestqueries.moc"
