// The proxy client against the stand-in farm's feed over loopback, through everything that
// breaks a feed: a burst of changes, frames withheld by the farm, the WebSocket dropped and the
// farm restarted on its state folder. The client must end with exactly the farm's records.
#include "Farm.h"
#include "Model.h"

#include "supervisor/RecordConversion.h"
#include "supervisor/proxy/ProxyFrames.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "supervisor/record/RecordMetaTypes.h"
#include "supervisor/record/RecordStream.h"

#include <QReadLocker>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 120000;
constexpr int kChurnPerTick = 1000;
constexpr int kTicks = 10;

QByteArray bodyOf(const type::VornElement& element)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    if (const type::VornJob* job = element.asJob())
        type::stream::writeJobBody(out, *job);
    else if (const type::VornWorker* worker = element.asWorker())
        type::stream::writeWorkerBody(out, *worker);
    return bytes;
}

// Record key to the stream form of its body.
using Mirror = QMap<QVariant, QByteArray>;

Mirror farmState(vornfarm::Farm& farm)
{
    Mirror state;
    QReadLocker locker(&farm.model().lock());
    for (const auto& entry : farm.model().jobs()) {
        // The feed carries a job without its agenda.
        const std::shared_ptr<type::VornJob> job = util::toVornJob(&entry.second);
        job->agenda.clear();
        state.insert(QVariant(entry.first), bodyOf(*job));
    }
    for (const vornfarm::Worker& worker : farm.model().workers())
        state.insert(QVariant(worker.name()), bodyOf(*util::toVornWorker(&worker.host())));
    return state;
}

// A farm of 2000 jobs on free ports whose every tick changes kChurnPerTick of them, sent
// feedBatch records to a message.
vornfarm::Options churningFarm(int feedBatch)
{
    vornfarm::Options options;
    options.seed = vornfarm::Options::Seed::Scale;
    options.jobs = 2000;
    options.workers = 20;
    options.churn = kChurnPerTick;
    options.feedBatch = feedBatch;
    options.port = options.workerPort = options.proxyPort = options.recoveryPort = 0;
    options.workerListeners = 0;
    options.discovery = false;
    options.tickMs = 0;
    options.hostsFile.clear();
    return options;
}

// The farm's own account of serials first..last: kind by serial, fillers included.
QMap<quint64, int> farmMessages(quint16 recoveryPort, quint64 first, quint64 last)
{
    QMap<quint64, int> kinds;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, recoveryPort);
    if (!socket.waitForConnected(kWaitMs))
        return kinds;
    socket.write(proxy::recoveryRequest(first, last));
    proxy::RecoveryReplyReader reader(first, last);
    while (reader.state() == proxy::RecoveryReplyReader::State::NeedMore &&
           socket.waitForReadyRead(kWaitMs))
        reader.append(socket.readAll());
    for (const type::NetworkMessage& message : reader.messages())
        kinds.insert(message.serial, message.kind);
    return kinds;
}

} // namespace

class TestProxyReliability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { type::registerRecordMetaTypes(); }
    void clientEndsWithTheFarmsState();
    void longStallIsTakenAsItComes();
};

