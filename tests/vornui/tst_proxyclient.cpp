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

// An update of job `serial` whose agenda has `items` work items of a few short texts each, as a
// busy farm's: decoded, such a record takes several times its stream form.
NetworkMessage jobWithAgenda(quint64 serial, int items)
{
    NetworkMessage m = message(serial, NetworkMessage::JobsUpdated);
    type::VornJob* job = m.data.first().element->asJob();
    const QDateTime start(QDate(2024, 5, 1), QTime(12, 0));
    for (int n = 0; n < items; ++n) {
        type::VornWork work;
        work.name = QString::number(n);
        work.status = QStringLiteral("pending");
        work.timeStart = start.addSecs(n);
        work.timeComplete = start.addSecs(n + 60);
        work.id = n;
        job->agenda.append(work);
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

// A kind-0 frame for job `serial` whose one item says it is of itemKind, with no body.
QByteArray frameWithItemKind(quint64 serial, int itemKind)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint64(serial) << qint32(NetworkMessage::JobsUpdated) << quint32(1)
        << QVariant(int(serial)) << qint32(itemKind) << quint32(0);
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
    // Takes requests and never answers them.
    bool silent = false;
    QList<QByteArray> requests;
    // Recovery connections open now, and the most open at once.
    int open = 0;
    int mostOpen = 0;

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
                mostOpen = qMax(mostOpen, ++open);
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --open;
                    socket->deleteLater();
                });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (socket->bytesAvailable() < 16)
                        return;
                    const QByteArray request = socket->readAll();
                    requests.append(request);
                    QDataStream in(request);
                    qint64 first = 0;
                    qint64 last = 0;
                    in >> first >> last;
                    if (silent)
                        return;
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
    QList<qint64> reloadMs; // when each reload came, on the clock below
    QElapsedTimer clock;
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
        clock.start();
        connect(
            &client, &proxy::VornSupervisorProxyClient::reloadRequired, this,
            [this] {
                ++reloads;
                reloadMs.append(clock.elapsed());
            },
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
    void corruptSerialMovesNoCounter();
    void implausibleJumpIsARestart();
    void everyOtherSerialMissing();
    void reloadsMergeAndBackOff();
    void heldBytesBudget();
    void heldBudgetCountsDecodedRecords_data();
    void heldBudgetCountsDecodedRecords();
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
    QTest::newRow("an item that is neither job nor worker")
        << frameWithItemKind(5, 5) << corrupt << 0;
    NetworkMessage workerInJobs = message(5, NetworkMessage::WorkersUpdated);
    workerInJobs.ids = {QVariant(QStringLiteral("w"))};
    workerInJobs.data.clear();
    QByteArray asJobs = liveFrame(workerInJobs);
    asJobs[11] = char(NetworkMessage::JobsUpdated); // the message's kind, not the item's
    QTest::newRow("a worker item in a job message") << asJobs << corrupt << 0;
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

    // With a sink each message leaves at its last byte, with the bytes it took; none is kept.
    QList<QPair<quint64, int>> handed; // serial, reply bytes read when it was handed on
    qint64 handedBytes = 0;
    int fed = 0;
    proxy::RecoveryReplyReader streamed(11, 13, proxy::RecoveryReplyReader::kMaxReplyBytes,
                                        [&](NetworkMessage&& m, qint64 bytes) {
                                            handed.append({m.serial, fed});
                                            handedBytes += bytes;
                                            return true;
                                        });
    for (fed = 1; fed <= reply.size(); ++fed)
        streamed.append(reply.mid(fed - 1, 1));
    QCOMPARE(streamed.state(), proxy::RecoveryReplyReader::State::Done);
    QVERIFY(streamed.messages().isEmpty());
    QCOMPARE(handed.size(), 3);
    QCOMPARE(handedBytes, qint64(reply.size() - 4)); // all but the count
    QCOMPARE(handed.at(0).first, quint64(11));
    QCOMPARE(handed.at(0).second, recoveryReply({messages.at(0)}).size()); // count + first
    QVERIFY(handed.at(1).second < handed.at(2).second && handed.at(2).second == reply.size());

    // A sink that takes no more ends the reading.
    proxy::RecoveryReplyReader refused(11, 13, proxy::RecoveryReplyReader::kMaxReplyBytes,
                                       [](NetworkMessage&&, qint64) { return false; });
    QCOMPARE(refused.append(reply), proxy::RecoveryReplyReader::State::Invalid);
    QCOMPARE(refused.read(), quint32(1));
}

