#pragma once

// Talks to an in-process farm over real loopback sockets, frame by frame, the way a client does.
#include "Farm.h"
#include "FrameCodec.h"

#include "VnConnection.h"
#include "VnMessage.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace farmtest {

// Free ports, manual ticks, and no hosts file, so the local worker is "localhost".
inline vornfarm::Options testOptions()
{
    vornfarm::Options options;
    options.port = options.workerPort = options.proxyPort = options.recoveryPort = 0;
    options.tickMs = 0;
    options.hostsFile.clear();
    return options;
}

inline std::unique_ptr<vornfarm::Farm> startFarm(const vornfarm::Options& options = testOptions())
{
    auto farm = std::make_unique<vornfarm::Farm>(options);
    if (!farm->start())
        qWarning("farm did not start: %s", qPrintable(farm->errorString()));
    return farm;
}

inline QByteArray encoded(VnMessage& message)
{
    message.encode();
    return QByteArray(message.data(), message.size());
}

// A request message with its content; the message does not keep the record.
inline QByteArray requestPayload(int tag, VnPack* content = nullptr, const char* user = "")
{
    VnMessage message(tag);
    message.setUser(user);
    message.setContent(content);
    const QByteArray bytes = encoded(message);
    message.setContent(nullptr);
    return bytes;
}

struct RawReply
{
    QByteArray bytes;    // everything the server sent
    bool closed = false; // the server closed the connection
};

// Sends a frame in the pieces a client writes (version, lengths, stream) and reads until the
// server closes.
inline RawReply exchangeFrame(quint16 port, const QByteArray& frame,
                              const QHostAddress& address = QHostAddress::LocalHost)
{
    RawReply reply;
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(5000))
        return reply;
    socket.write(frame.left(1));
    socket.flush();
    socket.write(frame.mid(1, 4));
    socket.flush();
    socket.write(frame.mid(5, 4));
    socket.flush();
    socket.write(frame.mid(9));
    socket.flush();
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply.bytes += socket.readAll();
    reply.bytes += socket.readAll();
    reply.closed = socket.state() != QAbstractSocket::ConnectedState;
    return reply;
}

inline RawReply exchange(quint16 port, const QByteArray& payload,
                         const QHostAddress& address = QHostAddress::LocalHost)
{
    return exchangeFrame(port, vornfarm::FrameCodec::encodeFrame(payload), address);
}

// The reply message of a well-formed frame, or null.
inline std::unique_ptr<VnMessage> decodeReply(const QByteArray& frame)
{
    if (frame.size() < vornfarm::FrameCodec::kHeaderSize || frame.at(0) != 2)
        return nullptr;
    const int streamLength = vornfarm::FrameCodec::int32At(frame, 1);
    const int plainLength = vornfarm::FrameCodec::int32At(frame, 5);
    if (frame.size() != vornfarm::FrameCodec::kHeaderSize + streamLength)
        return nullptr;
    QByteArray plain;
    if (!vornfarm::FrameCodec::inflate(frame.mid(vornfarm::FrameCodec::kHeaderSize), plainLength,
                                       &plain))
        return nullptr;
    auto message = std::make_unique<VnMessage>();
    if (message->decode(plain.constData(), plain.size()) != VnDecodeOk)
        return nullptr;
    return message;
}

inline std::unique_ptr<VnMessage> request(quint16 port, int tag, VnPack* content = nullptr,
                                          const char* user = "")
{
    return decodeReply(exchange(port, requestPayload(tag, content, user)).bytes);
}

// One exchange the way the client library makes it: VnConnection over TCP.
struct ClientResult
{
    std::unique_ptr<VnMessage> reply; // null when the exchange failed
    int error = -1;                   // the connection's error number then
};

inline ClientResult clientExchange(quint16 port, const QByteArray& payload, int timeoutMs = 10000,
                                   const char* host = "127.0.0.1")
{
    ClientResult result;
    VnConnection connection(host, port, VnConnection::Tcp, timeoutMs);
    if (!connection.isConnected()) {
        result.error = connection.error().number();
        return result;
    }
    if (connection.send(payload.constData(), payload.size()) <= 0) {
        result.error = connection.error().number();
        return result;
    }
    int32_t length = 0;
    const std::unique_ptr<char[]> bytes = connection.receive(length);
    if (!bytes) {
        result.error = connection.error().number();
        return result;
    }
    result.reply = std::make_unique<VnMessage>();
    if (result.reply->decode(bytes.get(), length) != VnDecodeOk)
        result.reply.reset();
    return result;
}

inline ClientResult clientRequest(quint16 port, int tag, VnPack* content = nullptr,
                                  int timeoutMs = 10000, const char* host = "127.0.0.1")
{
    return clientExchange(port, requestPayload(tag, content), timeoutMs, host);
}

inline QByteArray text(const VnString& value)
{
    return QByteArray(value.constData(), value.length());
}

} // namespace farmtest
