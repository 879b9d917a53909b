#include "ProxyFeed.h"

#include "FeedRecords.h"
#include "FrameServer.h"
#include "Model.h"
#include "Options.h"
#include "Snapshot.h"
#include "WireText.h"

#include "supervisor/record/RecordStream.h"

#include "VnSubjob.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QReadLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <malloc.h>
#include <sys/socket.h>

namespace vornfarm {

namespace {

const QString kDropEveryKey = QStringLiteral("feed_drop_every");
const QString kCloseKey = QStringLiteral("feed_close");
const QString kHoldRecoveryKey = QStringLiteral("feed_recovery_hold");
// The ring file is read back only up to this many bytes.
constexpr qint64 kMaxRingFileBytes = qint64(1) << 31;
constexpr qint64 kMaxSerialFileBytes = 4096;
constexpr int kFlushRetryMs = 5;
constexpr int kFlushWaitMs = 10;
const QByteArray kRingMagic = QByteArrayLiteral("vornfarm feed ring 1\n");
const QByteArray kSerialMagic = QByteArrayLiteral("vornfarm feed serial 1\n");

quint64 fingerprint(const type::VornItemData& item)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    type::stream::writeItemData(out, item);
    return (quint64(qHash(bytes, 0x5eed)) << 32) ^ quint64(qHash(bytes)) ^ quint64(bytes.size());
}

QByteArray encoded(const type::NetworkMessage& message, bool live)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    if (live)
        type::stream::writeLiveFrame(out, message);
    else
        type::stream::writeMessage(out, message);
    return bytes;
}

// "J.S" of every active instance by worker; only live jobs can have one.
FeedRecords::RunningInstances runningInstances(const Model& model)
{
    FeedRecords::RunningInstances running;
    for (int32_t id : model.liveJobs()) {
        const VnJob* job = model.job(id);
        if (!job)
            continue;
        for (const VnSubjob* subjob : job->subjobs()) {
            if (subjob && !subjob->isFinished())
                running[fromWire(subjob->host())].append(
                    QStringLiteral("%1.%2").arg(id).arg(subjob->id()));
        }
    }
    return running;
}

} // namespace

ProxyFeed::ProxyFeed(const Options& options, const QString& stateDir, bool persistent, Model& model,
                     QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_stateDir(stateDir)
    , m_persistent(persistent)
    , m_model(model)
    , m_nextSerial(quint64(qMax<qint64>(1, options.firstSerial)))
{
}

ProxyFeed::~ProxyFeed()
{
    close();
}

QString ProxyFeed::stateFile(const char* name) const
{
    return QDir(m_stateDir).filePath(QString::fromLatin1(name));
}

bool ProxyFeed::start(uint32_t address)
{
    if (m_persistent) {
        if (!loadSerials()) {
            m_stateFailed = true;
            return false;
        }
        if (!m_options.reset)
            loadRing();
    }
    m_server =
        new QWebSocketServer(QStringLiteral("vornfarm"), QWebSocketServer::NonSecureMode, this);
    m_recovery = new QTcpServer(this);
    const QHostAddress host(address);
    // The farm accepts the connections itself and hands them over for the handshake, so that
    // it keeps each client's socket at hand.
    m_listener = new QTcpServer(this);
    if (!m_listener->listen(host, quint16(m_options.proxyPort))) {
        m_error = QStringLiteral("proxy feed on %1:%2: %3")
                      .arg(host.toString())
                      .arg(m_options.proxyPort)
                      .arg(m_listener->errorString());
        return false;
    }
    if (!m_recovery->listen(host, quint16(m_options.recoveryPort))) {
        m_error = QStringLiteral("proxy recovery on %1:%2: %3")
                      .arg(host.toString())
                      .arg(m_options.recoveryPort)
                      .arg(m_recovery->errorString());
        return false;
    }
    connect(m_listener, &QTcpServer::newConnection, this, &ProxyFeed::acceptConnection);
    connect(m_server, &QWebSocketServer::newConnection, this, &ProxyFeed::acceptClient);
    connect(m_recovery, &QTcpServer::newConnection, this, &ProxyFeed::acceptRecovery);
    return true;
}

void ProxyFeed::takeBaseline()
{
    // Clients fetch the farm as it is; only later changes are sent.
    m_model.takeChanges();
    QReadLocker locker(&m_model.lock());
    const FeedRecords::RunningInstances running = runningInstances(m_model);
    for (const Worker& worker : m_model.workers())
        m_sentWorkers.insert(worker.name(),
                             fingerprint(FeedRecords::worker(worker.host(), running)));
    m_baselined = true;
}

bool ProxyFeed::finish(QString* error)
{
    flush();
    if (!m_persistent)
        return true;
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << quint32(m_ring.size());
    for (const auto& entry : m_ring)
        out << entry.first << entry.second;
    return Snapshot::writeSealed(stateFile("proxy.ring"), kRingMagic, body, error);
}

void ProxyFeed::close()
{
    for (QWebSocket* client : qAsConst(m_clients)) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    m_clients.clear();
    m_unsent.clear();
    m_unsentTotal = 0;
    m_sockets.clear();
    m_handshakes.clear();
    if (m_listener)
        m_listener->close();
    if (m_server)
        m_server->close();
    if (m_recovery)
        m_recovery->close();
}

quint16 ProxyFeed::proxyPort() const
{
    return m_listener && m_listener->isListening() ? m_listener->serverPort() : 0;
}

quint16 ProxyFeed::recoveryPort() const
{
    return m_recovery && m_recovery->isListening() ? m_recovery->serverPort() : 0;
}

void ProxyFeed::farmChanged()
{
    if (!m_model.hasChanges() || m_flushQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushQueued = false;
            flushSoon();
        },
        Qt::QueuedConnection);
}

