#pragma once

#include "RequestHandler.h"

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
    // Connections accepted and not yet answered.
    int openConnections() const { return m_open.size(); }

private:
    void acceptConnections();
    void readRequest(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, const QByteArray& payload);
    static void deliver(QPointer<FrameServer> server, QPointer<QTcpSocket> socket,
                        const ReplyPlan& plan);
    void carryOut(QTcpSocket* socket, const ReplyPlan& plan);
    void finish(QTcpSocket* socket);

    std::shared_ptr<RequestHandler> m_handler;
    QThreadPool* m_pool;
    QObject* m_deliveryContext;
    QTcpServer* m_server = nullptr;
    uint32_t m_address = 0;
    QString m_error;
    std::function<int()> m_limit;
    QSet<QTcpSocket*> m_open;
};

} // namespace vornfarm
