// The farm's proxy feed seen from the wire: live frames over WebSocket, the recovery port's
// answers, withheld frames and serials that survive a restart.
#include "ClientFixture.h"

#include "ProxyFeed.h"
#include "supervisor/record/RecordStream.h"

#include "VnCommand.h"
#include "VnQuery.h"

#include <QReadLocker>
#include <QTemporaryDir>
#include <QWebSocket>

namespace {

constexpr int kWaitMs = 20000;

vornfarm::Options feedOptions(const QString& stateDir = QString())
{
    vornfarm::Options options = farmtest::testOptions();
    options.seed = vornfarm::Options::Seed::Scale;
    options.jobs = 30;
    options.workers = 3;
    options.churn = 5;
    options.feedBatch = 2;
    options.workerListeners = 0;
    options.discovery = false;
    options.stateDir = stateDir;
    return options;
}

// A WebSocket client of the feed that keeps the serial and kind of every frame.
struct FeedWatcher
{
    QWebSocket socket;
    QMap<quint64, int> frames;
    QMap<quint64, QList<QVariant>> ids; // the keys of every frame
    QMap<quint64, int> sizes;           // the bytes of every frame
    QMap<int, int> todo;                // the latest frame count of every job record
    QMap<int, int> agendaItems;         // the latest agenda length of every job record
    qint64 bytes = 0;
    int undecodable = 0;
    QVector<qint64> jobUpdates; // the last update of every job record, in ms

    explicit FeedWatcher(int port)
    {
        QObject::connect(
            &socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& frame) {
                bytes += frame.size();
                QDataStream in(frame);
                qint64 serial = 0;
                qint32 kind = 0;
                QList<QVariant> ids;
                in >> serial >> kind;
                type::stream::readVariantList(in, ids);
                for (int i = 0; (kind == 0 || kind == 2) && i < ids.size(); ++i) {
                    type::VornItemData item;
                    type::stream::readItemData(in, item);
                    undecodable += item.element ? 0 : 1;
                    if (kind == 0 && item.element)
                        jobUpdates.append(item.element->lastUpdate.toMSecsSinceEpoch());
                    if (const type::VornJob* job =
                            kind == 0 && item.element ? item.element->asJob() : nullptr) {
                        todo.insert(job->numericId, job->todo);
                        agendaItems.insert(job->numericId, job->agenda.size());
                    }
                }
                if (in.status() != QDataStream::Ok || !in.atEnd())
                    ++undecodable;
                frames.insert(quint64(serial), kind);
                sizes.insert(quint64(serial), frame.size());
                this->ids.insert(quint64(serial), ids);
            });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/any/path").arg(port)));
    }
};

// A feed client that finishes the handshake and then reads nothing: small buffers on its side,
// so that the frames pile up at the farm.
struct IdleClient
{
    QTcpSocket socket;
    bool handshaken = false;

    explicit IdleClient(int port)
    {
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!socket.waitForConnected(kWaitMs))
            return;
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        QByteArray reply;
        QElapsedTimer waited;
        waited.start();
        while (!reply.contains("\r\n\r\n") && waited.elapsed() < kWaitMs &&
               socket.waitForReadyRead(kWaitMs))
            reply += socket.readAll();
        handshaken = reply.startsWith("HTTP/1.1 101");
        socket.setReadBufferSize(4096);
    }

    // Reads what reached this side; true once the connection has ended.
    bool ended()
    {
        socket.setReadBufferSize(0);
        socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
};

// The reply of the recovery port to first..last: the serials and kinds, or closed without
// a reply.
struct Recovered
{
    bool replied = false;
    QList<QPair<quint64, int>> messages;
};

Recovered recover(int port, qint64 first, qint64 last)
{
    Recovered result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(kWaitMs))
        return result;
    QByteArray request;
    QDataStream(&request, QIODevice::WriteOnly) << first << last;
    socket.write(request);
    QByteArray reply;
    while (socket.waitForReadyRead(kWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    if (reply.isEmpty())
        return result;
    QDataStream in(reply);
    QVector<type::NetworkMessage> messages;
    type::stream::readMessages(in, messages);
    result.replied = in.status() == QDataStream::Ok && in.atEnd();
    for (const type::NetworkMessage& message : messages)
        result.messages.append({message.serial, message.kind});
    return result;
}

} // namespace

