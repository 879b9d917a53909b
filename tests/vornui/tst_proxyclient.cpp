// The proxy client against a scripted proxy on free loopback ports: the test sends exactly the
// frames a case needs and answers (or refuses) each recovery request itself.
#include "supervisor/proxy/ProxyFrames.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "supervisor/record/RecordMetaTypes.h"
#include "supervisor/record/RecordStream.h"
#include "supervisor/record/VornJob.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <functional>
#include <memory>

using type::NetworkMessage;

namespace {

constexpr int kWaitMs = 15000;

// Serial n carries job n: kind 1 removes it, kind 0 updates it with priority n.
NetworkMessage message(quint64 serial, int kind = NetworkMessage::JobsRemoved)
{
    NetworkMessage m;
    m.serial = serial;
    m.kind = kind;
    m.ids = {QVariant(int(serial))};
    if (kind == NetworkMessage::JobsUpdated) {
        auto job = std::make_shared<type::VornJob>();
        job->numericId = int(serial);
        job->priority = int(serial);
        job->name = QStringLiteral("job %1").arg(serial);
        type::VornItemData item;
        item.kind = 0;
        item.values = {{0, int(serial)}};
        item.element = job;
        m.data.insert(QVariant(int(serial)), item);
    }
    return m;
}

QByteArray liveFrame(const NetworkMessage& m)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    type::stream::writeLiveFrame(out, m);
    return bytes;
}

QByteArray recoveryReply(const QVector<NetworkMessage>& messages)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    type::stream::writeMessages(out, messages);
    return bytes;
}

class ScriptedProxy : public QObject
{
public:
    // Returns the reply to first..last; an empty array closes without one.
    std::function<QByteArray(quint64, quint64)> answer;
    QList<QByteArray> requests;

    ScriptedProxy()
        : m_server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        QVERIFY(m_recovery.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* client = m_server.nextPendingConnection())
                m_clients.append(client);
        });
        connect(&m_recovery, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_recovery.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (socket->bytesAvailable() < 16)
                        return;
                    const QByteArray request = socket->readAll();
                    requests.append(request);
                    QDataStream in(request);
                    qint64 first = 0;
                    qint64 last = 0;
                    in >> first >> last;
                    const QByteArray reply = answer ? answer(first, last) : QByteArray();
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()));
    }
    quint16 recoveryPort() const { return m_recovery.serverPort(); }
    int clients() const { return m_clients.size(); }
    void send(const QByteArray& frame)
    {
        for (QWebSocket* client : qAsConst(m_clients))
            client->sendBinaryMessage(frame);
    }
    void dropClients()
    {
        for (QWebSocket* client : qAsConst(m_clients))
            client->close();
        m_clients.clear();
    }

private:
    QWebSocketServer m_server;
    QTcpServer m_recovery;
    QList<QWebSocket*> m_clients;
};

// What the owner sees, in the order it arrives on the GUI thread.
struct Received : QObject
{
    QList<int> jobs; // job ids of every removal and update, in emission order
    QList<int> priorities;
    int reloads = 0;
    int reconnects = 0;

    void watch(proxy::VornSupervisorProxyClient& client)
    {
        connect(
            &client, &proxy::VornSupervisorProxyClient::jobsRemoved, this,
            [this](const QVariantList& ids) {
                for (const QVariant& id : ids)
                    jobs.append(id.toInt());
            },
            Qt::QueuedConnection);
        connect(
            &client, &proxy::VornSupervisorProxyClient::jobsUpdated, this,
            [this](const type::VornItemModelData& data) {
                for (auto it = data.begin(); it != data.end(); ++it) {
                    jobs.append(it.key().toInt());
                    priorities.append(it->element->asJob()->priority);
                }
            },
            Qt::QueuedConnection);
        connect(
            &client, &proxy::VornSupervisorProxyClient::reloadRequired, this, [this] { ++reloads; },
            Qt::QueuedConnection);
        connect(
            &client, &proxy::VornSupervisorProxyClient::reconnected, this, [this] { ++reconnects; },
            Qt::QueuedConnection);
    }
};

} // namespace

class TestProxyClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { type::registerRecordMetaTypes(); }

    void liveFrameDecoding_data();
    void liveFrameDecoding();
    void recoveryReplyInChunks();
    void recoveryReplyOutOfRange_data();
    void recoveryReplyOutOfRange();

    void firstFrameThenGap();
    void undecodableFrameIsRecovered();
    void failedRecovery_data();
    void failedRecovery();
    void restartedProxyAfterReconnect();
};

void TestProxyClient::liveFrameDecoding_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("entries");

    const auto ok = int(proxy::FrameStatus::Ok);
    const auto corrupt = int(proxy::FrameStatus::Corrupt);
    const auto noSerial = int(proxy::FrameStatus::NoSerial);
    QTest::newRow("jobs removed, the 25-byte example")
        << QByteArray::fromHex("0000000000000007000000010000000100000002000000002a") << ok << 0;
    QTest::newRow("jobs updated") << liveFrame(message(5, NetworkMessage::JobsUpdated)) << ok << 1;
    NetworkMessage twice = message(6, NetworkMessage::JobsUpdated);
    twice.ids.append(twice.ids.first());
    QTest::newRow("a key twice gives one entry") << liveFrame(twice) << ok << 1;
    QByteArray truncated = liveFrame(message(5, NetworkMessage::JobsUpdated));
    truncated.chop(3);
    QTest::newRow("truncated") << truncated << corrupt << 0;
    NetworkMessage unknown = message(5);
    unknown.kind = 9;
    QTest::newRow("unknown kind") << liveFrame(unknown) << corrupt << 0;
    QTest::newRow("serial 0") << liveFrame(message(0)) << noSerial << 0;
    QTest::newRow("negative serial")
        << QByteArray::fromHex("ffffffffffffffff0000000100000000") << noSerial << 0;
    QTest::newRow("too short for a serial") << QByteArray::fromHex("0000000000") << noSerial << 0;
    // four billion ids announced in a few bytes: refused before anything is allocated
    QTest::newRow("huge id count")
        << QByteArray::fromHex("000000000000000300000000ffffffff00000002") << corrupt << 0;
}

void TestProxyClient::liveFrameDecoding()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, status);
    QFETCH(int, entries);
    NetworkMessage decoded;
    QCOMPARE(int(proxy::decodeLiveFrame(frame, decoded)), status);
    if (status == int(proxy::FrameStatus::Ok))
        QCOMPARE(decoded.data.size(), entries);
}

void TestProxyClient::recoveryReplyInChunks()
{
    const QVector<NetworkMessage> messages = {message(11, NetworkMessage::JobsUpdated), message(12),
                                              message(13, NetworkMessage::JobsUpdated)};
    const QByteArray reply = recoveryReply(messages);
    proxy::RecoveryReplyReader whole(11, 13);
    QCOMPARE(whole.append(reply), proxy::RecoveryReplyReader::State::Done);
    proxy::RecoveryReplyReader bytewise(11, 13);
    for (int i = 0; i + 1 < reply.size(); ++i)
        QCOMPARE(bytewise.append(reply.mid(i, 1)), proxy::RecoveryReplyReader::State::NeedMore);
    QCOMPARE(bytewise.append(reply.right(1)), proxy::RecoveryReplyReader::State::Done);
    QCOMPARE(bytewise.messages().size(), 3);
    QCOMPARE(bytewise.messages().at(2).serial, quint64(13));
    QCOMPARE(bytewise.messages().at(2).data.first().element->asJob()->priority, 13);
}

void TestProxyClient::recoveryReplyOutOfRange_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("more messages than asked for")
        << recoveryReply({message(11), message(12), message(13)});
    QTest::newRow("a serial outside the range") << recoveryReply({message(11), message(20)});
    QTest::newRow("a count of four billion") << QByteArray::fromHex("ffffffff");
}