bool ProxyFeed::isFeedKey(const QString& key)
{
    return key == kDropEveryKey || key == kCloseKey || key == kHoldRecoveryKey;
}

QString ProxyFeed::problem(const QString& key, const QString& value)
{
    if (key == kDropEveryKey) {
        bool ok = value.isEmpty();
        const int every = ok ? 0 : value.toInt(&ok);
        return ok && every >= 0
                   ? QString()
                   : QStringLiteral("%1 wants a count of 0 or more, not \"%2\"").arg(key, value);
    }
    if (key == kHoldRecoveryKey)
        return value == QLatin1String("0") || value == QLatin1String("1")
                   ? QString()
                   : QStringLiteral("%1 wants 0 or 1, not \"%2\"").arg(key, value);
    return key == kCloseKey ? QString() : QStringLiteral("%1 is not a feed switch").arg(key);
}

bool ProxyFeed::set(const QString& key, const QString& value)
{
    if (!problem(key, value).isEmpty())
        return false;
    if (key == kDropEveryKey) {
        m_dropEvery = value.isEmpty() ? 0 : value.toInt();
        return true;
    }
    if (key == kCloseKey) {
        for (QWebSocket* client : qAsConst(m_clients))
            client->close();
        return true;
    }
    if (key == kHoldRecoveryKey) {
        m_holdRecovery = value == QLatin1String("1");
        if (!m_holdRecovery)
            releaseHeldReplies();
        return true;
    }
    return false;
}

ProxyFeed::Changes ProxyFeed::collectChanges()
{
    Changes changes;
    // The caller holds the model's read lock.
    // Writers mark under the write lock, so nothing is marked while this reads.
    const Model::Changes marked = m_model.takeChanges();
    for (int32_t id : marked.removedJobs)
        changes.removedJobs.append(QVariant(id));
    for (int32_t id : marked.jobs) {
        const VnJob* job = m_model.job(id);
        if (!job)
            continue;
        type::VornItemData item = FeedRecords::job(*job);
        if (m_options.stampChurnMs)
            stampChurn(id, *job, item);
        changes.jobs.append({QVariant(id), std::move(item)});
    }
    if (!marked.allWorkers && marked.workers.isEmpty())
        return changes;

    const FeedRecords::RunningInstances running = runningInstances(m_model);
    for (const Worker& worker : m_model.workers()) {
        const QString name = worker.name();
        if (!marked.allWorkers && !marked.workers.contains(name))
            continue;
        type::VornItemData item = FeedRecords::worker(worker.host(), running);
        // A look at every worker sends only those that differ from what was sent.
        const quint64 print = fingerprint(item);
        auto sent = m_sentWorkers.find(name);
        if (sent != m_sentWorkers.end() && *sent == print)
            continue;
        m_sentWorkers.insert(name, print);
        changes.workers.append({QVariant(name), std::move(item)});
    }
    return changes;
}

