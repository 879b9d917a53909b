#include "FrameServer.h"

#include "FrameParser.h"
#include "NetworkPolicy.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornfarm {

namespace {

constexpr int kListenBacklog = 128;
const char kOverLimitProperty[] = "vornfarm.overLimit";

} // namespace

FrameServer::FrameServer(std::shared_ptr<RequestHandler> handler, QThreadPool* pool,
                         QObject* deliveryContext, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_pool(pool)
    , m_deliveryContext(deliveryContext)
{
}

FrameServer::~FrameServer()
{
    close();
}

bool FrameServer::listen(uint32_t address, quint16 port)
{
    close();
    m_address = address;
    const QString where =
        NetworkPolicy::toDotted(address) + QLatin1Char(':') + QString::number(port);
    if (!NetworkPolicy::mayBind(NetworkPolicy::toDotted(address))) {
        m_error = QStringLiteral("refusing to listen on %1: not a loopback address").arg(where);
        return false;
    }
    // Qt's listener has a fixed backlog; the socket is made here and handed over.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(where, strerror(errno));
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(where, strerror(errno));
        ::close(fd);
        return false;
    }
    m_server = new QTcpServer(this);
    if (!m_server->setSocketDescriptor(fd)) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(where, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        ::close(fd);
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &FrameServer::acceptConnections);
    m_error.clear();
    return true;
}

quint16 FrameServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void FrameServer::close()
{
    const QSet<QTcpSocket*> open = m_open;
    m_open.clear();
    for (QTcpSocket* socket : open) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void FrameServer::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // Owned by this server, not by the listener, so that connections outlive a restart
        // of listening and are cleaned up in one place.
        socket->setParent(this);
        m_open.insert(socket);
        const int limit = m_limit ? m_limit() : 0;
        socket->setProperty(kOverLimitProperty, limit > 0 && m_open.size() > limit);
        auto parser = std::make_shared<FrameParser>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, parser] {
            if (parser->state() != FrameParser::State::NeedMore) {
                socket->readAll(); // one request per connection
                return;
            }
            switch (parser->feed(socket->readAll())) {
            case FrameParser::State::NeedMore:
                break;
            case FrameParser::State::Invalid:
                finish(socket);
                break;
            case FrameParser::State::Complete:
                dispatch(socket, parser->payload());
                break;
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_open.remove(socket);
            socket->deleteLater();
        });
    }
}

void FrameServer::dispatch(QTcpSocket* socket, const QByteArray& payload)
{
    RequestContext context;
    context.peerAddress = socket->peerAddress().toIPv4Address();
    context.localPort = socket->localPort();
    context.overLimit = socket->property(kOverLimitProperty).toBool();
    std::shared_ptr<RequestHandler> handler = m_handler;
    QObject* deliveryContext = m_deliveryContext;
    QPointer<FrameServer> server(this);
    QPointer<QTcpSocket> guardedSocket(socket);
    m_pool->start([handler, payload, context, deliveryContext, server, guardedSocket] {
        const ReplyPlan plan = handler->handle(payload, context);
        QMetaObject::invokeMethod(
            deliveryContext,
            [server, guardedSocket, plan] { deliver(server, guardedSocket, plan); },
            Qt::QueuedConnection);
    });
}

void FrameServer::deliver(QPointer<FrameServer> server, QPointer<QTcpSocket> socket,
                          const ReplyPlan& plan)
{
    if (!server || !socket || !server->m_open.contains(socket))
        return;
    if (plan.delayMs > 0) {
        ReplyPlan now = plan;
        now.delayMs = 0;
        QTimer::singleShot(plan.delayMs, socket,
                           [server, socket, now] { deliver(server, socket, now); });
        return;
    }
    server->carryOut(socket, plan);
}

void FrameServer::carryOut(QTcpSocket* socket, const ReplyPlan& plan)
{
    switch (plan.action) {
    case ReplyPlan::Action::Silent:
        return; // held open until the client gives up
    case ReplyPlan::Action::Send:
        // One write, so that the header and the stream leave together.
        socket->write(plan.frame);
        break;
    case ReplyPlan::Action::Close:
        break;
    }
    finish(socket);
}

void FrameServer::finish(QTcpSocket* socket)
{
    // Counted as closed at once: a client may connect again as soon as it has the reply.
    m_open.remove(socket);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace vornfarm
