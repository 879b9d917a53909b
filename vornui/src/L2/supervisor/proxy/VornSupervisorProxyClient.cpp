#include "supervisor/proxy/VornSupervisorProxyClient.h"

#include "supervisor/proxy/ProxyFrames.h"
#include "supervisor/record/RecordMetaTypes.h"
#include "supervisor/record/RecordStream.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace proxy {

Q_LOGGING_CATEGORY(lcProxy, "vorn.proxy", QtInfoMsg)

namespace {

QMutex settingsMutex;

ProxyClientSettings& settingsStore()
{
    static ProxyClientSettings settings = [] {
        ProxyClientSettings fromEnvironment;
        bool ok = false;
        const qint64 mb = qEnvironmentVariable("VORNUI_FEED_HELD_MB").toLongLong(&ok);
        if (ok && mb > 0 && mb < (qint64(1) << 40))
            fromEnvironment.heldBytesLimit = mb << 20;
        return fromEnvironment;
    }();
    return settings;
}

QString keyList(const QList<QVariant>& keys)
{
    QStringList texts;
    for (const QVariant& key : keys)
        texts << key.toString();
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Hands the free heap of every thread's arena back to the system once enough lies free.
void trimHeapIfWorthIt(qint64 freeBytesWorthIt)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 heap = mallinfo2();
    if (qint64(heap.fordblks) >= freeBytesWorthIt)
        malloc_trim(0);
#else
    Q_UNUSED(freeBytesWorthIt)
#endif
}

} // namespace

ProxyClientSettings ProxyClientSettings::current()
{
    QMutexLocker locker(&settingsMutex);
    return settingsStore();
}

void ProxyClientSettings::setCurrent(const ProxyClientSettings& settings)
{
    QMutexLocker locker(&settingsMutex);
    settingsStore() = settings;
}

VornSupervisorProxyClient::VornSupervisorProxyClient(const QUrl& url, QObject* parent,
                                                     quint16 recoveryPort)
    : QObject(parent)
    , m_socket(QString(), QWebSocketProtocol::VersionLatest)
    , m_url(url)
    , m_recoveryPort(recoveryPort)
    , m_heldBytesLimit(ProxyClientSettings::current().heldBytesLimit)
{
    type::registerRecordMetaTypes();
    m_socket.setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    const auto singleShot = [this](auto slot) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, slot);
        return timer;
    };
    m_reconnectTimer = singleShot([this] {
        open();
        emit disconnected();
    });
    m_recoveryIdle = singleShot([this] {
        QTcpSocket* socket = m_recoverySocket;
        // The loop may have been too busy to read: what the system holds is no silence.
        if (socket && socket->waitForReadyRead(0) && m_recoverySocket == socket)
            m_recoveryIdle->start(kRecoveryIdleMs);
        else if (m_recoverySocket == socket && socket)
            finishRecovery(false);
    });
    m_retryTimer = singleShot([this] { pumpRecovery(); });
    m_reloadTimer = singleShot([this] { reloadWindowEnded(); });
    m_heapTimer = new QTimer(this);
    connect(m_heapTimer, &QTimer::timeout, this, [this] { checkHeap(); });
    m_heapTimer->start(kHeapCheckMs);

    connect(&m_socket, &QWebSocket::connected, this, &VornSupervisorProxyClient::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &VornSupervisorProxyClient::onDisconnected);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
            &VornSupervisorProxyClient::onBinaryMessageReceived);
    connect(&m_socket, QOverload<const QList<QSslError>&>::of(&QWebSocket::sslErrors), this,
            &VornSupervisorProxyClient::onSslErrors);
    // A refused connection may end without a disconnected signal.
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this] {
                if (m_socket.state() == QAbstractSocket::UnconnectedState)
                    onDisconnected();
            });
    open();
    // A thread of its own: the loop lives as long as the client and must not hold one of the
    // global pool's few threads (two on a two-core machine) for the whole session.
    m_dispatchPool.setMaxThreadCount(1);
    m_decodePool.setMaxThreadCount(1);
    m_dispatch = QtConcurrent::run(&m_dispatchPool, [this] { dispatchLoop(); });
}

