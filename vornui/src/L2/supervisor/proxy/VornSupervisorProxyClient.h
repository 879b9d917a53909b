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

class QTcpSocket;
class QTimer;

namespace proxy {

class RecoveryReplyReader;

// Process-wide settings of the feed client. The feed is plain WebSocket: the proxy and the
// program talk over a trusted network.
struct ProxyClientSettings
{
    static constexpr qint64 kDefaultHeldBytesLimit = qint64(512) << 20;

    // Memory the client may hold in messages while it waits for a missing serial (and in
    // frames waiting to be decoded), counted as decoded; beyond it, it drops what it holds and
    // the owner reloads. At start-up taken from VORNUI_FEED_HELD_MB (mebibytes) when that is
    // set.
    qint64 heldBytesLimit = kDefaultHeldBytesLimit;

    static ProxyClientSettings current();
    static void setCurrent(const ProxyClientSettings& settings);
};

// The supervisor proxy's live feed of job and worker changes. Messages leave strictly in serial
// order, each at most once. Missed serials are gathered into ranges and fetched again over one
// short TCP connection at a time to the feed host's recovery port; a range that fails after
// retries, a jump no gap explains, or a hold that outgrows its byte budget end in a
// reloadRequired, of which the owner gets at most one per back-off period. The signals are
// emitted on a pool thread: connect them queued, with the receiving widget as context.
class VornSupervisorProxyClient : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kWebSocketPort = 50555;
    static constexpr quint16 kRecoveryPort = 50556;
    static constexpr int kDispatchPollMs = 100;
    static constexpr int kReconnectDelayMs = 3000;
    // A recovery connection is given up after this long without a byte either way; a loaded
    // proxy may take a while, but it keeps writing once it started.
    static constexpr int kRecoveryIdleMs = 30000;
    static constexpr int kRecoveryAttempts = 3;
    static constexpr int kRetryDelayMs = 250; // times the attempt number
    // Gaps, and jumps of the serial back, wider than this are not fetched: the proxy counts
    // afresh and the owner reloads.
    static constexpr quint64 kMaxRecoveryRange = 100000;
    // One request covers at most this many serials, and takes in a later missing range only
    // when fewer than kMergeDistance serials that came already lie between.
    static constexpr quint64 kMaxRequestSpan = 5000;
    static constexpr quint64 kMergeDistance = 64;
    // A recovery reply is read this much at a time.
    static constexpr qint64 kRecoveryReadBytes = qint64(1) << 20;
    static constexpr int kMaxPending = 50000;
    static constexpr qint64 kMaxFrameBytes = qint64(256) << 20;
    // Reloads asked for within the back-off merge into one at its end; the back-off doubles
    // while they keep coming and starts again at the first value after a quiet period.
    static constexpr int kFirstReloadBackoffMs = 2000;
    static constexpr int kMaxReloadBackoffMs = 60000;
    // Freed records stay with the heap of the thread that decoded them; once this much lies
    // free the heap is handed back to the system.
    static constexpr int kHeapCheckMs = 5000;
    static constexpr qint64 kHeapTrimFreeBytes = qint64(64) << 20;

    explicit VornSupervisorProxyClient(const QUrl& url, QObject* parent = nullptr,
                                       quint16 recoveryPort = kRecoveryPort);
    ~VornSupervisorProxyClient() override;

    // Ends the dispatch task; no signal of a record follows.
    void stop();
    // Fetches the messages first..last again; nothing happens when first > last.
    void requestMissingMessages(quint64 first, quint64 last);
    // Time between a lost connection and the next attempt.
    void setReconnectDelay(int ms) { m_reconnectDelayMs = ms; }
    // The first reload back-off (the later ones double it).
    void setReloadBackoff(int ms) { m_firstReloadBackoffMs = m_reloadBackoffMs = ms; }
    void setHeldBytesLimit(qint64 bytes) { m_heldBytesLimit = bytes; }