void TestProxyReliability::clientEndsWithTheFarmsState()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    vornfarm::Options options = churningFarm(20);
    options.stateDir = state.path();
    auto farm = std::make_unique<vornfarm::Farm>(options);
    QVERIFY2(farm->start(), qPrintable(farm->errorString()));
    const vornfarm::FarmPorts ports = farm->ports();
    QVERIFY(ports.proxy > 0 && ports.recovery > 0);

    proxy::VornSupervisorProxyClient client(
        QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(ports.proxy)), nullptr,
        quint16(ports.recovery));
    client.setReconnectDelay(100);

    // The owner's side: a full fetch at the start and after every reconnect, then the feed.
    Mirror mirror = farmState(*farm);
    QList<quint64> dispatched;
    int reloads = 0;
    int reconnects = 0;
    qint64 records = 0;
    QObject owner;
    const auto update = [&](const type::VornItemModelData& data) {
        for (auto it = data.begin(); it != data.end(); ++it) {
            mirror.insert(it.key(), bodyOf(*it->element));
            ++records;
        }
    };
    const auto remove = [&](const QVariantList& ids) {
        for (const QVariant& id : ids)
            mirror.remove(id);
    };
    using Client = proxy::VornSupervisorProxyClient;
    connect(&client, &Client::jobsUpdated, &owner, update, Qt::QueuedConnection);
    connect(&client, &Client::workersUpdated, &owner, update, Qt::QueuedConnection);
    connect(&client, &Client::jobsRemoved, &owner, remove, Qt::QueuedConnection);
    connect(&client, &Client::workersRemoved, &owner, remove, Qt::QueuedConnection);
    connect(
        &client, &Client::messageDispatched, &owner,
        [&](quint64 serial) { dispatched.append(serial); }, Qt::QueuedConnection);
    connect(
        &client, &Client::reloadRequired, &owner,
        [&] {
            ++reloads;
            mirror = farmState(*farm);
        },
        Qt::QueuedConnection);
    connect(
        &client, &Client::reconnected, &owner,
        [&] {
            ++reconnects;
            mirror = farmState(*farm);
        },
        Qt::QueuedConnection);
    QSignalSpy connected(&client, &Client::connected);
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWaitMs);

    int ticksRun = 0;
    const auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i, ++ticksRun) {
            farm->tick();
            QCoreApplication::processEvents();
        }
    };
    // The feed's start for this client: its first message (earlier ones went out before the
    // farm counted it as a client).
    QTRY_VERIFY_WITH_TIMEOUT((ticks(1), !dispatched.isEmpty()), kWaitMs);
    const quint64 start = dispatched.first();
    // Every third frame is withheld, so the client recovers a third of the feed.
    QVERIFY(farm->set(QStringLiteral("feed_drop_every"), QStringLiteral("3")));
    ticks(3);
    // The WebSocket drops mid-burst; the farm goes on meanwhile.
    QVERIFY(farm->set(QStringLiteral("feed_close"), QStringLiteral("1")));
    ticks(2);
    QTRY_VERIFY_WITH_TIMEOUT(reconnects >= 1, kWaitMs);
    ticks(2);

    // A restart on the same state folder and ports, mid-stream.
    const quint64 serialBeforeRestart = farm->feedNextSerial();
    farm.reset();
    options.proxyPort = ports.proxy;
    options.recoveryPort = ports.recovery;
    farm = std::make_unique<vornfarm::Farm>(options);
    QVERIFY2(farm->start(), qPrintable(farm->errorString()));
    QVERIFY(farm->feedNextSerial() > serialBeforeRestart); // never reused
    QTRY_VERIFY_WITH_TIMEOUT(reconnects >= 2, kWaitMs);
    QVERIFY(farm->set(QStringLiteral("feed_drop_every"), QStringLiteral("3")));
    ticks(kTicks - 7);
    // The last frame goes out, so the client learns of every gap before it.
    QVERIFY(farm->set(QStringLiteral("feed_drop_every"), QString()));
    ticks(1);

    const quint64 last = farm->feedNextSerial() - 1;
    QTRY_VERIFY_WITH_TIMEOUT(!dispatched.isEmpty() && dispatched.last() == last, kWaitMs);

    // Every serial at most once and in order; none of the farm's messages lost.
    for (int i = 1; i < dispatched.size(); ++i)
        QVERIFY2(dispatched.at(i) > dispatched.at(i - 1), "serials out of order or repeated");
    const QMap<quint64, int> sent = farmMessages(quint16(ports.recovery), start, last);
    QCOMPARE(quint64(sent.size()), last - start + 1);
    int withContent = 0;
    int lost = 0;
    const QSet<quint64> seen(dispatched.begin(), dispatched.end());
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (it.value() > type::NetworkMessage::WorkersRemoved)
            continue; // a filler: a serial the restart skipped
        ++withContent;
        if (!seen.contains(it.key()))
            ++lost;
    }
    QCOMPARE(lost, 0);
    QCOMPARE(reloads, 0);

    const Mirror expected = farmState(*farm);
    QCOMPARE(mirror.size(), expected.size());
    int differing = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        differing += mirror.value(it.key()) != it.value() ? 1 : 0;
    QCOMPARE(differing, 0);
    qInfo("changes made %d, feed messages %d (serials %llu..%llu, %d fillers), records received "
          "%lld, messages dispatched %d, lost %d, reconnects %d",
          ticksRun * kChurnPerTick, withContent, start, last, int(sent.size()) - withContent,
          records, int(dispatched.size()), lost, reconnects);
}