void TestProxyClient::recoveryReplyOutOfRange_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("more messages than asked for")
        << recoveryReply({message(11), message(12), message(13)});
    QTest::newRow("a serial outside the range") << recoveryReply({message(11), message(20)});
    QTest::newRow("a count of four billion") << QByteArray::fromHex("ffffffff");
    NetworkMessage bare = message(11, NetworkMessage::JobsUpdated);
    bare.data.first().kind = 7;
    bare.data.first().element.reset();
    QTest::newRow("a job message holding an item without a record") << recoveryReply({bare});
    NetworkMessage mixed = message(11, NetworkMessage::JobsUpdated);
    mixed.kind = NetworkMessage::WorkersUpdated;
    QTest::newRow("a job item in a worker message") << recoveryReply({mixed});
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

// A frame that does not decode tells nothing, its serial included: a wild serial in it must not
// stall the feed or ask for a range.
void TestProxyClient::corruptSerialMovesNoCounter()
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
    QByteArray broken = liveFrame(message(quint64(1) << 62, NetworkMessage::JobsUpdated));
    broken.chop(4);
    server.send(broken);
    QList<int> expected{10};
    for (quint64 serial = 11; serial <= 45; ++serial) {
        server.send(liveFrame(message(serial)));
        expected.append(int(serial));
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, expected, kWaitMs);
    QVERIFY(server.requests.isEmpty());
    QCOMPARE(received.reloads, 0);
}

// A whole frame whose serial leaps further than any gap worth fetching, forward or back, is a
// proxy that counts afresh: no range is asked for, the lists reload, and the feed goes on.
void TestProxyClient::implausibleJumpIsARestart()
{
    ScriptedProxy server;
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    server.send(liveFrame(message(10)));
    const quint64 far = 10 + 2000000;
    server.send(liveFrame(message(far)));
    server.send(liveFrame(message(far + 1)));
    QTRY_VERIFY_WITH_TIMEOUT(!received.jobs.isEmpty() && received.jobs.last() == int(far + 1),
                             kWaitMs);
    // ... and as far back again, to the count the proxy had before. What a restart finds not
    // yet emitted goes (the owner reloads), so only the newest is sure to come.
    server.send(liveFrame(message(11)));
    server.send(liveFrame(message(12)));
    QTRY_VERIFY_WITH_TIMEOUT(received.jobs.last() == 12, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(received.reloads >= 1, kWaitMs);
    QVERIFY(server.requests.isEmpty());
}

// A thousand gaps make a handful of merged requests over one connection at a time, not a
// connection each.
void TestProxyClient::everyOtherSerialMissing()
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

    QList<int> expected{10};
    server.send(liveFrame(message(10)));
    for (quint64 serial = 12; serial <= 2010; serial += 2) {
        server.send(liveFrame(message(serial)));
        expected << int(serial) - 1 << int(serial);
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, expected, 4 * kWaitMs);
    // One connection in flight; the proxy may not yet have seen the last one close.
    QVERIFY2(server.mostOpen <= 2, qPrintable(QString::number(server.mostOpen)));
    QVERIFY2(server.requests.size() <= 50, qPrintable(QString::number(server.requests.size())));
    QCOMPARE(received.reloads, 0);
    qInfo("1000 gaps: %d recovery requests, at most %d connections open at once",
          int(server.requests.size()), server.mostOpen);
}