VornSupervisorProxyClient::~VornSupervisorProxyClient()
{
    stop();
    // The task uses the members; it notices the stop within one poll.
    m_dispatch.waitForFinished();
    // Decoded frames are posted to this object: none may be on its way once it is gone.
    m_decodePool.clear();
    m_decodePool.waitForDone();
    disconnect();
    m_socket.disconnect();
    delete m_recoverySocket;
    m_recoverySocket = nullptr;
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void VornSupervisorProxyClient::stop()
{
    m_running = false;
    QMutexLocker locker(&m_mutex);
    m_wake.wakeAll();
}

void VornSupervisorProxyClient::open()
{
    m_socket.open(m_url);
}

void VornSupervisorProxyClient::onConnected()
{
    m_reconnectTimer->stop();
    m_freshConnection = true;
    ++m_connection;
    // Ranges left while the proxy was away get their attempts afresh.
    m_failures = 0;
    emit connected();
    if (m_everConnected) {
        emit reconnected();
        // The owner reloads on the reconnect: reloads asked for before it are part of it.
        m_reloadWanted = false;
        if (!m_reloadTimer->isActive())
            m_reloadTimer->start(m_reloadBackoffMs);
    }
    m_everConnected = true;
    pumpRecovery();
}

void VornSupervisorProxyClient::onDisconnected()
{
    if (m_reconnectTimer->isActive() || !m_running)
        return;
    m_reconnectTimer->start(m_reconnectDelayMs);
}

void VornSupervisorProxyClient::onSslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& error : errors)
        qCWarning(lcProxy).noquote() << "SSL ERROR:" << error.errorString();
}

void VornSupervisorProxyClient::onBinaryMessageReceived(const QByteArray& message)
{
    const qint64 bytes = message.size();
    if (m_queuedBytes.load() + m_pendingBytes.load() + bytes > m_heldBytesLimit) {
        qCWarning(lcProxy) << "the feed holds more than" << m_heldBytesLimit
                           << "bytes undelivered; dropped, lists reload";
        dropHeld();
    }
    m_queuedBytes += bytes;
    // A burst of large frames took the GUI thread for a quarter of a second: decoding happens on
    // the decode thread, in order, and only the serial book-keeping comes back here.
    const int connection = m_connection;
    const int epoch = m_dropEpoch.load();
    m_decodePool.start([this, message, connection, epoch, bytes] {
        if (epoch != m_dropEpoch.load()) {
            m_queuedBytes -= bytes;
            return;
        }
        type::NetworkMessage decoded;
        const FrameStatus status = decodeLiveFrame(message, decoded);
        if (status == FrameStatus::NoSerial) {
            m_queuedBytes -= bytes;
            return;
        }
        // From here on the decoded records are what is held, several times the frame's size.
        const qint64 held = type::stream::heapBytes(decoded);
        m_queuedBytes += held - bytes;
        QMetaObject::invokeMethod(
            this,
            [this, connection, epoch, held, status, decoded] {
                handleFrame(connection, epoch, held, status, decoded);
            },
            Qt::QueuedConnection);
    });
}

void VornSupervisorProxyClient::handleFrame(int connection, int dropEpoch, qint64 held,
                                            FrameStatus status, type::NetworkMessage decoded)
{
    m_queuedBytes -= held;
    if (dropEpoch != m_dropEpoch.load())
        return;
    // Nothing of a frame that does not decode is believed, its serial least of all: the gap it
    // leaves is found, and fetched, by the next whole frame.
    if (status != FrameStatus::Ok) {
        qCWarning(lcProxy) << "undecodable frame ignored";
        return;
    }
    const quint64 serial = decoded.serial;
    // Only the current connection's first frame tells whether the proxy counts afresh.
    const bool fresh = m_freshConnection && connection == m_connection;
    if (connection == m_connection)
        m_freshConnection = false;
    if (!m_firstMessage) {
        const quint64 last = m_lastReceivedSerial;
        const bool back = serial <= last;
        const bool jump =
            back ? last - serial >= kMaxRecoveryRange : serial - last - 1 > kMaxRecoveryRange;
        // A count from the start again, or a leap no gap explains: waiting for the old count
        // would silence the feed for good.
        if ((fresh && back) || jump) {
            qCInfo(lcProxy) << "proxy restarted its serials at" << serial << "after" << last;
            restartSequence();
        }
    }
    quint64 expected = m_lastReceivedSerial + 1;
    if (m_firstMessage) {
        expected = serial;
        m_firstMessage = false;
    }
    if (serial > expected)
        requestMissingMessages(expected, serial - 1);
    m_lastReceivedSerial = qMax(m_lastReceivedSerial, serial);
    store(std::move(decoded), held);
}