// After a long stall the client fetches thousands of messages again. It hands each on as it
// arrives: while the farm still keeps the last message of a reply back, what came before it is
// already in the owner's hands, in order, once each; and the owner ends with the farm's state.
void TestProxyReliability::longStallIsTakenAsItComes()
{
    vornfarm::Farm farm(churningFarm(5));
    QVERIFY2(farm.start(), qPrintable(farm.errorString()));
    using Client = proxy::VornSupervisorProxyClient;
    Client client(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(farm.ports().proxy)), nullptr,
                  quint16(farm.ports().recovery));

    Mirror mirror = farmState(farm);
    QList<quint64> dispatched;
    int reloads = 0;
    QObject owner;
    const auto update = [&](const type::VornItemModelData& data) {
        for (auto it = data.begin(); it != data.end(); ++it)
            mirror.insert(it.key(), bodyOf(*it->element));
    };
    const auto remove = [&](const QVariantList& ids) {
        for (const QVariant& id : ids)
            mirror.remove(id);
    };
    connect(&client, &Client::jobsUpdated, &owner, update, Qt::QueuedConnection);
    connect(&client, &Client::workersUpdated, &owner, update, Qt::QueuedConnection);
    connect(&client, &Client::jobsRemoved, &owner, remove, Qt::QueuedConnection);
    connect(&client, &Client::workersRemoved, &owner, remove, Qt::QueuedConnection);
    connect(
        &client, &Client::messageDispatched, &owner,
        [&](quint64 serial) { dispatched.append(serial); }, Qt::QueuedConnection);
    connect(
        &client, &Client::reloadRequired, &owner, [&] { ++reloads; }, Qt::QueuedConnection);
    QSignalSpy connected(&client, &Client::connected);
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        (farm.tick(), QCoreApplication::processEvents(), !dispatched.isEmpty()), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(dispatched.last(), farm.feedNextSerial() - 1, kWaitMs);

    // The stall: every frame is withheld for a while, thousands of messages.
    const quint64 stallFrom = farm.feedNextSerial();
    QVERIFY(farm.set(QStringLiteral("feed_drop_every"), QStringLiteral("1")));
    while (farm.feedNextSerial() - stallFrom < 3 * Client::kMaxRequestSpan)
        farm.tick();
    QVERIFY(farm.set(QStringLiteral("feed_recovery_hold"), QStringLiteral("1")));
    QVERIFY(farm.set(QStringLiteral("feed_drop_every"), QString()));
    farm.tick();
    // The first reply lacks its last message, so it has not ended; what it brought is taken.
    QTRY_VERIFY_WITH_TIMEOUT(dispatched.last() >= stallFrom + Client::kMaxRequestSpan / 2, kWaitMs);
    QVERIFY(dispatched.last() < stallFrom + Client::kMaxRequestSpan - 1);
    QVERIFY(farm.set(QStringLiteral("feed_recovery_hold"), QStringLiteral("0")));

    const quint64 last = farm.feedNextSerial() - 1;
    QTRY_COMPARE_WITH_TIMEOUT(dispatched.last(), last, kWaitMs);
    for (int i = 1; i < dispatched.size(); ++i)
        QVERIFY2(dispatched.at(i) == dispatched.at(i - 1) + 1, "a serial missed, repeated or late");
    QCOMPARE(reloads, 0);
    QCOMPARE(client.heldBytes(), qint64(0));
    const Mirror expected = farmState(farm);
    QCOMPARE(mirror.size(), expected.size());
    int differing = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        differing += mirror.value(it.key()) != it.value() ? 1 : 0;
    QCOMPARE(differing, 0);
}

// On a loaded machine (a parallel build, a two-core CI runner) the farm's ticks alone take
// minutes. Every wait above is a condition with its own generous limit; the function's limit is
// raised to match, still below the suite's per-test limit.
int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "540000");
    QCoreApplication app(argc, argv);
    TestProxyReliability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_proxyreliability.moc"
