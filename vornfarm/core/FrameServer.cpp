#include "FrameServer.h"

#include "FrameCodec.h"
#include "FrameParser.h"
#include "NetworkPolicy.h"
#include "Switches.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornfarm {

namespace {

constexpr int kListenBacklog = 128;
const char kOverLimitProperty[] = "vornfarm.overLimit";
// Descriptors kept free for listeners, files and the refusal of one more connection.
constexpr int kReservedDescriptors = 128;
constexpr int kLowestCap = 16;
constexpr int kHighestCap = 4096;
// After a request this large the heap is handed back to the system.
constexpr qint64 kTrimAfterBytes = 1024 * 1024;
constexpr int kAcceptRetryMs = 200;

std::atomic<int> g_connections{0};
std::atomic<qint64> g_heldBytes{0};

} // namespace

// One request's share of the budget, given back when the last holder lets go: the connection
// and, once the request is in, its handling on the pool.
class FrameServer::Charge
{
public:
    explicit Charge(qint64 bytes)
        : m_bytes(bytes)
    {
    }
    ~Charge()
    {
        g_heldBytes -= m_bytes;
        if (m_bytes >= kTrimAfterBytes)
            ::malloc_trim(0);
    }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

private:
    qint64 m_bytes;
};

qint64 FrameServer::heldBytesInProcess()
{
    return g_heldBytes.load();
}

int FrameServer::connectionCap()
{
    static const int cap = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return kHighestCap;
        return int(qBound<rlim_t>(
            kLowestCap, limit.rlim_cur - qMin<rlim_t>(limit.rlim_cur, kReservedDescriptors),
            kHighestCap));
    }();
    return cap;
}

bool FrameServer::admitConnection(QObject* socket)
{
    ++g_connections;
    // No context object: the count must drop however late the socket goes.
    QObject::connect(socket, &QObject::destroyed, [] { --g_connections; });
    return g_connections.load() <= connectionCap();
}

int FrameServer::openConnectionsInProcess()
{
    return g_connections.load();
}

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
    connect(m_server, &QTcpServer::acceptError, this, &FrameServer::onAcceptError);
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
        release(socket);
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
        if (!admitConnection(socket)) {
            // Refused at once, which the peer sees as a closed connection, rather than left
            // to wait in the backlog or to take the last descriptors.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_open.insert(socket);
        const int limit = m_limit ? m_limit() : 0;
        socket->setProperty(kOverLimitProperty, limit > 0 && m_open.size() > limit);

        // Idle and half-sent requests are closed when the peer stays silent too long; once
        // the request is in, the timer goes, so that a request the farm takes long to handle
        // is answered whatever the idle limit.
        QPointer<QTimer> idle = new QTimer(socket);
        idle->setSingleShot(true);
        const int idleMs = m_idleTimeout ? m_idleTimeout() : Switches::kDefaultIdleTimeoutMs;
        idle->setInterval(idleMs > 0 ? idleMs : Switches::kDefaultIdleTimeoutMs);

        auto parser = std::make_shared<FrameParser>(
            FrameCodec::kMaxRequestLength,
            [this, socket](qint64 announced) { return charge(socket, announced); });
        connect(idle, &QTimer::timeout, this, [this, socket, parser] {
            parser->release();
            release(socket);
            socket->abort();
        });
        idle->start();

        connect(socket, &QTcpSocket::readyRead, this, [this, socket, parser, idle] {
            if (parser->state() != FrameParser::State::NeedMore) {
                socket->readAll(); // one request per connection
                return;
            }
            switch (parser->feed(socket->readAll())) {
            case FrameParser::State::NeedMore:
                if (idle)
                    idle->start();
                break;
            case FrameParser::State::Invalid:
            case FrameParser::State::Refused:
                // Whatever was kept of it goes now, not when the socket is deleted.
                delete idle;
                parser->release();
                finish(socket);
                break;
            case FrameParser::State::Complete:
                delete idle;
                dispatch(socket, parser->takePayload());
                break;
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, parser] {
            parser->release();
            release(socket);
            m_open.remove(socket);
            socket->deleteLater();
        });
    }
}

void FrameServer::onAcceptError()
{
    // Qt stops accepting after a resource error (no descriptor left); try again shortly.
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        if (m_server)
            m_server->resumeAccepting();
    });
}

bool FrameServer::charge(QTcpSocket* socket, qint64 announced)
{
    qint64 budget = m_budget ? m_budget() : kRequestBudget;
    if (budget <= 0 || budget > kRequestBudget)
        budget = kRequestBudget;
    if (g_heldBytes.fetch_add(announced) + announced > budget) {
        g_heldBytes -= announced;
        return false;
    }
    m_held.insert(socket, std::make_shared<Charge>(announced));
    return true;
}

void FrameServer::release(QTcpSocket* socket)
{
    m_held.remove(socket);
}

void FrameServer::dispatch(QTcpSocket* socket, QByteArray payload)
{
    RequestContext context;
    context.peerAddress = socket->peerAddress().toIPv4Address();
    context.localPort = socket->localPort();
    context.overLimit = socket->property(kOverLimitProperty).toBool();
    std::shared_ptr<RequestHandler> handler = m_handler;
    QObject* deliveryContext = m_deliveryContext;
    QPointer<FrameServer> server(this);
    QPointer<QTcpSocket> guardedSocket(socket);
    // The handling holds the request's charge too: a peer that goes away meanwhile does not
    // give back what its payload still takes.
    std::shared_ptr<Charge> charge = m_held.value(socket);
    m_pool->start([handler, payload = std::move(payload), charge = std::move(charge), context,
                   deliveryContext, server, guardedSocket]() mutable {
        const ReplyPlan plan = handler->handle(payload, context);
        payload = QByteArray();
        charge.reset();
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
    release(socket);
    m_open.remove(socket);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace vornfarm