void ProxyFeed::stampChurn(int32_t id, const VnJob& job, type::VornItemData& item) const
{
    const auto state = m_model.jobStates().find(id);
    // Only while churn made the job's latest change: a later one is stamped in seconds.
    if (state == m_model.jobStates().end() || state->second.churnedAtMs == 0 ||
        state->second.churnedAt != job.lastUpdate().value() || !item.element)
        return;
    item.element->lastUpdate = QDateTime::fromMSecsSinceEpoch(state->second.churnedAtMs);
}

void ProxyFeed::flush()
{
    if (!m_server || !m_baselined)
        return;
    if (!m_model.hasChanges())
        return;
    m_model.lock().lockForRead();
    sendChanges(collectChanges());
}

void ProxyFeed::flushSoon()
{
    if (!m_server || !m_baselined || !m_model.hasChanges())
        return;
    // A tick in slices lets go of the model soon; the loop thread never waits for a whole
    // tick (one asked for): it looks again shortly.
    if (!m_model.lock().tryLockForRead(kFlushWaitMs)) {
        if (!m_retryQueued.exchange(true))
            QTimer::singleShot(kFlushRetryMs, this, [this] {
                m_retryQueued = false;
                flushSoon();
            });
        return;
    }
    sendChanges(collectChanges());
}

void ProxyFeed::sendChanges(const Changes& collected)
{
    // Built under the read lock the caller took; sent without it.
    m_model.lock().unlock();
    const Changes& changes = collected;
    if (!changes.removedJobs.isEmpty())
        send(type::NetworkMessage::JobsRemoved, {}, changes.removedJobs);
    sendUpdates(type::NetworkMessage::JobsUpdated, changes.jobs);
    if (!changes.removedWorkers.isEmpty())
        send(type::NetworkMessage::WorkersRemoved, {}, changes.removedWorkers);
    sendUpdates(type::NetworkMessage::WorkersUpdated, changes.workers);
}

void ProxyFeed::sendUpdates(int kind, const QList<std::pair<QVariant, type::VornItemData>>& items)
{
    const int batch = qMax(1, m_options.feedBatch);
    for (int start = 0; start < items.size(); start += batch) {
        type::VornItemModelData data;
        QList<QVariant> ids;
        for (int i = start; i < qMin(items.size(), start + batch); ++i) {
            data.insert(items.at(i).first, items.at(i).second);
            ids.append(items.at(i).first);
        }
        send(kind, data, ids);
    }
}

void ProxyFeed::send(int kind, const type::VornItemModelData& data, const QList<QVariant>& ids)
{
    type::NetworkMessage message;
    message.serial = takeSerial();
    if (message.serial == 0)
        return;
    message.kind = kind;
    message.data = data;
    message.ids = ids;
    m_ring.emplace(message.serial, encoded(message, false));
    while (m_ring.size() > size_t(qMax(1, m_options.feedHistory)))
        m_ring.erase(m_ring.begin());

    const int dropEvery = m_dropEvery;
    ++m_framesMade;
    if (dropEvery > 0 && m_framesMade % quint64(dropEvery) == 0)
        return;
    QByteArray frame = encoded(message, true);
    const QByteArray key = m_options.scrambleKey.toLatin1();
    if (!key.isEmpty()) {
        for (int i = 0; i < frame.size(); ++i)
            frame[i] = char(frame.at(i) ^ key.at(i % key.size()));
    }
    const QList<QWebSocket*> clients = m_clients;
    bool dropped = false;
    for (QWebSocket* client : clients) {
        // Closed while this frame went out.
        if (!m_unsent.contains(client))
            continue;
        const qint64 queued = qMax<qint64>(0, client->sendBinaryMessage(frame));
        auto unsent = m_unsent.find(client);
        if (unsent == m_unsent.end())
            continue;
        *unsent += queued;
        m_unsentTotal += queued;
        // What the system takes at once does not wait here: a reader is not behind by a
        // whole flush.
        client->flush();
        dropped = dropOverBacklog(client) || dropped;
    }
    // What waited for them goes back to the system, not only to the heap.
    if (dropped)
        ::malloc_trim(0);
}