// Fifty reasons to reload at once give one reload now and one at the end of the back-off; the
// back-off doubles while they keep coming.
void TestProxyClient::reloadsMergeAndBackOff()
{
    constexpr int backoffMs = 1000;
    ScriptedProxy server;
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    client.setReloadBackoff(backoffMs);
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    // Each frame leaps the count far forward or back: a restart of the proxy each time.
    constexpr quint64 far = 2000000;
    quint64 low = 10;
    const auto leaps = [&](int count) {
        for (int i = 0; i < count; ++i, ++low)
            server.send(liveFrame(message(i % 2 ? low : low + far)));
        // The last frame is a low one: it is emitted whatever the restarts dropped before it.
        server.send(liveFrame(message(++low)));
        return int(low);
    };
    int last = leaps(50);
    QTRY_VERIFY_WITH_TIMEOUT(!received.jobs.isEmpty() && received.jobs.last() == last, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(received.reloads, 2, kWaitMs);
    QVERIFY(received.reloadMs.at(1) - received.reloadMs.at(0) >= backoffMs * 3 / 4);

    last = leaps(10);
    QTRY_VERIFY_WITH_TIMEOUT(!received.jobs.isEmpty() && received.jobs.last() == last, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(received.reloads, 3, kWaitMs);
    QVERIFY(received.reloadMs.at(2) - received.reloadMs.at(1) >= 2 * backoffMs * 3 / 4);
    qInfo("61 restarts of the count: %d reloads", received.reloads);
}

// Messages held behind a gap that is not filled are bounded by bytes: past the budget the client
// drops them and the owner reloads, and the feed goes on.
void TestProxyClient::heldBytesBudget()
{
    constexpr qint64 limit = qint64(2) << 20;
    ScriptedProxy server;
    server.silent = true;
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    client.setHeldBytesLimit(limit);
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    server.send(liveFrame(message(10)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, QList<int>{10}, kWaitMs);
    qint64 sent = 0;
    qint64 largest = 0;
    for (quint64 serial = 12; serial < 42; ++serial) {
        NetworkMessage big = message(serial, NetworkMessage::JobsUpdated);
        big.data.first().element->asJob()->name = QString(100000, QLatin1Char('x'));
        const QByteArray frame = liveFrame(big);
        sent += frame.size();
        largest = qMax(largest, qint64(frame.size()));
        server.send(frame);
    }
    QVERIFY(sent > 2 * limit);
    QTRY_VERIFY_WITH_TIMEOUT(received.reloads >= 1, kWaitMs);
    // The budget is checked as each frame is taken in, on the client's threads: read from here,
    // the frame being taken in may be counted before the drop it causes.
    QVERIFY2(client.heldBytes() <= limit + largest, qPrintable(QString::number(client.heldBytes())));
    server.send(liveFrame(message(42)));
    server.send(liveFrame(message(43)));
    QTRY_VERIFY_WITH_TIMEOUT(received.jobs.mid(received.jobs.size() - 2) == (QList<int>{42, 43}),
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(client.heldBytes(), qint64(0), kWaitMs);
}

// The budget bounds the memory that held messages take, decoded, not the bytes they came in:
// behind a withheld serial, frames whose stream form fits twice into the budget are dropped,
// while the same frames under a budget well above their decoded size are all delivered once
// the serial comes.
void TestProxyClient::heldBudgetCountsDecodedRecords_data()
{
    QTest::addColumn<int>("budgetPerFrameBytes");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("twice the frames' bytes") << 2 << true;
    QTest::newRow("eight times the frames' bytes") << 8 << false;
}

void TestProxyClient::heldBudgetCountsDecodedRecords()
{
    QFETCH(int, budgetPerFrameBytes);
    QFETCH(bool, dropped);
    ScriptedProxy server;
    server.silent = true; // the withheld serial comes only live, at the end
    proxy::VornSupervisorProxyClient client(server.url(), nullptr, server.recoveryPort());
    Received received;
    received.watch(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.clients(), 1, kWaitMs);

    QList<QByteArray> frames;
    qint64 sent = 0;
    for (quint64 serial = 12; serial < 32; ++serial) {
        frames.append(liveFrame(jobWithAgenda(serial, 5000)));
        sent += frames.last().size();
    }
    const qint64 budget = budgetPerFrameBytes * sent;
    client.setHeldBytesLimit(budget);
    server.send(liveFrame(message(10)));
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, QList<int>{10}, kWaitMs);
    for (const QByteArray& frame : qAsConst(frames))
        server.send(frame);
    server.send(liveFrame(message(32)));
    if (dropped) {
        QTRY_VERIFY_WITH_TIMEOUT(received.reloads >= 1, kWaitMs);
        // The feed goes on after the drop, with what came after it; the first frames held
        // behind the gap are gone.
        server.send(liveFrame(message(33)));
        QTRY_VERIFY_WITH_TIMEOUT(!received.jobs.isEmpty() && received.jobs.last() == 33, kWaitMs);
        QVERIFY(!received.jobs.contains(12));
        QVERIFY2(client.heldBytes() <= budget, qPrintable(QString::number(client.heldBytes())));
        return;
    }
    // Every frame is taken in and waits for serial 11.
    QTRY_VERIFY_WITH_TIMEOUT(client.heldBytes() > 2 * sent && !server.requests.isEmpty(),
                             kWaitMs);
    server.send(liveFrame(message(11)));
    QList<int> all;
    for (int id = 10; id <= 32; ++id)
        all.append(id);
    QTRY_COMPARE_WITH_TIMEOUT(received.jobs, all, kWaitMs);
    QCOMPARE(received.reloads, 0);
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
    // Merged with the reload of the reconnect, so it may come at the end of its back-off.
    QTRY_COMPARE_WITH_TIMEOUT(received.reloads, 1, kWaitMs);
    QVERIFY(server.requests.isEmpty());
}

QTEST_MAIN(TestProxyClient)
#include "tst_proxyclient.moc"
