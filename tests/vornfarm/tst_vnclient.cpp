// Supervisor selection of the client library against stand-in supervisors on loopback.
#include "FarmFixture.h"

#include "../vnapi/StdoutCapture.h"

#include "VnClient.h"
#include "VnConnection.h"
#include "VnLimits.h"
#include "VnMessage.h"
#include "VnUser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

namespace {

// Waits the client asked for, in seconds. init() empties the list, so a test sees its own entries
// only.
QList<int> g_sleeps;

// Stands in for the client's sleep: the wait is noted and returns at once, so tests can check its
// length without spending it.
void recordSleep(int seconds)
{
    g_sleeps << seconds;
}

// Moves access and modification time into the past, so 100 makes the file look 100 seconds old. A
// failed check leaves just this helper; the caller runs on, though the test counts as failed.
void setAge(const QString& path, int seconds)
{
    const time_t when = time(nullptr) - seconds;
    utimbuf times{when, when};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

} // namespace

class TestVnClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VnClient::setSleepFunction(recordSleep);
        // These variables are a second source for the same settings as vn.conf, so values from the
        // caller's shell could change which supervisor is chosen.
        qunsetenv("VN_SUPERVISOR");
        qunsetenv("VN_DOMAIN");
        QVERIFY(m_configDir.isValid() && m_runtimeDir.isValid());
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_configDir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        // A second supervisor on another loopback address shares the first one's port, as
        // redirects and lists go to the configured port.
        m_first = farmtest::startFarm();
        QVERIFY(m_first->isRunning());
        // The first farm must be running before the second is set up, since its port is known only
        // then and the second has to bind the same one.
        m_port = m_first->ports().supervisor;
        vornfarm::Options second = farmtest::testOptions();
        second.bind = QStringLiteral("127.0.0.2");
        second.port = m_port;
        m_second = farmtest::startFarm(second);
        QVERIFY2(m_second->isRunning(), qPrintable(m_second->errorString()));
        // discovery datagrams go to loopback, never to the broadcast address
        VnConnection::setBroadcastTargetForTests(VnAddress(VnString("127.0.0.1")));
    }

    // The broadcast target and the sleep function are set on the library, not on one client, so
    // they are put back at the end.
    void cleanupTestCase()
    {
        VnConnection::setBroadcastTargetForTests(VnAddress());
        VnClient::setSleepFunction(nullptr);
    }

    void init()
    {
        g_sleeps.clear();
        for (vornfarm::Farm* farm : {m_first.get(), m_second.get()}) {
            // The wildcard and the entry for tag 400 are separate settings, and clearing one
            // leaves the other in force.
            farm->set("reply_tag.*", "");
            farm->set("reply_tag.400", "");
        }
        // A cache file left by an earlier test could name a supervisor and keep the client from
        // reaching discovery.
        QFile::remove(VnClient::cacheFilePath().constData());
    }

    void fixedHostOnly()
    {
        writeConfig("vn_supervisor = 127.0.0.1\nvn_domain = vornfarm\n");
        VnClient client;
        client.setHost("127.0.0.2");
        VnMessage ping(400);
        VnMessage reply;
        QVERIFY(client.send(ping, reply));
        QCOMPARE(reply.tag(), 1);
        QCOMPARE(QByteArray(reply.peerAddress().toString().constData()), QByteArray("127.0.0.2"));

        // an unreachable fixed host fails: the live list, the cache and discovery are not tried
        VnClient unreachable;
        unreachable.setHost("127.0.0.9");
        unreachable.setTimeout(2000);
        VnMessage again(400);
        VnMessage none;
        StdoutCapture log;
        QVERIFY(!unreachable.send(again, none));
        QVERIFY(log.finish().contains("ERROR: unable to establish tcp connection with 127.0.0.9 - "
                                      "unable to connect to host."));
        QVERIFY(!QFile::exists(VnClient::cacheFilePath().constData()));
    }

    // From a random start, each configured supervisor is tried once, wrapping after the last.
    void listFromRandomStart()
    {
        writeConfig("vn_supervisor = \"127.0.0.9, 127.0.0.1, 127.0.0.2\"\n");
        const QStringList hosts{"127.0.0.9", "127.0.0.1", "127.0.0.2"};
        QSet<QString> answered;
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::srand(seed);
            // Works out the client's draw in advance. The product maps 0 to 32767 evenly onto
            // three indexes: 10922 * 3 / 32768 is 0, 10923 gives 1 and 21846 gives 2. The formula
            // has to match the client's own.
            const int start = (std::rand() % 32768) * 3 / 32768;
            // Seeding again makes the client draw the number just computed, so nothing between
            // here and send() may call rand().
            std::srand(seed);
            VnClient client;
            client.setTimeout(2000);
            VnMessage ping(400);
            VnMessage reply;
            QVERIFY(client.send(ping, reply));
            // the dead first choice passes to the next entry in list order
            const QString expected = hosts[start == 0 ? 1 : start];
            QCOMPARE(QString(reply.peerAddress().toString().constData()), expected);
            answered << expected;
        }
        // Both live supervisors must have come up over the 12 seeds. Otherwise a client that
        // always picks the same one could pass unnoticed.
        QCOMPARE(answered.size(), 2);
    }

    void redirectFollowedOnce()
    {
        writeConfig("vn_supervisor = 127.0.0.1\n");
        m_first->set("redirect_host", "127.0.0.2");
        m_first->set("reply_tag.400", "7");
        VnClient client;
        VnMessage ping(400);
        VnMessage reply;
        QVERIFY(client.send(ping, reply));
        QCOMPARE(reply.tag(), 1);
        QCOMPARE(QByteArray(reply.peerAddress().toString().constData()), QByteArray("127.0.0.2"));
        // The caller must get the second supervisor's answer and not the redirect record, which
        // has class id 63.
        QVERIFY(!reply.content() || reply.content()->classId() != 63);

        // the second supervisor redirects too: no second redirect is followed
        m_second->set("redirect_host", "127.0.0.1");
        m_second->set("reply_tag.400", "7");
        VnMessage twice(400);
        VnMessage last;
        QVERIFY(client.send(twice, last));
        QCOMPARE(last.tag(), 7);
        QCOMPARE(QByteArray(last.peerAddress().toString().constData()), QByteArray("127.0.0.2"));

        // a fixed host's redirect is not followed at all
        VnClient fixed;
        fixed.setHost("127.0.0.1");
        VnMessage direct(400);
        VnMessage redirected;
        QVERIFY(fixed.send(direct, redirected));
        QCOMPARE(redirected.tag(), 7);
        QCOMPARE(QByteArray(redirected.peerAddress().toString().constData()),
                 QByteArray("127.0.0.1"));
    }

    // With no list, a fresh cache file names the supervisor; a stale one gives way to discovery.
    void cacheAndDiscovery_data()
    {
        QTest::addColumn<int>("cacheAge");
        QTest::addColumn<bool>("configNewer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fresh cache") << 100 << false << "127.0.0.2";
        QTest::newRow("cache 700 s old") << 700 << false << "127.0.0.1";
        QTest::newRow("cache older than vn.conf") << 100 << true << "127.0.0.1";
        QTest::newRow("no cache") << -1 << false << "127.0.0.1";
    }

    void cacheAndDiscovery()
    {
        QFETCH(int, cacheAge);
        QFETCH(bool, configNewer);
        QFETCH(QString, expected);
        writeConfig("vn_domain = vornfarm\n");
        const QString cache = VnClient::cacheFilePath().constData();
        QVERIFY(!cache.isEmpty());
        if (cacheAge >= 0) {
            QFile file(cache);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("127.0.0.2");
            file.close();
            setAge(cache, cacheAge);
            // Keeps the two reasons for rejecting a cache apart. At age 700 vn.conf is made 750
            // seconds old, so only the cache's age counts against it. With configNewer the cache
            // is 100 and vn.conf 50 seconds old, so a cache young enough by age is rejected for
            // being older than the configuration.
            setAge(m_configDir.filePath("vn.conf"), configNewer ? cacheAge - 50 : cacheAge + 50);
        }
        VnClient client;
        client.setTimeout(3000);
        VnMessage ping(400);
        VnMessage reply;
        QVERIFY(client.send(ping, reply));
        QCOMPARE(QString(reply.peerAddress().toString().constData()), expected);
        // discovery (the farm on 127.0.0.1 answers the datagram) writes its answer to the cache
        QFile written(cache);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // With a fresh cache this checks that the file still holds the address put there. In the
        // other rows the client must have written the discovered one.
        QCOMPARE(QString(written.readAll()), expected);
        if (expected == "127.0.0.1") // written by the client: private to the user
            QCOMPARE(int(QFileInfo(cache).permissions() & (QFile::ReadOther | QFile::ReadGroup)), 0);
    }

    void discoveryOfAnotherDomainFails()
    {
        // The datagram reaches the farm on loopback, but the domain asked for is not its own, so
        // no usable answer comes and the waits run out.
        writeConfig("vn_domain = otherfarm\nclient_timeout = 600\n");
        VnClient client;
        client.setTimeout(600); // six waits of 100 ms
        VnMessage ping(400);
        VnMessage reply;
        StdoutCapture log;
        QVERIFY(!client.send(ping, reply));
        QVERIFY(log.finish().contains("ERROR: select read timeout."));
        // A failed discovery must leave no cache file behind, or later requests would start from a
        // useless entry.
        QVERIFY(!QFile::exists(VnClient::cacheFilePath().constData()));
    }

    void discoveryEndsAtTheExchangeDeadline()
    {
        // A long time-out gives each of the six discovery waits 10 s; the whole request must
        // still end at the exchange deadline, refusals' waits included.
        writeConfig("vn_supervisor = 127.0.0.3\nvn_domain = otherfarm\n");
        vn_set_exchange_deadline(800);
        VnClient client;
        client.setTimeout(60000);
        VnMessage ping(400);
        VnMessage reply;
        StdoutCapture log;
        QElapsedTimer clock;
        clock.start();
        const bool sent = client.send(ping, reply);
        const qint64 elapsed = clock.elapsed();
        // The deadline is global, and a failing check returns from the test at once. It is
        // therefore cleared, and the capture ended, before anything is verified.
        vn_set_exchange_deadline(0);
        log.finish();
        QVERIFY(!sent);
        // The bound leaves ample room above the 800 ms deadline but lies below a single 10 s wait,
        // so sitting out even one of them fails the test.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }

    // An empty line means that no particular log text is required for that row.
    void unusableAndFullPeersWait_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("unusable") << "0" << QByteArray();
        QTest::newRow("connection limit")
            << "5" << QByteArray("ERROR: max connections reached for 127.0.0.1 - connection rejected.");
    }

    void unusableAndFullPeersWait()
    {
        QFETCH(QString, tag);
        QFETCH(QByteArray, line);
        writeConfig("vn_supervisor = 127.0.0.1\n");
        m_first->set("reply_tag.400", tag);
        VnClient client;
        VnMessage ping(400);
        VnMessage reply;
        StdoutCapture log;
        QVERIFY(!client.send(ping, reply));
        const QByteArray written = log.finish();
        // Even with a single supervisor in the list the client waits once before giving up,
        // between 1 and 10 seconds. The size is checked first because first() needs a non-empty
        // list.
        QCOMPARE(g_sleeps.size(), 1);
        QVERIFY(g_sleeps.first() >= 1 && g_sleeps.first() <= 10);
        if (!line.isEmpty())
            QVERIFY(written.contains(line));
    }

    void nothingConfigured()
    {
        writeConfig("");
        VnClient client;
        VnMessage ping(400);
        VnMessage reply;
        // Descriptor 2 is standard error, where this warning goes. The other tests capture
        // standard output.
        StdoutCapture errors(2);
        QVERIFY(!client.send(ping, reply));
        // The whole output is compared, so the double blank before "environment" is part of the
        // expected text.
        QCOMPARE(errors.finish(),
                 QByteArray("WARNING: vn_supervisor/vn_domain undefined in vn.conf or "
                            "VN_SUPERVISOR/VN_DOMAIN undefined in  environment.\n"));
    }

    // Every exchange carries the sender's identity.
    void senderIsStamped()
    {
        writeConfig("vn_supervisor = 127.0.0.1\nvn_domain = vornfarm\nvn_region = east\n");
        VnClient client;
        VnMessage request(400);
        VnMessage reply;
        QVERIFY(client.send(request, reply));
        // The checks look at the request, not the reply: send() fills the identity into the
        // caller's own message. Domain and region come from vn.conf, user and hardware address
        // from the library's own lookups.
        QVERIFY(request.user() == vn_user_name());
        QVERIFY(request.vornDomain() == VnString("vornfarm"));
        QVERIFY(request.vornRegion() == VnString("east"));
        QVERIFY(request.macAddress().value() == VnConnection::localMacAddress().value());
    }

private:
    // Replaces vn.conf completely and puts the shared port in front, so every address a test names
    // is contacted on the port the farms use. The file is closed on return, before a client can
    // read it.
    void writeConfig(const QByteArray& text)
    {
        QFile file(m_configDir.filePath("vn.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("supervisor_port = " + QByteArray::number(m_port) + "\n" + text);
    }

    QTemporaryDir m_configDir;
    QTemporaryDir m_runtimeDir;
    std::unique_ptr<vornfarm::Farm> m_first;
    std::unique_ptr<vornfarm::Farm> m_second;
    // The port of both supervisors, which differ only in their address.
    int m_port = 0;
};

QTEST_MAIN(TestVnClient)
#include "tst_vnclient.moc"
