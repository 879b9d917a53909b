/*
 * Runs one ping at a time as a chain of socket signals: connect, send the request, feed the reply
 * to the parser. An answer, a socket error and the timeout all end in finish(), which reports the
 * result. m_socket marks a ping under way, and the read and error handlers compare their own
 * socket with it, so a late signal from an old one is ignored.
 */
#include "LocalWorkerProbe.h"

#include "FrameCodec.h"
#include "ReplyTags.h"

#include "VnMessage.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace vornfarm {

namespace {

constexpr int kWorkerPingTag = 400;
// A ping answer is a few dozen bytes; anything larger is no answer.
constexpr int kMaxAnswerBytes = 64 * 1024;

} // namespace

LocalWorkerProbe::LocalWorkerProbe(quint16 port, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_parser(kMaxAnswerBytes)
{
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] { finish(false); });
}

LocalWorkerProbe::~LocalWorkerProbe()
{
    // The socket is a child object, but QObject would delete it only after the members its
    // handlers use are gone.
    delete m_socket;
}

void LocalWorkerProbe::ping()
{
    if (busy())
        return;
    if (m_port == 0) {
        // Emitted inside the call, so directly connected slots run before ping() returns.
        emit answered(false);
        return;
    }
    // A fresh parser, so bytes left from an earlier ping cannot mix with this answer.
    m_parser = FrameParser(kMaxAnswerBytes);
    m_socket = new QTcpSocket(this);
    QTcpSocket* socket = m_socket;
    connect(socket, &QTcpSocket::connected, this, [socket] {
        VnMessage request(kWorkerPingTag);
        request.encode();
        socket->write(FrameCodec::encodeFrame(QByteArray(request.data(), request.size())));
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket != m_socket || m_parser.feed(socket->readAll()) == FrameParser::State::NeedMore)
            return;
        VnMessage reply;
        const QByteArray& payload = m_parser.payload();
        // The order matters: the payload is decoded only when the frame is complete, and the tag
        // is read only after a successful decode.
        finish(m_parser.state() == FrameParser::State::Complete &&
               reply.decode(payload.constData(), payload.size()) == VnDecodeOk &&
               reply.tag() == ReplyTags::kPingAnswer);
    });
    // Refused, reset or closed before an answer: no worker there.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket)
            finish(false);
    });
    // Started before connecting, so the limit covers the connection as well as the answer.
    m_timeout->start(kTimeoutMs);
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
}

void LocalWorkerProbe::finish(bool alive)
{
    m_timeout->stop();
    // Let go first: aborting may report an error, which must not end this ping twice.
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    if (socket) {
        socket->abort();
        // Deleted later because finish() may be running inside a signal of this very socket.
        socket->deleteLater();
    }
    // Comes last, when busy() is already false, so a slot may start the next ping.
    emit answered(alive);
}

} // namespace vornfarm
