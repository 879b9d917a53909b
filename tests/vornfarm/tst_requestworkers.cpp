// Bans, worker orders (lock, partial lock, reboot, shut-down) and password registration through
// the client library against the stand-in supervisor and its workers.
#include "ClientFixture.h"

#include "Model.h"
#include "StateFiles.h"
#include "WorkerActions.h"

#include "VnHost.h"
#include "VnHostname.h"
#include "VnOrder.h"
#include "VnQuery.h"
#include "VnStringList.h"

#include <QReadLocker>
#include <QWriteLocker>

using namespace farmtest;

namespace {

// One byte for each part of the address: 7F is 127, then 01, 00 and 05.
constexpr uint32_t kQuadWorker = 0x7F010005;  // 127.1.0.5
constexpr uint32_t kNamedWorker = 0x7F010006; // 127.1.0.6
// This worker's name is also its address, so the same constant serves as a filter value and as the
// target of workerAnswers(). The other worker has a name that differs from its address.
const char kQuadName[] = "127.1.0.5";
const char kNamedName[] = "render0006";

// Keeps the order of the reply, so comparisons with the result check the order as well as the
// names.
QList<QByteArray> hostNames(const VnHostnameList& hosts)
{
    QList<QByteArray> names;
    for (const VnHostname* host : hosts)
        names.append(text(host->host()));
    return names;
}

// Builds an order with a single filter that holds all the values, so two names pick two workers.
// An empty list still adds the filter, only without values, which shutdownAndEmptyOrders() relies
// on.
VnOrder orderFor(const char* filter, const QList<QByteArray>& values, const char* text = "")
{
    VnOrder order;
    order.setText(text);
    auto* byName = new VnFilter(filter);
    for (const QByteArray& value : values)
        byName->values().append(new VnField(VnString(value.constData())));
    order.filterList().append(byName);
    return order;
}

} // namespace

// Unlike the query tests, each test function and data row gets a farm of its own, because bans,
// locks and shut-downs change the workers for good.
class TestRequestWorkers : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    quint16 m_port = 0;

    // Asks the supervisor for the worker's current record and returns a copy, since the list goes
    // away with the function. A failed request, no match and several matches all give a default
    // VnHost, so callers cannot tell these apart. QVERIFY is no option here, as it returns without
    // a value.
    VnHost host(const char* name)
    {
        VnQuery query;
        query.filterList().append(new VnFilter("name", name));
        VnHostList hosts;
        if (!vn_request_hosts(query, hosts) || hosts.count() != 1)
            return VnHost();
        return *hosts.at(0);
    }

    // True only if the worker at this address answers a ping; the description is dropped.
    bool workerAnswers(const char* address)
    {
        VnString described;
        return vn_ping_worker(address, described);
    }

