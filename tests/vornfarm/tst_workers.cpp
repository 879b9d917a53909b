/*
 * Tests a farm's worker port by sending it requests over loopback and checking the replies, the
 * connection errors and the endpoints the farm reports. init() starts a fresh farm before each
 * test and stores its worker port, which ping() then uses, and cleanup() destroys the farm.
 * Several tests change the worker while it runs through Farm::set() and ping again to see the
 * effect. Tests that need other start options replace m_farm, and have to read the port again
 * before they ping.
 */
#include "FarmFixture.h"
#include "IntroText.h"
#include "ReplyTags.h"

#include "VnConfig.h"
#include "VnError.h"
#include "VnIntro.h"

#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

using namespace farmtest;
using vornfarm::Farm;

namespace {

QByteArray introOf(const ClientResult& result)
{
    const auto* intro =
        result.reply ? dynamic_cast<const VnIntro*>(result.reply->content()) : nullptr;
    return intro ? text(intro->values()) : QByteArray("<none>");
}

} // namespace

class TestWorkers : public QObject
{
    Q_OBJECT

    std::unique_ptr<Farm> m_farm;
    quint16 m_port = 0;

    ClientResult ping(int timeoutMs = 10000, const char* host = "127.0.0.1")
    {
        return clientRequest(m_port, 400, nullptr, timeoutMs, host);
    }

private slots:
    void init()
    {
        m_farm = startFarm();
        // When a check in init() fails, Qt Test skips the test function, so the tests can rely on
        // a running farm.
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().worker);
        QVERIFY(m_port > 0);
    }

    void cleanup() { m_farm.reset(); }

    void localWorkerAnswers()
    {
        const ClientResult result = ping();
        // QVERIFY returns from the test on failure, which makes the dereferences below valid.
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        // The last four bytes are the worker's IPv4 address in hex: 7F 00 00 01 is 127.0.0.1.
        QCOMPARE(text(result.reply->macAddress().value()), QByteArray("02:00:7F:00:00:01"));
        // The last field is the thread count, at least 1: with eight threads the text ends in
        // "localhost 8".
        QCOMPARE(introOf(result), QByteArray("7.5-1 100 Linux localhost ") +
                                      QByteArray::number(qMax(1, QThread::idealThreadCount())));
        // a worker is no supervisor
        const ClientResult other = clientRequest(m_port, 117);
        QCOMPARE(other.reply->tag(), int(vornfarm::ReplyTags::kPeerError));
        // A refused request still gets a reply; the reason is in its VnError content, not in
        // ClientResult's own error.
        const auto* error = dynamic_cast<const VnError*>(other.reply->content());
        QVERIFY(error);
        QCOMPARE(error->number(), 3055);
    }

    void configuration()
    {
        const ClientResult result = clientRequest(m_port, 111);
        QVERIFY(result.reply);
        QCOMPARE(result.reply->tag(), 111);
        const auto* config = dynamic_cast<const VnConfig*>(result.reply->content());
        QVERIFY(config);
        QCOMPARE(text(config->name()), QByteArray("localhost"));
        QCOMPARE(text(config->address().toString()), QByteArray("127.0.0.1"));
        QCOMPARE(text(config->option("worker_port")), QByteArray::number(m_port));
        QCOMPARE(text(config->option("worker_logfile")),
                 (m_farm->stateDir() + "/logs/workerlog").toUtf8());
        QCOMPARE(text(config->option("worker_logmode")), QByteArray("remote"));
        QCOMPARE(text(config->option("Max_Cpus")),
                 QByteArray::number(qMax(1, QThread::idealThreadCount())));
        QCOMPARE(text(config->option("host.os")), QByteArray("Linux"));
        // The exact count also catches an option that is added or lost without being compared by
        // name above.
        QCOMPARE(config->optionList().count(), 6);
    }

    void modes()
    {
        QVERIFY(m_farm->set("worker.localhost.mode", "short"));
        // Short mode cuts the intro after its first field.
        QCOMPARE(introOf(ping()), QByteArray("7.5-1"));

        QVERIFY(m_farm->set("worker.localhost.mode", "tag4"));
        QCOMPARE(ping().reply->tag(), int(vornfarm::ReplyTags::kPeerError));

        QVERIFY(m_farm->set("worker.localhost.mode", "refuse"));
        // Refusing closes the listener itself, so the endpoint list empties and the client fails
        // at connecting, not at reading.
        QVERIFY(m_farm->workerEndpoints().isEmpty());
        QCOMPARE(ping().error, int(VnError::ConnectFailed));

        // back on the same port
        QVERIFY(m_farm->set("worker.localhost.mode", "normal"));
        QCOMPARE(ping().reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));

        QVERIFY(m_farm->set("worker.localhost.mode", "silent"));
        // The connection succeeds but no answer comes, so the whole timeout is spent; one second
        // keeps the test short.
        const ClientResult silent = ping(1000);
        QVERIFY(!silent.reply);
        QCOMPARE(silent.error, int(VnError::ReadWaitFailed));

        QVERIFY(!m_farm->set("worker.localhost.mode", "asleep"));
    }

    // Covers a connection whose request is waiting for an answer and one that has sent nothing,
    // first when the listener closes and then, for a waiting request, when the farm is destroyed.
    void listenerClosesWhileConnectionsAreHeld()
    {
        QVERIFY(m_farm->set("worker.localhost.mode", "silent"));
        QTcpSocket held;
        held.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(held.waitForConnected(5000));
        // Raw sockets are used because ping() would block until an answer or its timeout.
        held.write(vornfarm::FrameCodec::encodeFrame(requestPayload(400)));
        QVERIFY(held.waitForBytesWritten(5000));
        QTcpSocket idle; // connected, request not yet sent
        idle.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(idle.waitForConnected(5000));
        // Closing the listener drops both connections without an answer.
        QVERIFY(m_farm->set("worker.localhost.mode", "refuse"));
        for (QTcpSocket* socket : {&held, &idle}) {
            // waitForDisconnected() returns false on a socket that is already closed, so it is
            // called only while still connected.
            if (socket->state() == QAbstractSocket::ConnectedState)
                QVERIFY(socket->waitForDisconnected(5000));
            // Data received before a close stays readable, so zero bytes shows that no answer was
            // sent.
            QCOMPARE(socket->bytesAvailable(), qint64(0));
        }
        QVERIFY(m_farm->set("worker.localhost.mode", "silent"));
        QTcpSocket heldAtStop;
        heldAtStop.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(heldAtStop.waitForConnected(5000));
        heldAtStop.write(vornfarm::FrameCodec::encodeFrame(requestPayload(400)));
        QVERIFY(heldAtStop.waitForBytesWritten(5000));
        // Destroys the farm while a request is still held; the reset in cleanup() then finds an
        // empty pointer and does nothing.
        m_farm.reset();
        if (heldAtStop.state() == QAbstractSocket::ConnectedState)
            QVERIFY(heldAtStop.waitForDisconnected(5000));
    }

    void inactiveWorkersDoNotListen_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("down") << "down";
        QTest::newRow("panic") << "panic";
        QTest::newRow("registering") << "registering";
    }

    // Runs once per row of the _data function, each time on a fresh farm from init().
    void inactiveWorkersDoNotListen()
    {
        QFETCH(QString, state);
        QVERIFY(m_farm->set("worker.localhost.state", state));
        QCOMPARE(ping().error, int(VnError::ConnectFailed));
        // m_port is not read again, so the ping passes only if the listener returns on the same
        // port.
        QVERIFY(m_farm->set("worker.localhost.state", "active"));
        QCOMPARE(ping().reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
    }

    void hostsFileAddress()
    {
        QTemporaryFile hosts;
        QVERIFY(hosts.open());
        const QString name = vornfarm::IntroText::hostName();
        hosts.write("# the machine itself\n127.0.0.1 localhost\n::1 localhost ip6-localhost\n");
        hosts.write(QByteArray("127.77.0.1\t") + name.toUtf8() + " alias\n");
        // The farm opens the file by name, so buffered lines have to reach the disk first.
        hosts.flush();
        vornfarm::Options options = testOptions();
        options.hostsFile = hosts.fileName();
        // The new farm is built before the assignment destroys the one from init(), so both exist
        // for a moment.
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().worker);
        QCOMPARE(m_farm->workerEndpoints(),
                 (QStringList{name + "@127.0.0.1", name + "@127.77.0.1"}));
        for (const char* host : {"127.0.0.1", "127.77.0.1"}) {
            const ClientResult result = ping(10000, host);
            QVERIFY(introOf(result).startsWith("7.5-1 100 Linux " + name.toUtf8() + ' '));
            // Both addresses report the same MAC, taken from the hosts file entry: 4D hex is 77,
            // giving 127.77.0.1.
            QCOMPARE(text(result.reply->macAddress().value()), QByteArray("02:00:7F:4D:00:01"));
        }
    }

    void roles()
    {
        vornfarm::Options options = testOptions();
        options.role = vornfarm::Options::Role::Supervisor;
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->ports().supervisor > 0);
        // A port of -1 means the service is not started in this role.
        QCOMPARE(m_farm->ports().worker, -1);
        QVERIFY(m_farm->workerEndpoints().isEmpty());

        options.role = vornfarm::Options::Role::Worker;
        m_farm = startFarm(options);
        QVERIFY(m_farm->isRunning());
        QCOMPARE(m_farm->ports().supervisor, -1);
        QCOMPARE(m_farm->ports().discovery, -1);
        m_port = quint16(m_farm->ports().worker);
        QCOMPARE(ping().reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
