/*
 * Drives a running farm through its control request and checks both what the answer says and what
 * the farm then does. A map of changes goes out over loopback through ControlClient. The answer is
 * either the farm's current settings or, after a refusal, a single error entry. The tests compare
 * it with the farm object in the same process, reading the model under its lock. Ticks run only on
 * request unless a test sets an interval, so tick counts can be compared exactly.
 */
#include "ControlClient.h"
#include "FarmFixture.h"
#include "ReplyTags.h"

#include "VnEncryption.h"
#include "VnStringHash.h"

#include <QElapsedTimer>
#include <QReadLocker>
#include <QThread>
#include <QtTest>

using namespace farmtest;
using vornfarm::ControlClient;
using vornfarm::Farm;

// Each test gets its own farm from init() and loses it in cleanup(), so switches set by one test
// cannot reach the next.
class TestControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<Farm> m_farm;
    // Read back from the farm after it starts, because the options ask for port 0 and the real
    // number is only known then.
    quint16 m_port = 0;

    // Blocks until the farm has answered. An empty map changes nothing and simply fetches the
    // listing; a failed send only warns, so the caller's comparisons have to catch it.
    QMap<QString, QString> control(const QMap<QString, QString>& changes)
    {
        QMap<QString, QString> values;
        QString error;
        if (!ControlClient::send("127.0.0.1", m_port, changes, &values, &error))
            qWarning("control failed: %s", qPrintable(error));
        return values;
    }

    qint64 ticks()
    {
        // The farm can be ticking while the test reads, so the counter is taken under the model's
        // read lock.
        QReadLocker locker(&m_farm->model().lock());
        return m_farm->model().ticks();
    }

