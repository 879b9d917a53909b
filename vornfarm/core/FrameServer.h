#pragma once

#include "RequestHandler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThreadPool;

namespace vornfarm {

// A TCP listener speaking the farm's frames: one request and one reply per connection. The
// handler runs on the pool; reading, writing and timers stay on the thread that owns the
// server.
class FrameServer : public QObject
{
    Q_OBJECT

public:
    // deliveryContext outlives every pool task (the owner drains the pool before deleting it);
    // replies travel back through it, so a server may be deleted while requests are running.
    FrameServer(std::shared_ptr<RequestHandler> handler, QThreadPool* pool,
                QObject* deliveryContext, QObject* parent = nullptr);
    ~FrameServer() override;

    // SO_REUSEADDR and a backlog of 128. Port 0 picks a free port.
    bool listen(uint32_t address, quint16 port);
    quint16 port() const;
    uint32_t address() const { return m_address; }
    QString errorString() const { return m_error; }
    // Stops listening and drops every open connection.
    void close();

    // Connections beyond the limit get the handler's over-limit answer; 0 means no limit.
    void setConnectionLimit(std::function<int()> limit) { m_limit = std::move(limit); }
    // How long a connection may stay silent before its request is in; it is closed then. A
    // request that is in is never closed for taking long to handle.
    void setIdleTimeout(std::function<int()> timeoutMs) { m_idleTimeout = std::move(timeoutMs); }
    // The request budget to apply, at most kRequestBudget (a test lowers it); unset or 0 or
    // less means kRequestBudget.
    void setRequestBudget(std::function<qint64()> bytes) { m_budget = std::move(bytes); }
    // Connections accepted and not yet answered.
    int openConnections() const { return m_open.size(); }

    // Bytes that requests being read or handled may hold at once, over all servers: each is
    // charged its announced packed plus plain bytes at its header, before any of its stream is
    // kept or inflated, until its handling has ended and its connection is gone. A request
    // that would go beyond it is refused (closed) at its header. One submission of a million
    // frames fits, with room for the small requests beside it.
    static constexpr qint64 kRequestBudget = 512LL * 1024 * 1024;
    // Bytes charged against the budget now, over all servers of the process.
    static qint64 heldBytesInProcess();
    // Connections open at once over all servers of the process: below the descriptor limit,
    // so that a crowd of idle peers cannot starve the listeners and log files of descriptors.
    static int connectionCap();
    static int openConnectionsInProcess();
    // Counts a connection accepted by any listener of the process until the socket is
    // destroyed; false when it goes over the cap, and the caller then drops it.
    static bool admitConnection(QObject* socket);

private:
    class Charge;

    void acceptConnections();
    // Charges a request's announced bytes for the socket; false when the budget has no room.
    bool charge(QTcpSocket* socket, qint64 announced);
    void dispatch(QTcpSocket* socket, QByteArray payload);
    static void deliver(QPointer<FrameServer> server, QPointer<QTcpSocket> socket,
                        const ReplyPlan& plan);
    void carryOut(QTcpSocket* socket, const ReplyPlan& plan);
    void finish(QTcpSocket* socket);
    // Forgets the connection's share of the request budget; a request still being handled
    // keeps its charge until the handling ends.
    void release(QTcpSocket* socket);
    void onAcceptError();

    std::shared_ptr<RequestHandler> m_handler;
    QThreadPool* m_pool;
    QObject* m_deliveryContext;
    QTcpServer* m_server = nullptr;
    uint32_t m_address = 0;
    QString m_error;
    std::function<int()> m_limit;
    std::function<int()> m_idleTimeout;
    std::function<qint64()> m_budget;
    QSet<QTcpSocket*> m_open;
    // What each open connection holds of the request budget, shared with its handling.
    QHash<QTcpSocket*, std::shared_ptr<Charge>> m_held;
};

} // namespace vornfarm