bool VornSupervisorProxyClient::store(type::NetworkMessage message, qint64 held)
{
    bool over = false;
    {
        QMutexLocker locker(&m_mutex);
        // Emitted already: a late copy would wait for ever.
        if (m_sequenceStarted && !m_resetRequested && message.serial <= m_lastDispatchedSerial)
            return true;
        const quint64 serial = message.serial;
        auto before = m_pending.find(serial);
        if (before != m_pending.end())
            m_pendingBytes -= before->bytes;
        m_pending.insert(serial, Held{std::move(message), held});
        m_pendingBytes += held;
        over = m_pending.size() > kMaxPending ||
               m_pendingBytes.load() + m_queuedBytes.load() > m_heldBytesLimit;
        m_wake.wakeAll();
    }
    if (!over)
        return true;
    // The gap at the front stays open too long: what waits behind it is dropped and fetched
    // whole by the owner instead.
    qCWarning(lcProxy) << "holding" << m_pending.size() << "messages," << heldBytes()
                       << "bytes, behind a missing one: dropped, lists reload";
    dropHeld();
    return false;
}

void VornSupervisorProxyClient::abortRecovery()
{
    if (QTcpSocket* socket = std::exchange(m_recoverySocket, nullptr)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_recoveryReader.reset();
    m_recoveryIdle->stop();
}

void VornSupervisorProxyClient::restartSequence()
{
    abortRecovery();
    m_retryTimer->stop();
    m_missing.clear();
    m_failures = 0;
    {
        QMutexLocker locker(&m_mutex);
        m_pending.clear();
        m_pendingBytes = 0;
        m_resetRequested = true;
        m_abandonedUpTo = 0;
    }
    m_firstMessage = true;
    m_lastReceivedSerial = 0;
    requestReload();
}

void VornSupervisorProxyClient::dropHeld()
{
    ++m_dropEpoch;
    restartSequence();
}

void VornSupervisorProxyClient::requestMissingMessages(quint64 first, quint64 last)
{
    if (first > last || first == 0)
        return;
    qCDebug(lcProxy) << "Requesting missing messages" << first << last;
    if (last - first + 1 > kMaxRecoveryRange) {
        giveUp(last);
        return;
    }
    addMissing(first, last);
    // Too far behind to catch up by fetching: the owner reloads instead.
    if (m_missing.last() - m_missing.firstKey() + 1 > kMaxRecoveryRange) {
        const quint64 until = m_missing.last();
        qCWarning(lcProxy) << "giving up on messages" << m_missing.firstKey() << "to" << until;
        abortRecovery();
        m_missing.clear();
        giveUp(until);
        return;
    }
    pumpRecovery();
}

void VornSupervisorProxyClient::addMissing(quint64 first, quint64 last)
{
    // Take in every range that overlaps or touches first..last.
    auto it = m_missing.upperBound(first);
    if (it != m_missing.begin()) {
        auto before = std::prev(it);
        if (before.value() + 1 >= first) {
            first = before.key();
            last = qMax(last, before.value());
            it = m_missing.erase(before);
        }
    }
    while (it != m_missing.end() && it.key() <= last + 1) {
        last = qMax(last, it.value());
        it = m_missing.erase(it);
    }
    m_missing.insert(first, last);
}

void VornSupervisorProxyClient::removeMissing(quint64 first, quint64 last)
{
    auto it = m_missing.upperBound(first);
    if (it != m_missing.begin() && std::prev(it).value() >= first)
        --it;
    while (it != m_missing.end() && it.key() <= last) {
        const quint64 from = it.key();
        const quint64 to = it.value();
        it = m_missing.erase(it);
        if (from < first)
            m_missing.insert(from, first - 1);
        if (to > last)
            it = m_missing.insert(last + 1, to);
    }
}

bool VornSupervisorProxyClient::isMissing(quint64 serial) const
{
    auto it = m_missing.upperBound(serial);
    return it != m_missing.begin() && std::prev(it).value() >= serial;
}

void VornSupervisorProxyClient::pumpRecovery()
{
    if (!m_running || m_recoverySocket || m_retryTimer->isActive() || m_missing.isEmpty() ||
        m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    // One request for the lowest range and the ranges close behind it.
    const quint64 first = m_missing.firstKey();
    quint64 last = m_missing.first();
    for (auto it = std::next(m_missing.begin()); it != m_missing.end(); ++it) {
        if (it.key() - last - 1 >= kMergeDistance || it.value() - first + 1 > kMaxRequestSpan)
            break;
        last = it.value();
    }
    last = qMin(last, first + kMaxRequestSpan - 1);
    m_recoveryFirst = first;
    m_recoveryLast = last;

    auto* socket = new QTcpSocket(this);
    // A burst of any size comes in pieces, each decoded and handed on before the next is read.
    socket->setReadBufferSize(kRecoveryReadBytes);
    // Each message is held as it comes, like a live one, within the same budget: a long
    // stall's burst is never all in memory at once.
    auto reader = std::make_shared<RecoveryReplyReader>(
        first, last, RecoveryReplyReader::kMaxReplyBytes,
        [this, socket](type::NetworkMessage&& message, qint64) {
            return m_recoverySocket == socket && takeRecovered(std::move(message));
        });
    m_recoverySocket = socket;
    m_recoveryReader = reader;
    const auto progress = [this, socket] {
        if (m_recoverySocket == socket)
            m_recoveryIdle->start(kRecoveryIdleMs);
    };
    connect(socket, &QTcpSocket::connected, this, [socket, first, last, progress] {
        progress();
        socket->write(recoveryRequest(first, last));
        socket->flush();
    });
    connect(socket, &QTcpSocket::bytesWritten, this, progress);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader, progress] {
        // The sink may drop everything held, and this connection with it.
        const std::shared_ptr<RecoveryReplyReader> alive = reader;
        progress();
        if (alive->append(socket->readAll()) != RecoveryReplyReader::State::NeedMore &&
            m_recoverySocket == socket)
            finishRecovery(alive->state() == RecoveryReplyReader::State::Done);
    });
    const auto ended = [this, socket, reader] {
        if (m_recoverySocket != socket)
            return;
        const std::shared_ptr<RecoveryReplyReader> alive = reader;
        // The reply may have come whole just before the close.
        alive->append(socket->readAll());
        if (m_recoverySocket == socket)
            finishRecovery(alive->state() == RecoveryReplyReader::State::Done);
    };
    connect(socket, &QTcpSocket::disconnected, this, ended);
    connect(socket, &QTcpSocket::errorOccurred, this, ended);
    m_recoveryIdle->start(kRecoveryIdleMs);
    socket->connectToHost(m_url.host(), m_recoveryPort, QIODevice::ReadWrite);
}