class TestFarmFeed : public QObject
{
    Q_OBJECT

private slots:
    void framesCarrySerialsInOrder();
    void churnStampsItsMillisecond_data();
    void churnStampsItsMillisecond();
    void recoveryAnswers();
    void serialsSurviveARestart();
    void damagedFeedFiles();
    void farmThatFailsKeepsNoRing();
    void sendsWhatChangedAndNothingElse();
    void clientThatDoesNotReadIsClosed();
    void backlogIsBoundAsFramesQueue_data();
    void backlogIsBoundAsFramesQueue();
    void slowReaderGetsTheWholeReply();
    void longJobTravelsSmall_data();
    void longJobTravelsSmall();
};

void TestFarmFeed::framesCarrySerialsInOrder()
{
    auto farm = farmtest::startFarm(feedOptions());
    QVERIFY(farm->isRunning());
    QVERIFY(farm->readyLine().contains(
        QStringLiteral("proxy=ws://127.0.0.1:%1/").arg(farm->ports().proxy)));
    QVERIFY(farm->readyLine().contains(
        QStringLiteral("recovery=127.0.0.1:%1").arg(farm->ports().recovery)));
    FeedWatcher watcher(farm->ports().proxy);
    QTRY_VERIFY_WITH_TIMEOUT((farm->tick(), watcher.frames.size() >= 5), kWaitMs);
    QCOMPARE(watcher.undecodable, 0);
    const QList<quint64> serials = watcher.frames.keys();
    QCOMPARE(serials.last() - serials.first() + 1, quint64(serials.size())); // no gap
    for (int kind : watcher.frames)
        QVERIFY(kind >= 0 && kind <= 3);

    // Withheld frames: every second serial never reaches the client.
    QVERIFY(farm->set(QStringLiteral("feed_drop_every"), QStringLiteral("2")));
    watcher.frames.clear();
    const quint64 from = farm->feedNextSerial();
    for (int i = 0; i < 5; ++i)
        farm->tick();
    const quint64 to = farm->feedNextSerial();
    QVERIFY(to - from >= 4);
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.frames.isEmpty() && watcher.frames.lastKey() + 2 >= to,
                             kWaitMs);
    // Serial s is the farm's s-th frame: the even ones stayed at the farm.
    QList<quint64> odd;
    for (quint64 serial = from; serial < to; ++serial) {
        if (serial % 2 == 1)
            odd.append(serial);
    }
    QCOMPARE(watcher.frames.keys().mid(watcher.frames.keys().indexOf(odd.first())), odd);
    QVERIFY(!farm->set(QStringLiteral("feed_drop_every"), QStringLiteral("-1")));
}

void TestFarmFeed::churnStampsItsMillisecond_data()
{
    QTest::addColumn<bool>("stamp");
    QTest::newRow("stamped") << true;
    QTest::newRow("plain") << false;
}

// Benchmarks time the feed by the change's own millisecond; without the switch the feed keeps
// the farm's whole seconds.
void TestFarmFeed::churnStampsItsMillisecond()
{
    QFETCH(bool, stamp);
    vornfarm::Options options = feedOptions();
    options.stampChurnMs = stamp;
    auto farm = farmtest::startFarm(options);
    QVERIFY(farm->isRunning());
    FeedWatcher watcher(farm->ports().proxy);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.socket.state() == QAbstractSocket::ConnectedState, kWaitMs);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QTRY_VERIFY_WITH_TIMEOUT((farm->tick(), watcher.jobUpdates.size() >= 10), kWaitMs);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(watcher.undecodable, 0);
    int stamped = 0;
    for (qint64 update : qAsConst(watcher.jobUpdates)) {
        if (update % 1000 == 0)
            continue;
        ++stamped;
        QVERIFY2(update >= before && update <= after,
                 qPrintable(QStringLiteral("%1 not in %2..%3").arg(update).arg(before).arg(after)));
    }
    if (stamp)
        QVERIFY(stamped >= 5);
    else
        QCOMPARE(stamped, 0);
}

void TestFarmFeed::recoveryAnswers()
{
    auto farm = farmtest::startFarm(feedOptions());
    for (int i = 0; i < 3; ++i)
        farm->tick();
    const qint64 next = qint64(farm->feedNextSerial());
    const int port = farm->ports().recovery;
    QVERIFY(next > 3);

    const Recovered sent = recover(port, 1, next - 1);
    QVERIFY(sent.replied);
    QCOMPARE(sent.messages.size(), int(next - 1));
    for (int i = 0; i < sent.messages.size(); ++i) {
        QCOMPARE(sent.messages.at(i).first, quint64(i + 1));
        QVERIFY(sent.messages.at(i).second <= 3);
    }
    // Serials never sent get fillers that carry nothing.
    const Recovered ahead = recover(port, next, next + 2);
    QCOMPARE(ahead.messages.size(), 3);
    for (const auto& message : ahead.messages)
        QCOMPARE(message.second, 4);
    const Recovered reversed = recover(port, 5, 4);
    QVERIFY(reversed.replied);
    QVERIFY(reversed.messages.isEmpty());
    QVERIFY(!recover(port, 1, 10000001).replied); // too wide: closed without a reply
}

