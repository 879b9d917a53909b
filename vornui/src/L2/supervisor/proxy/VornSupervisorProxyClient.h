#pragma once

#include "supervisor/proxy/ProxyFrames.h"
#include "supervisor/record/NetworkMessage.h"
#include "supervisor/record/VornItemData.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSslError>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>
#include <QWaitCondition>
#include <QWebSocket>

#include <atomic>

class QTimer;

namespace proxy {

// Process-wide settings of the feed connection. Both switches are off by default. The TLS
// credentials come from files named here, never from the program itself; the server's
// certificate is verified (against the system's authorities, plus caFile when given).
struct ProxyClientSettings
{
    bool scrambleFrames = false;
    QString frameKey = QStringLiteral("Vn7q"); // 4 characters, equal to the proxy's
    bool useTlsKey = false;
    QString certificateFile;
    QString privateKeyFile;
    QString caFile;

    static ProxyClientSettings current();
    static void setCurrent(const ProxyClientSettings& settings);
};

// The supervisor proxy's live feed of job and worker changes. Messages leave strictly in serial
// order, each at most once; missed serials are fetched over a short TCP connection to the feed
// host's recovery port, retried, and given up only with a reloadRequired. The signals are
// emitted on a pool thread: connect them queued, with the receiving widget as context.
class VornSupervisorProxyClient : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kWebSocketPort = 50555;
    static constexpr quint16 kRecoveryPort = 50556;
    static constexpr int kDispatchPollMs = 100;
    static constexpr int kReconnectDelayMs = 3000;
    static constexpr int kRecoveryTimeoutMs = 10000;
    static constexpr int kRecoveryAttempts = 3;
    static constexpr int kRetryDelayMs = 250; // times the attempt number
    // Gaps wider than this are not fetched: the owner reloads instead.
    static constexpr quint64 kMaxRecoveryRange = 100000;
    static constexpr int kMaxPending = 50000;
    static constexpr qint64 kMaxFrameBytes = qint64(256) << 20;

    explicit VornSupervisorProxyClient(const QUrl& url, QObject* parent = nullptr,
                                       quint16 recoveryPort = kRecoveryPort);
    ~VornSupervisorProxyClient() override;

    // Ends the dispatch task; no signal of a record follows.
    void stop();
    // Fetches the messages first..last again; nothing happens when first > last.
    void requestMissingMessages(quint64 first, quint64 last);
    // Time between a lost connection and the next attempt.
    void setReconnectDelay(int ms) { m_reconnectDelayMs = ms; }

    QUrl url() const { return m_url; }
    quint16 recoveryPort() const { return m_recoveryPort; }

signals:
    void jobsUpdated(const type::VornItemModelData& data);
    void jobsRemoved(const QVariantList& removedJobIds);
    void workersUpdated(const type::VornItemModelData& data);
    void workersRemoved(const QVariantList& removedWorkerIds);
    void connected();
    void reconnected();
    void disconnected();
    void sendRequired();
    // Some changes could not be fetched again, or the proxy started counting afresh: what
    // the owner shows must be fetched whole.
    void reloadRequired();
    // After each message has left, fillers included: its serial, for monitoring the feed.
    void messageDispatched(quint64 serial);

public slots:
    void onConnected();
    void onDisconnected();
    void onBinaryMessageReceived(const QByteArray& message);
    void onSslErrors(const QList<QSslError>& errors);

private:
    // The serial book-keeping of a frame decoded on the decode thread, back on the GUI thread.
    void handleFrame(int connection, FrameStatus status, type::NetworkMessage decoded);
    void open();
    void applyTls();
    void store(type::NetworkMessage message);
    void startRecovery(quint64 first, quint64 last, int attempt);
    void giveUp(quint64 last);
    void restartSequence();
    void dispatchLoop();
    void emitMessage(const type::NetworkMessage& message);

    // Guarded by m_mutex.
    QMap<quint64, type::NetworkMessage> m_pending;
    bool m_sequenceStarted = false;
    bool m_resetRequested = false;
    quint64 m_abandonedUpTo = 0;

    QWebSocket m_socket;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QUrl m_url;
    quint16 m_recoveryPort;
    // GUI thread only.
    quint64 m_lastReceivedSerial = 0;
    bool m_firstMessage = true;
    bool m_freshConnection = false;
    // Counts connections: a frame decoded after a reconnect is not the new connection's first.
    int m_connection = 0;
    bool m_everConnected = false;
    int m_reconnectDelayMs = kReconnectDelayMs;
    QTimer* m_reconnectTimer = nullptr;
    QList<QObject*> m_recoveries;
    // Ranges whose recovery failed while the feed was down: fetched on the next connection.
    QList<QPair<quint64, quint64>> m_deferred;
    // Counts fresh starts of the serials; retries of an older count are dropped.
    int m_generation = 0;

    std::atomic<quint64> m_lastDispatchedSerial{0};
    std::atomic<bool> m_running{true};
    QThreadPool m_dispatchPool;
    // Frames are decoded here, one after another in arrival order, not on the GUI thread.
    QThreadPool m_decodePool;
    QFuture<void> m_dispatch;
};

} // namespace proxy