    QUrl url() const { return m_url; }
    quint16 recoveryPort() const { return m_recoveryPort; }
    // The memory held in frames and messages: the decode queue (frames as they came, then as
    // decoded) and the decoded messages waiting for a missing serial.
    qint64 heldBytes() const { return m_queuedBytes.load() + m_pendingBytes.load(); }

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
    struct Held
    {
        type::NetworkMessage message;
        qint64 bytes = 0; // the memory it takes
    };

    // The serial book-keeping of a frame decoded on the decode thread, back on the GUI thread;
    // held is the memory the decoded message takes.
    void handleFrame(int connection, int dropEpoch, qint64 held, FrameStatus status,
                     type::NetworkMessage decoded);
    void open();
    // False when the message could not be held within the budget (all held is dropped then).
    // held: the memory the message takes.
    bool store(type::NetworkMessage message, qint64 held);
    // Marks first..last as missing, merged with what is missing already.
    void addMissing(quint64 first, quint64 last);
    void removeMissing(quint64 first, quint64 last);
    bool isMissing(quint64 serial) const;
    // A message of the recovery reply, as it comes: held for dispatch unless it came live
    // meanwhile. False when holding it dropped everything.
    bool takeRecovered(type::NetworkMessage&& message);
    // Starts the next recovery when none is in flight.
    void pumpRecovery();
    void finishRecovery(bool succeeded);
    void abortRecovery();
    void giveUp(quint64 last);
    void restartSequence();
    // Drops every held message and frame; the next frame starts a fresh count.
    void dropHeld();
    void requestReload();
    void reloadWindowEnded();
    void checkHeap();
    void dispatchLoop();
    void emitMessage(const type::NetworkMessage& message);

    // Guarded by m_mutex.
    QMap<quint64, Held> m_pending;
    bool m_sequenceStarted = false;
    bool m_resetRequested = false;
    quint64 m_abandonedUpTo = 0;

    QWebSocket m_socket;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QUrl m_url;
    quint16 m_recoveryPort;
    qint64 m_heldBytesLimit;
    // GUI thread only.
    quint64 m_lastReceivedSerial = 0;
    bool m_firstMessage = true;
    bool m_freshConnection = false;
    // Counts connections: a frame decoded after a reconnect is not the new connection's first.
    int m_connection = 0;
    bool m_everConnected = false;
    int m_reconnectDelayMs = kReconnectDelayMs;
    QTimer* m_reconnectTimer = nullptr;

    // Serials still to fetch, as disjoint ranges first -> last.
    QMap<quint64, quint64> m_missing;
    QTcpSocket* m_recoverySocket = nullptr;
    std::shared_ptr<RecoveryReplyReader> m_recoveryReader;
    quint64 m_recoveryFirst = 0;
    quint64 m_recoveryLast = 0;
    // Failed attempts at the range that starts at m_failedFirst.
    quint64 m_failedFirst = 0;
    int m_failures = 0;
    QTimer* m_recoveryIdle = nullptr;
    QTimer* m_retryTimer = nullptr;

    QTimer* m_reloadTimer = nullptr;
    bool m_reloadWanted = false;
    int m_firstReloadBackoffMs = kFirstReloadBackoffMs;
    int m_reloadBackoffMs = kFirstReloadBackoffMs;
    QTimer* m_heapTimer = nullptr;

    // Memory of frames received and not yet booked on the GUI thread, and of messages held in
    // m_pending.
    std::atomic<qint64> m_queuedBytes{0};
    std::atomic<qint64> m_pendingBytes{0};
    // Raised when everything held is dropped: frames received before are dropped too.
    std::atomic<int> m_dropEpoch{0};
    std::atomic<quint64> m_lastDispatchedSerial{0};
    std::atomic<bool> m_running{true};
    QThreadPool m_dispatchPool;
    // Frames are decoded here, one after another in arrival order, not on the GUI thread.
    QThreadPool m_decodePool;
    QFuture<void> m_dispatch;
};

} // namespace proxy