// A feed client that finished the handshake and never reads is closed once the frames waiting for
// it pass the farm's limit, and learns so; a client that reads stays.
void TestFarmFeed::clientThatDoesNotReadIsClosed()
{
    vornfarm::Options options = feedOptions();
    options.jobs = 2000;
    options.churn = 1000;
    options.feedBatch = 200;
    // Well above what a reader that shares this thread with the ticks leaves unread.
    options.feedClientBacklogBytes = qint64(16) << 20;
    auto farm = farmtest::startFarm(options);
    QVERIFY(farm->isRunning());
    FeedWatcher reader(farm->ports().proxy);
    QTRY_COMPARE_WITH_TIMEOUT(reader.socket.state(), QAbstractSocket::ConnectedState, kWaitMs);
    IdleClient idle(farm->ports().proxy);
    QVERIFY(idle.handshaken);
    QTRY_COMPARE_WITH_TIMEOUT(farm->feedClients(), 2, kWaitMs);

    // The next tick only once the reader has everything sent so far, until the farm lets go of
    // the idle client: a loaded machine then slows the test, never leaves the reader behind by
    // more than one tick.
    constexpr qint64 enough = qint64(256) << 20;
    const auto tickWhenCaughtUp = [&] {
        if (reader.frames.isEmpty() || reader.frames.lastKey() + 1 >= farm->feedNextSerial())
            farm->tick();
        return farm->feedClients() < 2 || reader.bytes > enough;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tickWhenCaughtUp(), 30 * kWaitMs);
    QVERIFY(reader.socket.isValid());
    QCOMPARE(farm->feedClients(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle.ended(), kWaitMs);
    QCOMPARE(reader.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(reader.undecodable, 0);
}

// The limits hold as frames are queued, within the flush that passes them, with no later flush
// needed: one for each client, and one for all of them together, which closes the clients
// furthest behind although none passes its own. Each closed client learns so at once.
void TestFarmFeed::backlogIsBoundAsFramesQueue_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<qint64>("clientLimit");
    QTest::addColumn<qint64>("totalLimit");
    QTest::newRow("one client past its own limit") << 1 << (qint64(512) << 10) << (qint64(256) << 20);
    QTest::newRow("three clients past the total") << 3 << (qint64(256) << 20) << (qint64(1) << 20);
}

void TestFarmFeed::backlogIsBoundAsFramesQueue()
{
    QFETCH(int, clients);
    QFETCH(qint64, clientLimit);
    QFETCH(qint64, totalLimit);
    vornfarm::Options options = feedOptions();
    // Records travel without their agendas: enough of them to pass what the system holds.
    options.jobs = 20000;
    options.churn = 4000;
    options.feedBatch = 200;
    options.feedClientBacklogBytes = clientLimit;
    options.feedTotalBacklogBytes = totalLimit;
    auto farm = farmtest::startFarm(options);
    QVERIFY(farm->isRunning());
    std::vector<std::unique_ptr<IdleClient>> idle;
    for (int i = 0; i < clients; ++i) {
        idle.push_back(std::make_unique<IdleClient>(farm->ports().proxy));
        QVERIFY(idle.back()->handshaken);
    }
    QTRY_COMPARE_WITH_TIMEOUT(farm->feedClients(), clients, kWaitMs);

    // Ten ticks, one flush: every job's record, several MiB, more than the system takes for
    // a client that does not read.
    farm->tick(10);
    QTRY_COMPARE_WITH_TIMEOUT(farm->feedClients(), 0, kWaitMs);
    for (const auto& client : idle)
        QTRY_VERIFY_WITH_TIMEOUT(client->ended(), kWaitMs);
}

// A reply that takes longer than the farm's wait for a request is not cut while it goes out.
void TestFarmFeed::slowReaderGetsTheWholeReply()
{
    vornfarm::Options options = feedOptions();
    options.jobs = 2000;
    options.churn = 1000;
    options.feedBatch = 200;
    auto farm = farmtest::startFarm(options);
    qint64 next = 0;
    QTRY_VERIFY_WITH_TIMEOUT((farm->tick(), next = qint64(farm->feedNextSerial())) > 100,
                             10 * kWaitMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(farm->ports().recovery));
    QVERIFY(socket.waitForConnected(kWaitMs));
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
    QByteArray request;
    QDataStream(&request, QIODevice::WriteOnly) << qint64(1) << next - 1;
    socket.write(request);
    QVERIFY(socket.waitForBytesWritten(kWaitMs));
    // Taken slowly, a little at a time, for longer than the farm waits for a request.
    socket.setReadBufferSize(16384);
    QElapsedTimer slow;
    slow.start();
    QByteArray reply;
    while (slow.elapsed() < vornfarm::ProxyFeed::kRecoveryTimeoutMs + 2000 &&
           socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        reply += socket.read(4096);
        QThread::msleep(100); // the slow peer itself
    }
    socket.setReadBufferSize(0);
    while (socket.waitForReadyRead(kWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    QDataStream in(reply);
    QVector<type::NetworkMessage> messages;
    type::stream::readMessages(in, messages);
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(messages.size(), int(next - 1));
    QCOMPARE(messages.last().serial, quint64(next - 1));
}

void TestFarmFeed::serialsSurviveARestart()
{
    QTemporaryDir state;
    auto farm = farmtest::startFarm(feedOptions(state.path()));
    for (int i = 0; i < 3; ++i)
        farm->tick();
    const qint64 before = qint64(farm->feedNextSerial());
    farm.reset();
    farm = farmtest::startFarm(feedOptions(state.path()));
    const qint64 after = qint64(farm->feedNextSerial());
    QVERIFY2(after > before, "a restart handed out a serial again");
    // What the first run sent is still there for a client that missed it.
    const Recovered old = recover(farm->ports().recovery, 1, before - 1);
    QCOMPARE(old.messages.size(), int(before - 1));
    for (const auto& message : old.messages)
        QVERIFY(message.second <= 3);
}

void TestFarmFeed::damagedFeedFiles()
{
    QTemporaryDir state;
    auto farm = farmtest::startFarm(feedOptions(state.path()));
    farm->tick();
    const qint64 before = qint64(farm->feedNextSerial());
    QVERIFY(before > 1);
    farm.reset();

    // One byte of the ring altered: moved aside, not loaded; the recovery port sends fillers.
    const QString ring = state.filePath(QStringLiteral("proxy.ring"));
    QFile file(ring);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x40);
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();
    farm = farmtest::startFarm(feedOptions(state.path()));
    QVERIFY(farm->isRunning());
    QVERIFY(!QFile::exists(ring) || QFile(ring).size() != bytes.size());
    QCOMPARE(QDir(state.path()).entryList({QStringLiteral("proxy.ring.damaged-*")}).size(), 1);
    const Recovered old = recover(farm->ports().recovery, 1, before - 1);
    QCOMPARE(old.messages.size(), int(before - 1));
    for (const auto& message : old.messages)
        QCOMPARE(message.second, 4);
    farm.reset();

    // An unreadable serial file: numbering afresh could reuse serials, so the farm stays down
    // and leaves the file as it is.
    const QString serials = state.filePath(QStringLiteral("proxy.serial"));
    QVERIFY(file.remove() || !QFile::exists(ring));
    QFile serialFile(serials);
    QVERIFY(serialFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    serialFile.write("12345\n");
    serialFile.close();
    vornfarm::Farm refused(feedOptions(state.path()));
    QVERIFY(!refused.start());
    QCOMPARE(refused.startError(), vornfarm::Farm::StartError::Files);
    QVERIFY2(refused.errorString().contains(serials), qPrintable(refused.errorString()));
    QVERIFY(serialFile.open(QIODevice::ReadOnly));
    QCOMPARE(serialFile.readAll(), QByteArray("12345\n"));
    QVERIFY(!QFile::exists(ring));
}

void TestFarmFeed::farmThatFailsKeepsNoRing()
{
    QTemporaryDir state;
    vornfarm::Options options = feedOptions(state.path());
    options.sets = QStringList{QStringLiteral("tick=3"), QStringLiteral("feed_drop_every=x")};
    vornfarm::Farm farm(options);
    QVERIFY(!farm.start());
    QCOMPARE(farm.startError(), vornfarm::Farm::StartError::BadOption);
    QVERIFY2(farm.errorString().contains(QStringLiteral("feed_drop_every")),
             qPrintable(farm.errorString()));
    QVERIFY(!QFile::exists(state.filePath(QStringLiteral("proxy.ring"))));
}

// A request that changes one job sends that job, at once and alone; one that changes nothing
// sends nothing. A finished job woken by a request runs again at the next tick.
void TestFarmFeed::sendsWhatChangedAndNothingElse()
{
    vornfarm::Options options = farmtest::testOptions();
    options.seed = vornfarm::Options::Seed::Demo;
    options.frames = QStringLiteral("off");
    options.workerListeners = 0;
    options.discovery = false;
    auto farm = farmtest::startFarm(options);
    QVERIFY(farm->isRunning());
    // A failed job: a retry sends its frames back to work.
    int finished = 0;
    {
        QReadLocker locker(&farm->model().lock());
        for (const auto& entry : farm->model().jobs()) {
            if (entry.second.status().value() == VnStatus::Failed && entry.second.todo() > 0)
                finished = entry.first;
        }
    }
    QVERIFY(finished > 0);
    FeedWatcher watcher(farm->ports().proxy);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.socket.state() == QAbstractSocket::ConnectedState, kWaitMs);
    const quint64 first = farm->feedNextSerial();

    VnQuery query;
    QVERIFY(farmtest::clientRequest(quint16(farm->ports().supervisor), 100, &query).reply);
    QCOMPARE(farm->feedNextSerial(), first);

    VnCommand retry;
    retry.jobIdList().append(new VnJobId(finished));
    QVERIFY(farmtest::clientRequest(quint16(farm->ports().supervisor), 220, &retry).reply);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.frames.contains(first), kWaitMs);
    QCOMPARE(watcher.frames.value(first), 0);
    QCOMPARE(watcher.ids.value(first), QList<QVariant>{QVariant(finished)});
    QCOMPARE(farm->feedNextSerial(), first + 1);

    farm->tick();
    {
        QReadLocker locker(&farm->model().lock());
        QCOMPARE(farm->model().job(finished)->status().value(), int(VnStatus::Running));
    }
    const quint64 afterTick = farm->feedNextSerial();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.frames.contains(afterTick - 1), kWaitMs);
    bool sentAgain = false;
    for (quint64 serial = first + 1; serial < afterTick; ++serial)
        sentAgain = sentAgain || (watcher.frames.value(serial) == 0 &&
                                  watcher.ids.value(serial).contains(QVariant(finished)));
    QVERIFY(sentAgain);

    VnCommand remove;
    remove.jobIdList().append(new VnJobId(finished));
    QVERIFY(farmtest::clientRequest(quint16(farm->ports().supervisor), 201, &remove).reply);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.frames.contains(afterTick), kWaitMs);
    QCOMPARE(watcher.frames.value(afterTick), 1);
    QCOMPARE(watcher.ids.value(afterTick), QList<QVariant>{QVariant(finished)});
    QCOMPARE(watcher.undecodable, 0);
}

