#pragma once

#include "supervisor/record/NetworkMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;
class VnJob;

namespace vornfarm {

class Model;
struct Options;

// The supervisor proxy's feed: every change of a job or worker record goes to every WebSocket
// client as a numbered message, and missed messages are fetched again over the recovery port.
// Serials are never reused, not even across restarts with a state folder. Lives on the farm's
// event-loop thread; farmChanged() and set() may be called from any thread.
class ProxyFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSerialBlock = 1000;
    static constexpr quint64 kMaxRecoveryRange = 10000000;
    static constexpr int kRecoveryRequestSize = 16;
    static constexpr int kRecoveryTimeoutMs = 10000;
    // Kind of a message the ring no longer holds or that was never sent.
    static constexpr int kFillerKind = 4;

    // persistent: the state folder outlives the farm, so serials and the ring are kept there.
    ProxyFeed(const Options& options, const QString& stateDir, bool persistent, Model& model,
              QObject* parent = nullptr);
    ~ProxyFeed() override;

    // Reads the serials and the ring the state folder keeps, then binds both listeners; false
    // with errorString(), and stateFailed() when the folder's files are at fault.
    bool start(uint32_t address);
    bool stateFailed() const { return m_stateFailed; }
    // Takes the farm's present state as already sent (clients fetch it with queries); nothing
    // is sent before, so a seed or a loaded snapshot is not replayed as changes.
    void takeBaseline();
    // Sends what is left and keeps the ring in the state folder for the next start; only a
    // farm that ran calls it, while it holds the folder's lock.
    bool finish(QString* error);
    void close();
    quint16 proxyPort() const;
    quint16 recoveryPort() const;
    QString errorString() const { return m_error; }

    // Thread-safe: when the farm holds changes, a flush follows on the feed's thread, one
    // for many calls.
    void farmChanged();
    // Sends the records changed since the last flush.
    void flush();
    // The same, unless the model is held by a writer: then a little later.
    void flushSoon();

    // "feed_drop_every" N (every Nth frame is kept from the clients, 0 sends all), the
    // action "feed_close" (drops every client's connection) and "feed_recovery_hold" 1 (each
    // recovery reply keeps its last message back until the switch is 0 again).
    static bool isFeedKey(const QString& key);
    // Empty when set() takes the value; otherwise why not.
    static QString problem(const QString& key, const QString& value);
    bool set(const QString& key, const QString& value);
    // The serial the next message takes.
    quint64 nextSerial() const { return m_nextSerial; }
    int clientCount() const { return m_clients.size(); }

private:
    struct Changes
    {
        QList<QVariant> removedJobs;
        QList<QVariant> removedWorkers;
        QList<std::pair<QVariant, type::VornItemData>> jobs;
        QList<std::pair<QVariant, type::VornItemData>> workers;
    };

    Changes collectChanges();
    // Unlocks the model's read lock and sends the changes.
    void sendChanges(const Changes& changes);
    void stampChurn(int32_t id, const VnJob& job, type::VornItemData& item) const;
    void sendUpdates(int kind, const QList<std::pair<QVariant, type::VornItemData>>& items);
    void send(int kind, const type::VornItemModelData& data, const QList<QVariant>& ids);
    quint64 takeSerial();
    bool reserveSerials();
    bool loadSerials();
    void loadRing();
    QString stateFile(const char* name) const;
    void acceptConnection();
    void acceptClient();
    // reset: the peer does not read; the connection is reset rather than closed.
    void dropClient(QWebSocket* client, bool reset = false);
    // Closes the client when more waits for it than it may have, and the clients furthest
    // behind while more waits for all of them; true when one was closed.
    bool dropOverBacklog(QWebSocket* client);
    void acceptRecovery();
    void answerRecovery(QTcpSocket* socket);
    void releaseHeldReplies();

    const Options& m_options;
    QString m_stateDir;
    bool m_persistent;
    Model& m_model;
    QTcpServer* m_listener = nullptr;
    QWebSocketServer* m_server = nullptr;
    QTcpServer* m_recovery = nullptr;
    QList<QWebSocket*> m_clients;
    // Bytes handed to each client's socket and not yet written out, and their sum.
    QHash<QWebSocket*, qint64> m_unsent;
    qint64 m_unsentTotal = 0;
    // Each client's own socket, and sockets in their handshake by peer address and port.
    QHash<QWebSocket*, QPointer<QTcpSocket>> m_sockets;
    QHash<QPair<QString, quint16>, QPointer<QTcpSocket>> m_handshakes;
    std::atomic<bool> m_flushQueued{false};
    std::atomic<bool> m_retryQueued{false};
    // What was sent last of each worker, as a hash of its stream form.
    QHash<QString, quint64> m_sentWorkers;
    std::map<quint64, QByteArray> m_ring; // serial -> the message in its recovery form
    quint64 m_nextSerial = 1;
    quint64 m_reservedUntil = 0; // persistent: serials below and at this are on disk
    std::atomic<int> m_dropEvery{0};
    bool m_holdRecovery = false;
    // Recovery replies whose last message is kept back, by connection.
    QHash<QTcpSocket*, QByteArray> m_heldReplies;
    bool m_baselined = false;
    bool m_stateFailed = false;
    quint64 m_framesMade = 0;
    QString m_error;
};

} // namespace vornfarm