void TestProxyClient::recoveryReplyOutOfRange()
{
    QFETCH(QByteArray, reply);
    proxy::RecoveryReplyReader reader(11, 12);
    QCOMPARE(reader.append(reply), proxy::RecoveryReplyReader::State::Invalid);
}

void TestProxyClient::firstFrameThenGap()
{
    ScriptedProxy server;
    server.answer = [](quint64 first, quint64 last) {
        QVector<NetworkMessage> missing;
        for (quint64 s = first; s <= last; ++s)
            missing.append(message(s));
        return recoveryReply(missing);
    };
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    server.send(liveFrame(message(10)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, QList<int>{10}, kWaitMs);
    QVERIFY(server.requests.isEmpty());

    server.send(liveFrame(message(0))); // dropped without effect
    server.send(liveFrame(message(12)));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, kWaitMs);
    QCOMPARE(server.requests.first(), QByteArray::fromHex("000000000000000b000000000000000b"));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, (QList<int>{10, 11, 12}), kWaitMs);
    QCOMPARE(received.reloads, 0);
}

void TestProxyClient::undecodableFrameIsRecovered()
{
    ScriptedProxy server;
    server.answer = [](quint64 first, quint64 last) {
        QVector<NetworkMessage> missing;
        for (quint64 s = first; s <= last; ++s)
            missing.append(message(s, NetworkMessage::JobsUpdated));
        return recoveryReply(missing);
    };
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    server.send(liveFrame(message(10, NetworkMessage::JobsUpdated)));
    QByteArray broken = liveFrame(message(11, NetworkMessage::JobsUpdated));
    broken.chop(4);
    server.send(broken);
    server.send(liveFrame(message(12, NetworkMessage::JobsUpdated)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, (QList<int>{10, 11, 12}), kWaitMs);
    // 11 came whole from recovery, never half from the broken frame
    QCOMPARE(received.priorities, (QList<int>{10, 11, 12}));
    QCOMPARE(server.requests.first(), proxy::recoveryRequest(11, 11));
}

void TestProxyClient::failedRecovery_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<int>>("emitted");
    QTest::addColumn<int>("reloads");
    QTest::newRow("one failure, then the retry succeeds") << 1 << QList<int>{10, 11, 12, 13} << 0;
    QTest::newRow("every attempt fails: skip and reload")
        << proxy::VornSupervisorProxyClient::kRecoveryAttempts << QList<int>{10, 12, 13} << 1;
}

void TestProxyClient::failedRecovery()
{
    QFETCH(int, failures);
    QFETCH(QList<int>, emitted);
    QFETCH(int, reloads);
    ScriptedProxy server;
    int attempts = 0;
    server.answer = [&](quint64 first, quint64) {
        return ++attempts <= failures ? QByteArray() : recoveryReply({message(first)});
    };
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    server.send(liveFrame(message(10)));
    server.send(liveFrame(message(12)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs.size(), emitted.size() - 1, kWaitMs);
    server.send(liveFrame(message(13)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, emitted, kWaitMs);
    QCOMPARE(received.reloads, reloads);
    QCOMPARE(server.requests.size(),
             qMin(failures + 1, proxy::VornSupervisorProxyClient::kRecoveryAttempts));
}

void TestProxyClient::restartedProxyAfterReconnect()
{
    ScriptedProxy server;
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    client.setReconnectDelay(50);
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);
    server.send(liveFrame(message(10)));
    server.send(liveFrame(message(11)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs.size(), 2, kWaitMs);

    // The proxy comes back counting from 1: a fresh start, not a gap of the old count.
    server.dropClients();
    QTRY_COMPARE_WITH_TIMEOUT(received.reconnects, 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);
    server.send(liveFrame(message(1)));
    server.send(liveFrame(message(2)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, (QList<int>{10, 11, 1, 2}), kWaitMs);
    QCOMPARE(received.reloads, 1);
    QVERIFY(server.requests.isEmpty());
}

QTEST_MAIN(TestProxyClient)
#include "tst_proxyclient.moc"