bool ProxyFeed::dropOverBacklog(QWebSocket* client)
{
    // Checked as each frame is queued: a client that stops reading is closed as soon as it is
    // over, not at a later flush that may never come.
    bool dropped = false;
    const qint64 waiting = m_unsent.value(client);
    if (waiting > m_options.feedClientBacklogBytes) {
        qWarning("vornfarm: feed client %s:%u takes no frames (%lld bytes waiting); closed",
                 qPrintable(client->peerAddress().toString()), unsigned(client->peerPort()),
                 waiting);
        dropClient(client, true);
        dropped = true;
    }
    // All clients together: the one furthest behind goes, not the one whose frame tipped the
    // total, which may well be a reader.
    while (m_unsentTotal > m_options.feedTotalBacklogBytes && !m_unsent.isEmpty()) {
        auto furthest = m_unsent.cbegin();
        for (auto it = m_unsent.cbegin(); it != m_unsent.cend(); ++it) {
            if (it.value() > furthest.value())
                furthest = it;
        }
        QWebSocket* behind = furthest.key();
        qWarning("vornfarm: feed clients have %lld bytes waiting; %s:%u, with %lld, closed",
                 m_unsentTotal, qPrintable(behind->peerAddress().toString()),
                 unsigned(behind->peerPort()), furthest.value());
        dropClient(behind, true);
        dropped = true;
    }
    return dropped;
}

void ProxyFeed::dropClient(QWebSocket* client, bool reset)
{
    m_clients.removeAll(client);
    m_unsentTotal -= m_unsent.take(client);
    client->disconnect(this);
    // A client that does not read gets a reset, not a close: a close would leave what the
    // system still holds for it to go out first, which it never does, and the peer would not
    // learn that the farm let go of it.
    const QPointer<QTcpSocket> socket = m_sockets.take(client);
    if (reset && socket && socket->socketDescriptor() >= 0) {
        const linger immediately{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                     sizeof(immediately));
    }
    client->abort();
    client->deleteLater();
}

quint64 ProxyFeed::takeSerial()
{
    if (m_persistent && m_nextSerial > m_reservedUntil && !reserveSerials()) {
        // Without a reserved block a restart could hand out this serial again.
        qWarning("vornfarm: cannot reserve feed serials in %s", qPrintable(m_stateDir));
        return 0;
    }
    return m_nextSerial++;
}

bool ProxyFeed::reserveSerials()
{
    const quint64 until = m_nextSerial + kSerialBlock - 1;
    QString error;
    if (!Snapshot::writeSealed(stateFile("proxy.serial"), kSerialMagic,
                               QByteArray::number(until) + '\n', &error)) {
        qWarning("vornfarm: %s", qPrintable(error));
        return false;
    }
    m_reservedUntil = until;
    return true;
}

bool ProxyFeed::loadSerials()
{
    QFile file(stateFile("proxy.serial"));
    if (!file.exists())
        return true;
    QByteArray body;
    QString problem = !file.open(QIODevice::ReadOnly) ? file.errorString()
                      : file.size() > kMaxSerialFileBytes
                          ? QStringLiteral("it is too large")
                          : Snapshot::readSealed(file.readAll(), kSerialMagic, &body);
    bool ok = false;
    const quint64 reserved = body.trimmed().toULongLong(&ok);
    if (problem.isEmpty() && !ok)
        problem = QStringLiteral("it holds no serial");
    if (!problem.isEmpty()) {
        // Numbering afresh could hand a client a serial it already has: a person decides.
        m_error = QStringLiteral("cannot read the feed's serials from %1: %2; move it away to "
                                 "number the feed afresh")
                      .arg(file.fileName(), problem);
        return false;
    }
    m_nextSerial = qMax(m_nextSerial, reserved + 1);
    return true;
}

void ProxyFeed::loadRing()
{
    QFile file(stateFile("proxy.ring"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray body;
    const QString problem = file.size() > kMaxRingFileBytes
                                ? QStringLiteral("it is too large")
                                : Snapshot::readSealed(file.readAll(), kRingMagic, &body);
    if (!problem.isEmpty()) {
        file.close();
        // Kept for a look, never loaded or overwritten; the recovery port sends fillers.
        const QString kept = Snapshot::moveAsideFile(file.fileName());
        qWarning("vornfarm: %s is damaged: %s; kept as %s", qPrintable(file.fileName()),
                 qPrintable(problem),
                 qPrintable(kept.isEmpty() ? QStringLiteral("(could not be moved)") : kept));
        return;
    }
    QDataStream in(body);
    quint32 count = 0;
    in >> count;
    // Each entry takes at least its serial and a byte count.
    if (qint64(count) * 12 > body.size())
        return;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint64 serial = 0;
        QByteArray bytes;
        in >> serial >> bytes;
        if (in.status() == QDataStream::Ok && serial < m_nextSerial)
            m_ring.emplace(serial, bytes);
    }
    while (m_ring.size() > size_t(qMax(1, m_options.feedHistory)))
        m_ring.erase(m_ring.begin());
}

void ProxyFeed::acceptConnection()
{
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        // Sockets whose handshake failed are gone by now.
        for (auto it = m_handshakes.begin(); it != m_handshakes.end();)
            it = it.value() ? std::next(it) : m_handshakes.erase(it);
        m_handshakes.insert({socket->peerAddress().toString(), socket->peerPort()}, socket);
        m_server->handleConnection(socket);
    }
}