void TestFarmFeed::longJobTravelsSmall_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("short") << 3;
    QTest::newRow("long") << 60000;
}

// A job's record in the feed is the same size whatever its agenda: a change of one frame of a
// long job must not resend every frame, to every client, at every tick. The client stays
// connected while the job runs, and the record still counts the frames.
void TestFarmFeed::longJobTravelsSmall()
{
    QFETCH(int, frames);
    constexpr int kRecordBound = 16 * 1024; // one job's list fields, instances and callbacks
    vornfarm::Options options = feedOptions();
    options.jobs = 1;
    options.churn = 0;
    auto farm = farmtest::startFarm(options);
    QVERIFY(farm->isRunning());
    FeedWatcher watcher(farm->ports().proxy);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.socket.state() == QAbstractSocket::ConnectedState, kWaitMs);

    QStringList names;
    for (int frame = 1; frame <= frames; ++frame)
        names.append(QString::number(frame));
    const int id =
        farmtest::submit(quint16(farm->ports().supervisor), {farmtest::newJob("long", names)})
            .value(0);
    QVERIFY(id > 0);
    // Sent on submission, then again as its frames start.
    const auto framesOfJob = [&] {
        QList<quint64> serials;
        for (auto it = watcher.ids.cbegin(); it != watcher.ids.cend(); ++it) {
            if (watcher.frames.value(it.key()) == 0 && it.value().contains(QVariant(id)))
                serials.append(it.key());
        }
        return serials;
    };
    QTRY_VERIFY_WITH_TIMEOUT((farm->tick(), framesOfJob().size() >= 3), kWaitMs);
    for (quint64 serial : framesOfJob())
        QVERIFY2(watcher.sizes.value(serial) < kRecordBound,
                 qPrintable(QStringLiteral("serial %1: %2 bytes")
                                .arg(serial)
                                .arg(watcher.sizes.value(serial))));
    QCOMPARE(watcher.todo.value(id), frames);
    QCOMPARE(watcher.agendaItems.value(id), 0);
    QCOMPARE(watcher.undecodable, 0);
    QCOMPARE(watcher.socket.state(), QAbstractSocket::ConnectedState);
}

QTEST_MAIN(TestFarmFeed)
#include "tst_farmfeed.moc"
