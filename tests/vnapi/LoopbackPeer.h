#pragma once

// Loopback peers for the client library's tests: frames as a supervisor writes and reads
// them, TCP servers that script their connections, and the peer side of datagrams. Every
// socket here is bound to or sends to 127.0.0.1 only.
#include "VnString.h"

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vntest {

inline QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

inline QByteArray be32(qint32 value)
{
    const quint32 v = quint32(value);
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

inline qint32 fromBe32(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    return qint32((quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3]);
}

// A frame as a peer writes it; Qt's zlib stream follows its 4-byte length prefix.
inline QByteArray frame(const QByteArray& plain)
{
    const QByteArray stream = qCompress(plain).mid(4);
    return QByteArray(1, '\x02') + be32(stream.size()) + be32(plain.size()) + stream;
}

inline sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline int boundSocket(int type, int& port)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        port = 0;
        return fd;
    }
    port = ntohs(address.sin_port);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

inline void writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

inline QByteArray readExactly(int fd, int count)
{
    QByteArray bytes;
    char block[65536];
    while (bytes.size() < count) {
        const ssize_t n =
            ::recv(fd, block, size_t(qMin<int>(count - bytes.size(), sizeof block)), 0);
        if (n <= 0)
            break;
        bytes.append(block, int(n));
    }
    return bytes;
}

// Reads one frame the way a supervisor does; empty on any fault.
inline QByteArray readFrame(int fd, qint32* compressedLength = nullptr)
{
    const QByteArray header = readExactly(fd, 9);
    if (header.size() != 9 || header[0] != '\x02')
        return QByteArray();
    const qint32 c = fromBe32(header.mid(1, 4));
    const qint32 p = fromBe32(header.mid(5, 4));
    if (compressedLength)
        *compressedLength = c;
    return qUncompress(be32(p) + readExactly(fd, c));
}

// Accepts loopback connections one after another and hands each, in turn, to the next
// handler on the server's own thread; connections beyond the handlers are closed at once.
class LoopbackServer
{
public:
    using Handler = std::function<void(int)>;
    explicit LoopbackServer(std::vector<Handler> handlers, int extraConnections = 0)
    {
        m_listener = boundSocket(SOCK_STREAM, m_port);
        ::listen(m_listener, 8);
        m_thread = std::thread([this, handlers, extraConnections] {
            const int total = int(handlers.size()) + extraConnections;
            for (int i = 0; i < total && !m_stop; ++i) {
                pollfd entry{m_listener, POLLIN, 0};
                int ready = 0;
                for (int waited = 0; waited < 100 && !m_stop && ready != 1; ++waited)
                    ready = ::poll(&entry, 1, 100);
                if (ready != 1)
                    return;
                const int fd = ::accept(m_listener, nullptr, nullptr);
                if (fd < 0)
                    return;
                ++m_accepted;
                timeval limit{10, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                if (i < int(handlers.size()))
                    handlers[size_t(i)](fd);
                ::close(fd);
            }
        });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted; }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// Accepts one loopback connection and hands it to a handler on its own thread.
class OneShotServer : public LoopbackServer
{
public:
    explicit OneShotServer(Handler handler)
        : LoopbackServer({std::move(handler)})
    {
    }
};

// The peer side of a datagram exchange.
struct UdpPeer
{
    UdpPeer() { fd = boundSocket(SOCK_DGRAM, port); }
    ~UdpPeer() { ::close(fd); }

    QByteArray receive(int& fromPort)
    {
        char block[65536];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&from), &size);
        fromPort = ntohs(from.sin_port);
        return n < 0 ? QByteArray() : QByteArray(block, int(n));
    }
    bool sendTo(int toPort, const QByteArray& bytes)
    {
        const sockaddr_in to = loopback(toPort);
        return ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to) == bytes.size();
    }

    int fd = -1;
    int port = 0;
};

} // namespace vntest
