// A redirect names the next supervisor; the client follows only a host name or a dotted quad,
// so a hostile or broken supervisor cannot send it anywhere with a text of its choosing.
#include "FarmFixture.h"

#include "../vnapi/StdoutCapture.h"

#include "VnClient.h"
#include "VnMessage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void noSleep(int) {}

} // namespace

class TestRedirectNames : public QObject
{
    Q_OBJECT

    QTemporaryDir m_configDir;
    QTemporaryDir m_runtimeDir;
    std::unique_ptr<vornfarm::Farm> m_farm;

private slots:
    void initTestCase()
    {
        VnClient::setSleepFunction(noSleep);
        qunsetenv("VN_SUPERVISOR");
        qunsetenv("VN_DOMAIN");
        QVERIFY(m_configDir.isValid() && m_runtimeDir.isValid());
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_configDir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        m_farm = farmtest::startFarm();
        QVERIFY(m_farm->isRunning());
        QFile conf(m_configDir.filePath("vn.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("supervisor_port = " + QByteArray::number(m_farm->ports().supervisor) +
                   "\nvn_supervisor = 127.0.0.1\n");
    }

    void cleanupTestCase() { VnClient::setSleepFunction(nullptr); }

    void unusableNamesAreNotFollowed_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("blank inside") << QByteArray("render 07");
        QTest::newRow("shell text") << QByteArray("127.0.0.1;reboot");
        QTest::newRow("empty label") << QByteArray("render..lab");
        QTest::newRow("leading dot") << QByteArray(".render07");
        QTest::newRow("leading hyphen") << QByteArray("-render07");
        QTest::newRow("hyphen ends a label") << QByteArray("render-.lab");
        QTest::newRow("underscore") << QByteArray("render_07");
        QTest::newRow("port appended") << QByteArray("127.0.0.1:50001");
        QTest::newRow("longer than a name") << QByteArray(254, 'a');
    }

    void unusableNamesAreNotFollowed()
    {
        QFETCH(QByteArray, host);
        // Set past the farm's own check, which only lets loopback names through.
        QVERIFY(m_farm->switches().set("redirect_host", QString::fromLatin1(host)));
        QVERIFY(m_farm->set("reply_tag.400", "7"));
        VnClient client;
        client.setTimeout(2000);
        VnMessage ping(400);
        VnMessage reply;
        StdoutCapture log;
        client.send(ping, reply);
        const QByteArray text = log.finish();
        QVERIFY2(text.contains("ERROR: ignoring a redirect to an unusable host name."),
                 text.constData());
        QVERIFY(!text.contains("INFO: redirected to"));
        QVERIFY(reply.tag() != 1); // no answer came from anywhere else
    }

    // A dotted quad is followed (a name would ask the resolver, which no test may do).
    void dottedQuadIsFollowed()
    {
        QVERIFY(m_farm->set("redirect_host", "127.0.0.1"));
        QVERIFY(m_farm->set("reply_tag.400", "7"));
        VnClient client;
        VnMessage ping(400);
        VnMessage reply;
        StdoutCapture log;
        client.send(ping, reply);
        QVERIFY(log.finish().contains("INFO: redirected to 127.0.0.1"));
    }
};

QTEST_GUILESS_MAIN(TestRedirectNames)
#include "tst_redirectnames.moc"