void ProxyFeed::acceptClient()
{
    while (QWebSocket* client = m_server->nextPendingConnection()) {
        const QPointer<QTcpSocket> socket =
            m_handshakes.take({client->peerAddress().toString(), client->peerPort()});
        if (!FrameServer::admitConnection(client)) {
            client->abort();
            client->deleteLater();
            continue;
        }
        m_clients.append(client);
        m_unsent.insert(client, 0);
        m_sockets.insert(client, socket);
        // The client sends nothing; whatever arrives is ignored, but never piles up.
        client->setMaxAllowedIncomingMessageSize(4096);
        client->setMaxAllowedIncomingFrameSize(4096);
        connect(client, &QWebSocket::disconnected, this, [this, client] { dropClient(client); });
        connect(client, &QWebSocket::bytesWritten, this, [this, client](qint64 written) {
            // Frame headers count here too: the estimate errs on the low side, never below 0.
            auto unsent = m_unsent.find(client);
            if (unsent != m_unsent.end()) {
                const qint64 taken = qMin(*unsent, written);
                *unsent -= taken;
                m_unsentTotal -= taken;
            }
        });
    }
}

void ProxyFeed::acceptRecovery()
{
    while (QTcpSocket* socket = m_recovery->nextPendingConnection()) {
        if (!FrameServer::admitConnection(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answerRecovery(socket); });
        // A peer that never sends its request, or stops taking the reply, does not keep the
        // connection; a reply still going out is never cut, however long a loaded peer takes.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket, idle] {
            // The loop may have been too busy to write: what the peer takes now is progress.
            if (socket->bytesToWrite() > 0 && socket->flush())
                idle->start();
            else
                socket->abort();
        });
        connect(socket, &QTcpSocket::bytesWritten, idle, [idle] { idle->start(); });
        idle->start(kRecoveryTimeoutMs);
    }
}

void ProxyFeed::answerRecovery(QTcpSocket* socket)
{
    if (socket->bytesAvailable() < kRecoveryRequestSize)
        return;
    QDataStream in(socket);
    qint64 first = 0;
    qint64 last = 0;
    in >> first >> last;
    socket->disconnect(this);
    if (first > last || first < 1) {
        QByteArray empty;
        QDataStream(&empty, QIODevice::WriteOnly) << quint32(0);
        socket->write(empty);
    } else if (quint64(last - first) + 1 > kMaxRecoveryRange) {
        socket->abort();
        return;
    } else {
        QByteArray reply;
        QDataStream(&reply, QIODevice::WriteOnly) << quint32(last - first + 1);
        socket->write(reply);
        for (quint64 serial = quint64(first); serial <= quint64(last); ++serial) {
            const auto found = m_ring.find(serial);
            QByteArray message;
            if (found != m_ring.end()) {
                message = found->second;
            } else {
                type::NetworkMessage filler;
                filler.serial = serial;
                filler.kind = kFillerKind;
                message = encoded(filler, false);
            }
            if (serial == quint64(last) && m_holdRecovery) {
                // Kept back with the connection, which no idle limit closes meanwhile.
                for (QTimer* idle : socket->findChildren<QTimer*>()) {
                    idle->disconnect();
                    idle->stop();
                }
                m_heldReplies.insert(socket, message);
                connect(socket, &QObject::destroyed, this,
                        [this, socket] { m_heldReplies.remove(socket); });
                return;
            }
            socket->write(message);
        }
    }
    socket->disconnectFromHost();
}

void ProxyFeed::releaseHeldReplies()
{
    const QHash<QTcpSocket*, QByteArray> held = std::exchange(m_heldReplies, {});
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        it.key()->write(it.value());
        it.key()->disconnectFromHost();
    }
}

} // namespace vornfarm