bool VornSupervisorProxyClient::takeRecovered(type::NetworkMessage&& message)
{
    // Serials that came live meanwhile are not taken twice.
    if (!isMissing(message.serial))
        return true;
    qCDebug(lcProxy) << "\tSerial:" << message.serial;
    qCDebug(lcProxy) << "\tType:" << message.kind;
    qCDebug(lcProxy).noquote() << "\tIDs:" << keyList(message.ids);
    qCDebug(lcProxy).noquote() << "\tData:" << keyList(message.data.keys());
    const quint64 serial = message.serial;
    const qint64 held = type::stream::heapBytes(message);
    if (!store(std::move(message), held))
        return false; // all held is dropped; the owner reloads
    // Here: a later attempt at the range fetches only what is still missing.
    removeMissing(serial, serial);
    return true;
}

void VornSupervisorProxyClient::finishRecovery(bool succeeded)
{
    const std::shared_ptr<RecoveryReplyReader> reader = m_recoveryReader;
    abortRecovery();
    const quint64 first = m_recoveryFirst;
    const quint64 last = m_recoveryLast;
    if (succeeded) {
        // Serials the reply did not hold are not asked for again.
        removeMissing(first, last);
        m_failures = 0;
        pumpRecovery();
        return;
    }
    if (!m_running)
        return;
    if (reader && reader->overBudget()) {
        qCWarning(lcProxy) << "messages" << first << "to" << last
                           << "do not fit into the feed's byte budget; lists reload";
        dropHeld();
        return;
    }
    // The proxy is away; its next connection tries again from the first attempt.
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    if (m_failedFirst != first) {
        m_failedFirst = first;
        m_failures = 0;
    }
    if (++m_failures < kRecoveryAttempts) {
        qCInfo(lcProxy) << "recovery of" << first << last << "failed, retrying";
        m_retryTimer->start(m_failures * kRetryDelayMs);
        return;
    }
    qCWarning(lcProxy) << "giving up on messages" << first << "to" << last;
    m_failures = 0;
    removeMissing(first, last);
    giveUp(last);
    pumpRecovery();
}

