// The executable as other processes meet it: options, ports file, ready line, ctl, signals.
#include "FarmFixture.h"
#include "IntroText.h"
#include "NetworkPolicy.h"
#include "ReplyTags.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace farmtest;

namespace {

QString farmBinary()
{
    return qEnvironmentVariable("VORNFARM_BIN");
}

QStringList freePortArguments()
{
    return {"--port",          "0", "--worker-port", "0", "--proxy-port", "0",
            "--recovery-port", "0", "--tick-ms",     "0"};
}

} // namespace

class TestFarmProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const char* name) const { return m_dir.filePath(name); }

    int runToEnd(const QStringList& arguments, QByteArray* errors = nullptr,
                 QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(farmBinary(), arguments);
        if (!process.waitForFinished(30000))
            return -1;
        if (errors)
            *errors = process.readAllStandardError();
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(farmBinary()).isExecutable(), "VORNFARM_BIN names no executable");
        QVERIFY(m_dir.isValid());
    }

    void startsAnswersAndStops()
    {
        const QString state = path("state");
        QProcess farm;
        farm.start(farmBinary(), freePortArguments() +
                                     QStringList{"--state-dir", state, "--ports-file",
                                                 path("ports.json"), "--pid-file", path("farm.pid"),
                                                 "--empty", "--set", "reply_version=529"});
        QVERIFY(farm.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("ports.json")), 20000);

        QFile portsFile(path("ports.json"));
        QVERIFY(portsFile.open(QIODevice::ReadOnly));
        const QJsonObject ports = QJsonDocument::fromJson(portsFile.readAll()).object();
        QCOMPARE(ports.value("pid").toInt(), int(farm.processId()));
        QCOMPARE(ports.value("state_dir").toString(), state);
        const int supervisor = ports.value("supervisor").toInt();
        const int worker = ports.value("worker").toInt();
        QVERIFY(supervisor > 0 && worker > 0);
        QCOMPARE(ports.value("discovery").toInt(), supervisor);

        QTRY_VERIFY(farm.canReadLine());
        QCOMPARE(QString::fromUtf8(farm.readLine()).trimmed(),
                 QString("vornfarm ready supervisor=127.0.0.1:%1 worker=127.0.0.1:%2 "
                         "proxy=off recovery=off")
                     .arg(supervisor)
                     .arg(worker));

        QFile conf(state + "/vn.conf");
        QVERIFY(conf.open(QIODevice::ReadOnly));
        const QString confText = QString::fromUtf8(conf.readAll());
        QVERIFY(confText.contains("supervisor_host = 127.0.0.1\n"));
        QVERIFY(confText.contains(QString("supervisor_port = %1\n").arg(supervisor)));
        QVERIFY(confText.contains(QString("worker_port = %1\n").arg(worker)));
        QVERIFY(confText.contains("vn_domain = vornfarm\n"));
        QVERIFY(confText.contains("supervisor_logfile = " + state + "/logs/supelog\n"));
        QVERIFY(!confText.contains("client_logpath"));
        QVERIFY(QFileInfo(state + "/logs").isDir());

        const ClientResult ping = clientRequest(quint16(supervisor), 400);
        QVERIFY(ping.reply);
        QCOMPARE(ping.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        QCOMPARE(ping.reply->version(), 529);

        // switches at run time through the ctl command
        QByteArray output;
        QCOMPARE(runToEnd({"ctl", "--port", QString::number(supervisor),
                           "reply_version=", "reply_tag.400=3"},
                          nullptr, &output),
                 0);
        QVERIFY(output.contains("reply_tag.400=3\n"));
        QVERIFY(!output.contains("reply_version"));
        const ClientResult refused = clientRequest(quint16(supervisor), 400);
        QCOMPARE(refused.reply->tag(), int(vornfarm::ReplyTags::kRefused));
        QCOMPARE(refused.reply->version(), 530);

        QVERIFY(QFile::exists(path("farm.pid")));
        ::kill(pid_t(farm.processId()), SIGTERM);
        QVERIFY(farm.waitForFinished(20000));
        QCOMPARE(farm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(farm.exitCode(), 0);
        QVERIFY(!QFile::exists(path("farm.pid")));
        QVERIFY(QFileInfo(state).isDir()); // a named state folder stays
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--colour", "blue"};
        QTest::newRow("port out of range") << QStringList{"--port", "70000"};
        QTest::newRow("no value") << QStringList{"--port"};
        QTest::newRow("bad role") << QStringList{"--role", "manager"};
        QTest::newRow("bad switch") << QStringList{"--set", "fault.117=explode"};
        QTest::newRow("jobs without workers") << QStringList{"--jobs", "10"};
        QTest::newRow("bad frame size") << QStringList{"--frame-size", "480by270"};
        QTest::newRow("name as bind address") << QStringList{"--bind", "localhost"};
        QTest::newRow("ctl without port") << QStringList{"ctl", "tick=1"};
    }

    void badOptions()
    {
        QFETCH(QStringList, arguments);
        QByteArray errors;
        QCOMPARE(runToEnd(freePortArguments() + arguments, &errors), 2);
        QVERIFY(errors.startsWith("vornfarm: "));
    }

    void refusesAddressesOffTheMachine()
    {
        if (vornfarm::NetworkPolicy::onlyLoopbackInterfaces())
            QSKIP("only loopback interfaces here: every address stays on the machine");
        QByteArray errors;
        QCOMPARE(runToEnd(freePortArguments() + QStringList{"--bind", "192.0.2.1"}, &errors), 2);
        QVERIFY(errors.contains("192.0.2.1"));
    }

    void busyPortExitsThree()
    {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        QByteArray errors;
        const QString port = QString::number(occupant.serverPort());
        QCOMPARE(runToEnd({"--port", port, "--worker-port", "0", "--tick-ms", "0"}, &errors), 3);
        QVERIFY(errors.contains("127.0.0.1:" + port.toUtf8()));
    }

    void writesTheSandboxHostsFile()
    {
        QCOMPARE(runToEnd({"--write-hosts", path("hosts")}), 0);
        QFile hosts(path("hosts"));
        QVERIFY(hosts.open(QIODevice::ReadOnly));
        const vornfarm::HostsFile parsed = vornfarm::HostsFile::parse(hosts.readAll());
        uint32_t address = 0;
        QVERIFY(parsed.addressOf("localhost", &address));
        QCOMPARE(address, 0x7F000001u);
        QVERIFY(parsed.addressOf(vornfarm::IntroText::hostName(), &address));
        QVERIFY(vornfarm::NetworkPolicy::isLoopback(address));
    }
};

QTEST_GUILESS_MAIN(TestFarmProcess)
#include "tst_farmprocess.moc"
