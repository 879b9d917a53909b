#include "supervisor/proxy/VornSupervisorProxyClient.h"

#include "supervisor/proxy/ProxyFrames.h"
#include "supervisor/record/RecordMetaTypes.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

namespace proxy {

Q_LOGGING_CATEGORY(lcProxy, "vorn.proxy", QtInfoMsg)

namespace {

QMutex settingsMutex;
ProxyClientSettings& settingsStore()
{
    static ProxyClientSettings settings;
    return settings;
}

QString keyList(const QList<QVariant>& keys)
{
    QStringList texts;
    for (const QVariant& key : keys)
        texts << key.toString();
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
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
{
    type::registerRecordMetaTypes();
    m_socket.setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        open();
        emit disconnected();
    });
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
    if (ProxyClientSettings::current().useTlsKey)
        applyTls();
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
    for (QObject* recovery : qAsConst(m_recoveries))
        delete recovery;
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

void VornSupervisorProxyClient::applyTls()
{
    const ProxyClientSettings settings = ProxyClientSettings::current();
    QSslConfiguration tls = m_socket.sslConfiguration();
    QFile certificateFile(settings.certificateFile);
    QFile keyFile(settings.privateKeyFile);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        qCWarning(lcProxy) << "TLS credentials not readable:" << settings.certificateFile
                           << settings.privateKeyFile;
        return;
    }
    tls.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    if (!settings.caFile.isEmpty()) {
        QList<QSslCertificate> authorities = tls.caCertificates();
        authorities += QSslCertificate::fromPath(settings.caFile, QSsl::Pem);
        tls.setCaCertificates(authorities);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket.setSslConfiguration(tls);
}

void VornSupervisorProxyClient::onConnected()
{
    m_reconnectTimer->stop();
    m_freshConnection = true;
    ++m_connection;
    const QList<QPair<quint64, quint64>> deferred = std::exchange(m_deferred, {});
    for (const auto& range : deferred)
        startRecovery(range.first, range.second, 1);
    emit connected();
    if (m_everConnected)
        emit reconnected();
    m_everConnected = true;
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
    // A burst of large frames took the GUI thread for a quarter of a second: decoding happens on
    // the decode thread, in order, and only the serial book-keeping comes back here.
    const ProxyClientSettings settings = ProxyClientSettings::current();
    const int connection = m_connection;
    m_decodePool.start([this, message, settings, connection] {
        const QByteArray frame =
            settings.scrambleFrames ? descramble(message, settings.frameKey.toLatin1()) : message;
        type::NetworkMessage decoded;
        const FrameStatus status = decodeLiveFrame(frame, decoded);
        if (status == FrameStatus::NoSerial)
            return;
        QMetaObject::invokeMethod(
            this, [this, connection, status, decoded] { handleFrame(connection, status, decoded); },
            Qt::QueuedConnection);
    });
}

void VornSupervisorProxyClient::handleFrame(int connection, FrameStatus status,
                                            type::NetworkMessage decoded)
{
    const quint64 serial = decoded.serial;
    // Only the current connection's first frame tells whether the proxy counts afresh.
    const bool fresh = m_freshConnection && connection == m_connection;
    if (connection == m_connection)
        m_freshConnection = false;
    if (!m_firstMessage && fresh && serial <= m_lastReceivedSerial) {
        // A proxy that counts from the start again: waiting for the old count would silence
        // the feed for good.
        qCInfo(lcProxy) << "proxy restarted its serials at" << serial;
        restartSequence();
    }
    quint64 expected = m_lastReceivedSerial + 1;
    if (m_firstMessage) {
        expected = serial;
        m_firstMessage = false;
    }
    const bool ok = status == FrameStatus::Ok;
    if (serial > expected || !ok)
        // An undecodable frame is never applied: its serial is fetched with the gap.
        requestMissingMessages(qMin(expected, serial), ok ? serial - 1 : serial);
    m_lastReceivedSerial = qMax(m_lastReceivedSerial, serial);
    if (ok)
        store(std::move(decoded));
}

void VornSupervisorProxyClient::store(type::NetworkMessage message)
{
    QMutexLocker locker(&m_mutex);
    // Emitted already: a late copy would wait for ever.
    if (m_sequenceStarted && !m_resetRequested && message.serial <= m_lastDispatchedSerial)
        return;
    m_pending.insert(message.serial, std::move(message));
    if (m_pending.size() > kMaxPending) {
        // The gap at the front stays open too long: skip it and have the owner reload.
        m_abandonedUpTo = qMax(m_abandonedUpTo, m_pending.firstKey() - 1);
        QMetaObject::invokeMethod(this, &VornSupervisorProxyClient::reloadRequired,
                                  Qt::QueuedConnection);
    }
    m_wake.wakeAll();
}

void VornSupervisorProxyClient::restartSequence()
{
    for (QObject* recovery : qAsConst(m_recoveries))
        recovery->deleteLater();
    m_recoveries.clear();
    m_deferred.clear();
    ++m_generation;
    {
        QMutexLocker locker(&m_mutex);
        m_pending.clear();
        m_resetRequested = true;
        m_abandonedUpTo = 0;
    }
    m_firstMessage = true;
    m_lastReceivedSerial = 0;
    emit reloadRequired();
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
    startRecovery(first, last, 1);
}

void VornSupervisorProxyClient::startRecovery(quint64 first, quint64 last, int attempt)
{
    auto* socket = new QTcpSocket(this);
    auto* timer = new QTimer(socket);
    auto reader = std::make_shared<RecoveryReplyReader>(first, last);
    m_recoveries.append(socket);
    timer->setSingleShot(true);

    // Ends this attempt once: stores a complete reply, or tries again, or gives up.
    auto finish = [this, socket, reader, first, last, attempt] {
        if (!m_recoveries.removeOne(socket))
            return;
        socket->disconnect(this);
        reader->append(socket->readAll());
        socket->abort();
        socket->deleteLater();
        if (reader->state() == RecoveryReplyReader::State::Done) {
            for (const type::NetworkMessage& message : reader->messages()) {
                qCDebug(lcProxy) << "\tSerial:" << message.serial;
                qCDebug(lcProxy) << "\tType:" << message.kind;
                qCDebug(lcProxy).noquote() << "\tIDs:" << keyList(message.ids);
                qCDebug(lcProxy).noquote() << "\tData:" << keyList(message.data.keys());
                store(message);
            }
            return;
        }
        if (!m_running)
            return;
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            // The proxy is away; its next connection tries again from the first attempt.
            m_deferred.append({first, last});
            return;
        }
        if (attempt < kRecoveryAttempts) {
            qCInfo(lcProxy) << "recovery of" << first << last << "failed, retrying";
            const int generation = m_generation;
            QTimer::singleShot(attempt * kRetryDelayMs, this,
                               [this, first, last, attempt, generation] {
                                   if (generation == m_generation)
                                       startRecovery(first, last, attempt + 1);
                               });
            return;
        }
        qCWarning(lcProxy) << "giving up on messages" << first << "to" << last;
        giveUp(last);
    };
    connect(timer, &QTimer::timeout, this, finish);
    connect(socket, &QTcpSocket::connected, this, [socket, first, last] {
        socket->write(recoveryRequest(first, last));
        socket->flush();
    });
    connect(socket, &QTcpSocket::readyRead, this, [socket, reader, finish] {
        if (reader->append(socket->readAll()) != RecoveryReplyReader::State::NeedMore)
            finish();
    });
    connect(socket, &QTcpSocket::disconnected, this, finish);
    connect(socket, &QTcpSocket::errorOccurred, this, [socket, reader, finish] {
        // The reply may have come whole just before the close.
        reader->append(socket->readAll());
        finish();
    });
    timer->start(kRecoveryTimeoutMs);
    socket->connectToHost(m_url.host(), m_recoveryPort, QIODevice::ReadWrite);
}

void VornSupervisorProxyClient::giveUp(quint64 last)
{
    {
        QMutexLocker locker(&m_mutex);
        m_abandonedUpTo = qMax(m_abandonedUpTo, last);
        m_wake.wakeAll();
    }
    emit reloadRequired();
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
            message = std::move(next.value());
            m_pending.erase(next);
            m_sequenceStarted = true;
            m_lastDispatchedSerial = message.serial;
            // Anything at or below it can never be emitted now.
            while (!m_pending.isEmpty() && m_pending.firstKey() <= message.serial)
                m_pending.erase(m_pending.begin());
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