void VornSupervisorProxyClient::giveUp(quint64 last)
{
    {
        QMutexLocker locker(&m_mutex);
        m_abandonedUpTo = qMax(m_abandonedUpTo, last);
        m_wake.wakeAll();
    }
    requestReload();
}

void VornSupervisorProxyClient::requestReload()
{
    if (m_reloadTimer->isActive()) {
        m_reloadWanted = true;
        return;
    }
    emit reloadRequired();
    m_reloadTimer->start(m_reloadBackoffMs);
}

void VornSupervisorProxyClient::reloadWindowEnded()
{
    if (!m_reloadWanted) {
        m_reloadBackoffMs = m_firstReloadBackoffMs;
        return;
    }
    m_reloadWanted = false;
    emit reloadRequired();
    m_reloadBackoffMs = qMin(2 * m_reloadBackoffMs, kMaxReloadBackoffMs);
    m_reloadTimer->start(m_reloadBackoffMs);
}

void VornSupervisorProxyClient::checkHeap()
{
    // On the decode thread, between frames: the trim walks the heaps the decoding fills.
    m_decodePool.start([] { trimHeapIfWorthIt(kHeapTrimFreeBytes); });
}

void VornSupervisorProxyClient::dispatchLoop()
{
    while (m_running) {
        type::NetworkMessage message;
        {
            QMutexLocker locker(&m_mutex);
            if (m_resetRequested) {
                m_resetRequested = false;
                m_sequenceStarted = false;
            }
            auto next = m_pending.end();
            if (!m_sequenceStarted) {
                next = m_pending.begin();
            } else {
                const quint64 wanted = m_lastDispatchedSerial + 1;
                next = m_pending.find(wanted);
                if (next == m_pending.end() && wanted <= m_abandonedUpTo) {
                    // Given up: go on with the first message after the abandoned serials.
                    next = m_pending.lowerBound(wanted);
                    if (next == m_pending.end() || next.key() > m_abandonedUpTo + 1) {
                        m_lastDispatchedSerial = m_abandonedUpTo;
                        continue;
                    }
                }
            }
            if (next == m_pending.end()) {
                m_wake.wait(&m_mutex, kDispatchPollMs);
                continue;
            }
            message = std::move(next->message);
            m_pendingBytes -= next->bytes;
            m_pending.erase(next);
            m_sequenceStarted = true;
            m_lastDispatchedSerial = message.serial;
            // Anything at or below it can never be emitted now.
            while (!m_pending.isEmpty() && m_pending.firstKey() <= message.serial) {
                m_pendingBytes -= m_pending.first().bytes;
                m_pending.erase(m_pending.begin());
            }
        }
        if (!m_running)
            return;
        emitMessage(message);
    }
}

void VornSupervisorProxyClient::emitMessage(const type::NetworkMessage& message)
{
    switch (message.kind) {
    case type::NetworkMessage::JobsUpdated:
        emit jobsUpdated(message.data);
        break;
    case type::NetworkMessage::JobsRemoved:
        emit jobsRemoved(message.ids);
        break;
    case type::NetworkMessage::WorkersUpdated:
        emit workersUpdated(message.data);
        break;
    case type::NetworkMessage::WorkersRemoved:
        emit workersRemoved(message.ids);
        break;
    default:
        break; // fillers of the recovery reply carry nothing
    }
    emit messageDispatched(message.serial);
}

} // namespace proxy