private slots:
    void init()
    {
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        {
            // The lock covers just the two additions and is released before workersChanged(). A
            // QReadWriteLock is not recursive by default, so any code that locked the model again
            // on this thread would hang.
            QWriteLocker locker(&m_farm->model().lock());
            // The 8 here and the 4 below are the core counts that lock() and partialLock() reckon
            // with.
            m_farm->model().workers().append(
                vornfarm::Worker(kQuadName, kQuadWorker, 8, 4096, false));
            m_farm->model().workers().append(
                vornfarm::Worker(kNamedName, kNamedWorker, 4, 2048, false));
        }
        m_farm->workersChanged();
        m_client.attach(*m_farm);
    }

    void cleanup()
    {
        m_client.detach();
        m_farm.reset();
    }

    void ban()
    {
        // Shows that the worker listened before the ban, so its silence afterwards is due to the
        // ban.
        QVERIFY(workerAnswers(kQuadName));
        VnStringList names;
        names.add(kQuadName);
        QVERIFY(vn_ban_hosts(names));
        const VnHost banned = host(kQuadName);
        QCOMPARE(banned.state().value(), int(VnState::Down));
        QCOMPARE(text(banned.reason()), QByteArray("Banned."));
        QVERIFY(!workerAnswers(kQuadName)); // down workers do not listen
        // a reboot does not bring a banned worker back
        VnOrder reboot = orderFor("name", {kQuadName});
        VnHostnameList hosts;
        QVERIFY(vn_reboot_workers(reboot, hosts));
        // reboot() shows a worker active again after six ticks. Ten are therefore enough to tell a
        // ban that holds from a reboot that is merely still going on.
        m_farm->tick(10);
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Down));
    }

    void banRefused()
    {
        // Replaces the current user's rights with a mask that does not allow bans. The call then
        // fails without an error text and the worker stays active.
        QVERIFY(m_farm->set("users." + me(), "0x81FFFF3"));
        VnStringList names;
        names.add(kQuadName);
        bool ok = true;
        const Output output = outputOf([&] { ok = vn_ban_hosts(names); });
        QVERIFY(!ok);
        QCOMPARE(output.errors, QByteArray());
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Active));
    }

    // Both reply versions have to lead to the same results.
    void lock_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("530") << "530";
        QTest::newRow("529") << "529";
    }

    void lock()
    {
        QFETCH(QString, version);
        QVERIFY(m_farm->set("reply_version", version));
        // Locks cores 0 and 1 and names core 2 as unlocked. Of 8 cores 6 remain, hence "0/6"
        // below; the comma in that prefix rules out longer numbers such as 60. The locks come back
        // word for word, including the item that ends in 0.
        const char* items = "host.processor_0=1,host.processor_1=1,host.processor_2=0";
        VnOrder order = orderFor("name", {kQuadName}, items);
        VnHostnameList hosts;
        QVERIFY(vn_lock_workers(order, hosts));
        QCOMPARE(hostNames(hosts), QList<QByteArray>{kQuadName});
        const VnHost locked = host(kQuadName);
        QVERIFY(text(locked.resources()).startsWith("host.processors=0/6,"));
        QCOMPARE(text(locked.locks()), QByteArray(items));

        // without the right to lock, nothing happens and no worker is reported
        QVERIFY(m_farm->set("users." + me(), "0x1"));
        VnOrder unlock = orderFor("name", {kQuadName}, "host.processor_0=0");
        VnHostnameList none;
        // The call returns true even though the right is missing. The refusal can be seen only in
        // the empty host list and the unchanged locks.
        QVERIFY(vn_lock_workers(unlock, none));
        QCOMPARE(none.count(), 0);
        QCOMPARE(text(host(kQuadName).locks()), QByteArray(items));
    }

    // The partial lock picks its worker by the form of the host text.
    void partialLock_data()
    {
        QTest::addColumn<QString>("hostText");
        QTest::addColumn<QString>("worker");
        QTest::newRow("mac address") << "02:00:7f:01:00:05" << kQuadName;
        QTest::newRow("dotted quad") << "127.1.0.5" << kQuadName;
        QTest::newRow("name") << kNamedName << kNamedName;
    }

    void partialLock()
    {
        QFETCH(QString, hostText);
        QFETCH(QString, worker);
        const QByteArray name = worker.toUtf8();
        const int cores = name == kQuadName ? 8 : 4;
        QString items;
        for (int core = 0; core < cores; ++core)
            items += QString("%1host.processor_%2=1").arg(core ? "," : "").arg(core);
        QVERIFY(vn_partially_lock_worker(VnString(items.toUtf8().constData()),
                                         VnString(hostText.toUtf8().constData())));
        // every core locked: the worker shows as locked
        QVERIFY(text(host(name.constData()).resources()).startsWith("host.processors=0/0,"));
        // The worker that was not named must have no locks, which shows that the host text picked
        // only one.
        const char* other = name == kQuadName ? kNamedName : kQuadName;
        QVERIFY(text(host(other).locks()).isEmpty());
    }

    // A rebooted worker fails its running instance, whose frame goes back to pending; it is down
    // for five ticks, registers for one and then works again.
    void reboot()
    {
        // value(0) yields 0 when the submission returned no id, where at(0) would be out of range;
        // the next line catches that.
        const int id = submit(m_port, {newJob("rendering", {"1"})}).value(0);
        QVERIFY(id > 0);
        {
            // The running instance is written straight into the model, so the test does not depend
            // on a worker having started one.
            QWriteLocker locker(&m_farm->model().lock());
            VnJob& job = *m_farm->model().job(id);
            auto* instance = new VnSubjob;
            vornfarm::RecordFields::assign(*instance, 3, VnString(kQuadName));
            vornfarm::RecordFields::assign(*instance, 4, VnStatus(VnStatus::Running));
            job.subjobs().append(instance);
            vornfarm::RecordFields::assign(*job.agenda().at(0), 2, int32_t(0));
            vornfarm::RecordFields::assign(*job.agenda().at(0), 4, VnStatus(VnStatus::Running));
        }
        VnOrder order = orderFor("name", {kQuadName});
        VnHostnameList hosts;
        QVERIFY(vn_reboot_workers(order, hosts));
        QCOMPARE(hostNames(hosts), QList<QByteArray>{kQuadName});
        {
            // No tick has passed yet, so the order itself must have failed the instance and
            // released the frame. The block ends the read lock before host() sends its next
            // request.
            QReadLocker locker(&m_farm->model().lock());
            const VnJob& job = *m_farm->model().job(id);
            QCOMPARE(job.subjobs().at(0)->status().value(), int(VnStatus::Failed));
            QCOMPARE(job.agenda().at(0)->status().value(), int(VnStatus::Pending));
            QCOMPARE(vornfarm::RecordFields::read(*job.agenda().at(0), 10).toNumber(), 1);
        }
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Down));
        QVERIFY(!workerAnswers(kQuadName));
        // The steps pin the moments of change: still down after four ticks, registering after the
        // fifth, active after the sixth.
        m_farm->tick(4);
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Down));
        m_farm->tick(1);
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Registering));
        m_farm->tick(1);
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Active));
        QVERIFY(workerAnswers(kQuadName));
    }

    void shutdownAndEmptyOrders()
    {
        // an order without filter values picks no worker, never all of them
        VnOrder nobody = orderFor("name", {});
        VnHostnameList none;
        // Picking nobody counts as success, so only the empty list and the worker's state show
        // that nothing was done.
        QVERIFY(vn_shutdown_workers(nobody, none));
        QCOMPARE(none.count(), 0);
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Active));

        QVERIFY(m_farm->set("reply_version", "529"));
        VnOrder order = orderFor("name", {kQuadName, kNamedName});
        VnHostnameList hosts;
        QVERIFY(vn_shutdown_workers(order, hosts));
        QCOMPARE(hostNames(hosts), (QList<QByteArray>{kQuadName, kNamedName}));
        // Far more than the six ticks a reboot takes, so a worker that was only restarting would
        // be active again by now.
        m_farm->tick(20);
        QCOMPARE(host(kQuadName).state().value(), int(VnState::Down));
        QCOMPARE(host(kNamedName).state().value(), int(VnState::Down));
    }

    // The supervisor compares what it would encrypt itself; the secret is written nowhere.
    void password_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << ""
                               << "studio"
                               << "Corr3ct horse" << true;
        QTest::newRow("named user") << me() << "studio"
                                    << "Corr3ct horse" << true;
        // Differs from the accepted secret only in the case of its first letter, so the comparison
        // has to be case-sensitive.
        QTest::newRow("wrong") << ""
                               << "studio"
                               << "corr3ct horse" << false;
        QTest::newRow("empty") << ""
                               << "studio"
                               << "" << false;
        QTest::newRow("other domain") << ""
                                      << "elsewhere"
                                      << "Corr3ct horse" << false;
        QTest::newRow("unknown user") << "nobody"
                                      << "studio"
                                      << "Corr3ct horse" << false;
    }

    void password()
    {
        QFETCH(QString, user);
        QFETCH(QString, domain);
        QFETCH(QString, secret);
        QFETCH(bool, accepted);
        // The one password the supervisor knows: for the current user in the domain studio. Rows
        // with another user, domain or secret must be refused.
        QVERIFY(m_farm->set("password." + me() + ":studio", "Corr3ct horse"));
        // Both results start at values no row expects, so a call that did not run cannot pass for
        // a correct one.
        bool ok = !accepted;
        VnPasswordOutcome outcome = VnPasswordOutcome::NotReached;
        const Output output = outputOf([&] {
            ok = vn_set_windows_password(VnString(user.toUtf8().constData()),
                                         VnString(domain.toUtf8().constData()),
                                         VnString(secret.toUtf8().constData()));
            // The same data goes through both functions. The first reports only success or
            // failure, while this one also tells a refusal from a missing answer.
            outcome = vn_register_windows_password(VnString(user.toUtf8().constData()),
                                                   VnString(domain.toUtf8().constData()),
                                                   VnString(secret.toUtf8().constData()));
        });
        QCOMPARE(ok, accepted);
        // A refusal is told apart from a request that never got an answer.
        QVERIFY(outcome ==
                (accepted ? VnPasswordOutcome::Accepted : VnPasswordOutcome::Refused));
        QCOMPARE(output.errors, QByteArray());
        // The word occurs in the right secret and in the misspelt one, so one search covers both.
        QVERIFY(!output.log.contains("horse"));
        QFile supelog(vornfarm::StateFiles::supervisorLogFile(m_farm->stateDir()));
        // A log file that cannot be opened, for instance because none was written, passes; one
        // that can be read must not contain the word.
        QVERIFY(!supelog.open(QIODevice::ReadOnly) || !supelog.readAll().contains("horse"));
    }

    void lockedCount()
    {
        using vornfarm::WorkerActions;
        QCOMPARE(WorkerActions::lockedCount("host.processor_0=1,host.processor_1=0", 4), 1);
        // With a single core, processor_1 is out of range and is not counted, so the result is 1
        // and not 2.
        QCOMPARE(WorkerActions::lockedCount("host.processor_0=1,host.processor_1=1", 1), 1);
        QCOMPARE(WorkerActions::lockedCount("", 4), 0);
        // Items with other keys are skipped, and index 3 is the last one that counts for four
        // cores.
        QCOMPARE(WorkerActions::lockedCount("other=1,host.processor_3=1", 4), 1);
    }
};

QTEST_MAIN(TestRequestWorkers)
#include "tst_requestworkers.moc"