private slots:
    void init()
    {
        vornfarm::Options options = testOptions();
        options.sets = QStringList{"reply_version=529", "users.bob=0x10"};
        m_farm = startFarm(options);
        // startFarm() only warns when the start fails and returns the farm anyway, so this check
        // stops the test before it uses a port nobody listens on.
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
    }

    void cleanup() { m_farm.reset(); }

    void setsAndLists()
    {
        QMap<QString, QString> values = control({});
        QCOMPARE(values.value("reply_version"), QString("529")); // from the command line
        QCOMPARE(values.value("users.bob"), QString("0x00000010"));
        QCOMPARE(values.value("worker.localhost.state"), QString("active"));

        // An empty value takes a switch back. The 529 given at the start disappears from the
        // listing and replyVersion() returns 530. The mask "7" is read as decimal and listed as
        // eight hex digits.
        values = control({{"delay_ms.*", "5"}, {"reply_version", ""}, {"users.carol", "7"}});
        QCOMPARE(values.value("delay_ms.*"), QString("5"));
        QVERIFY(!values.contains("reply_version"));
        QCOMPARE(values.value("users.carol"), QString("0x00000007"));
        // Tag 117 has no delay of its own, so the "*" entry applies to it.
        QCOMPARE(m_farm->switches().delayMs(117), 5);
        QCOMPARE(m_farm->switches().replyVersion(), 530);
    }

    void refusedChangesLeaveNoTrace_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("unknown key") << "colour"
                                     << "blue";
        QTest::newRow("bad version") << "reply_version"
                                     << "600";
        // "close" is accepted for a single tag elsewhere in these tests; it is the "*" that is
        // refused here, although delay_ms and reply_tag both take it.
        QTest::newRow("fault for every tag") << "fault.*"
                                             << "close";
        QTest::newRow("unknown fault") << "fault.117"
                                       << "explode";
        QTest::newRow("unknown worker state") << "worker.localhost.state"
                                              << "sleepy";
        QTest::newRow("no such worker") << "worker.render99.state"
                                        << "down";
        QTest::newRow("bad mask") << "users.bob"
                                  << "lots";
        QTest::newRow("redirect off the machine") << "redirect_host"
                                                  << "10.0.0.1";
        QTest::newRow("redirect to an unknown name") << "redirect_host"
                                                     << "render07";
        QTest::newRow("tick zero") << "tick"
                                   << "0";
    }

    // Tries each bad pair by three routes: problem(), which only judges it, set(), and the wire.
    // The full listings before and after must then be equal, which works because no timed tick
    // runs in between.
    void refusedChangesLeaveNoTrace()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QMap<QString, QString> before = control({});
        QVERIFY(!m_farm->problem(key, value).isEmpty());
        QVERIFY(!m_farm->set(key, value));
        // Over the wire the answer says why, and a good change sent beside it is not made
        // either.
        const QMap<QString, QString> refused = control({{key, value}, {"delay_ms.*", "7"}});
        // A refusal carries the error alone, without the usual listing.
        QCOMPARE(refused.keys(), QStringList{"error"});
        QVERIFY2(refused.value("error").contains(key), qPrintable(refused.value("error")));
        QCOMPARE(control({}), before);
    }

    // The key holds user and domain as "alice:LAB". Since the listing cannot show whether the
    // password arrived, the model is asked directly, with the text encrypted first. The second,
    // wrong password shows that the match does not simply accept everything.
    void passwordsAreNeverListed()
    {
        const QMap<QString, QString> values = control({{"password.alice:LAB", "hunter2"}});
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            QVERIFY(!it.key().startsWith("password"));
            QVERIFY(!it.value().contains("hunter2"));
        }
        QReadLocker locker(&m_farm->model().lock());
        QVERIFY(m_farm->model().passwordMatches(
            "alice", "LAB",
            QByteArray(encryptText(VnEncryptionKey::current(), "hunter2").constData())));
        QVERIFY(!m_farm->model().passwordMatches(
            "alice", "LAB",
            QByteArray(encryptText(VnEncryptionKey::current(), "hunter3").constData())));
    }

    void controlIgnoresTheWireSwitches()
    {
        // Every other request is spoiled, yet the control request still gets through and can
        // take the switches back.
        QVERIFY(m_farm->set("reply_tag.*", "5"));
        QVERIFY(m_farm->set("fault.9000", "close"));
        QVERIFY(m_farm->set("delay_ms.*", "100000"));
        QVERIFY(m_farm->set("max_connections", "1"));
        // max_connections is not among the changes taken back, so the listing must still show 1.
        QCOMPARE(control({{"reply_tag.*", ""}, {"delay_ms.*", ""}}).value("max_connections"),
                 QString("1"));
        // An ordinary request proves the two switches are really gone: a leftover reply_tag would
        // answer 5, and a delay of 100000 ms would outlast the client's 10000 ms timeout.
        const ClientResult result = clientRequest(m_port, 12345);
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPeerError));
    }

    // The control tag is sent with no content at all; the farm must answer with an error message
    // instead of dropping the connection.
    void controlWithoutSwitchHashIsInvalid()
    {
        const ClientResult result = clientRequest(m_port, vornfarm::ReplyTags::kControl);
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPeerError));
    }

    // "tick" is an action and not a stored setting: its answer gives the number of ticks run. The
    // total grows by 3 over the wire, by 2 through tick() and by 1 through set(), giving 3, 5 and
    // 6.
    void tickAction()
    {
        QCOMPARE(ticks(), qint64(0));
        const QMap<QString, QString> answer = control({{"tick", "3"}});
        QCOMPARE(answer.value("tick"), QString("3"));
        QCOMPARE(answer.value("clock").toInt(), m_farm->clock());
        QCOMPARE(ticks(), qint64(3));
        m_farm->tick(2);
        QCOMPARE(ticks(), qint64(5));
        QVERIFY(m_farm->set("tick", "1"));
        QCOMPARE(ticks(), qint64(6));
    }

    void hugeTickCountIsCutShortAndSaysSo()
    {
        // The ticks run in slices: other requests are answered while they run, and a huge
        // count stops at the cap or the time budget, whichever comes first.
        QElapsedTimer elapsed;
        elapsed.start();
        QMap<QString, QString> answer;
        // control() blocks until the ticks are done, so it runs on a second thread while this one
        // keeps pinging. The answer is written there and may only be read after wait().
        QThread* asker = QThread::create([&] { answer = control({{"tick", "100000000"}}); });
        asker->start();
        qint64 slowestPing = 0;
        int pings = 0;
        while (!asker->isFinished()) {
            QElapsedTimer ping;
            ping.start();
            const ClientResult result = clientRequest(m_port, 400);
            QVERIFY(result.reply);
            QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
            slowestPing = qMax(slowestPing, ping.elapsed());
            ++pings;
        }
        QVERIFY(asker->wait(30000));
        delete asker;
        // The answer reports the ticks that ran, not the 100000000 asked for. A missing entry
        // converts to 0, so the next check also catches an error answer.
        const int ran = answer.value("tick").toInt();
        QVERIFY(ran >= 1);
        QVERIFY(ran <= Farm::kMaxTicksPerRequest);
        QCOMPARE(ticks(), qint64(ran));
        QVERIFY2(elapsed.elapsed() < Farm::kTickBudgetMs + 5000,
                 qPrintable(QString::number(elapsed.elapsed())));
        // One ping can wait for the slice in progress, so its time shows whether the slices stay
        // short.
        QVERIFY2(slowestPing < 2000,
                 qPrintable(QString("%1 pings, slowest %2 ms").arg(pings).arg(slowestPing)));
    }

    void timedTicks()
    {
        vornfarm::Options options = testOptions();
        options.tickMs = 5;
        // The new farm starts before the assignment destroys the one from init(), so both briefly
        // run side by side; free ports keep them from colliding. m_port still belongs to the old
        // farm, but ticks() reads the model directly and does not need it.
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        QTRY_VERIFY(ticks() >= 3);
    }
};

QTEST_GUILESS_MAIN(TestControl)
#include "tst_control.moc"
