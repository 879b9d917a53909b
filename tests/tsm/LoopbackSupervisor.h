/*
 * Serves one request per TCP connection from a thread of its own: serve accepts, readFrame
 * unpacks, the tag is counted, the handler fills the reply, writeFrame sends it and the socket is
 * closed. Tests read the counts from their own thread, so a mutex guards them and the stop flag is
 * atomic; the listener and port are set before the thread starts. Construct the object first, then
 * call writeClientConfig, which needs the port.
 */
#pragma once

#include "VnIntro.h"
#include "VnMessage.h"
#include "VnRequests.h"
#include "VnStringList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QTemporaryDir>
#include <QtGlobal>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A stand-in supervisor on 127.0.0.1 for tests: it speaks the client library's frames and
// messages, answers each request through a handler, and counts the requests by tag. The client
// library finds it through a vn.conf of the test's own (VN_CONFIG_DIR) naming its port.
class LoopbackSupervisor
{
public:
    // Fills the reply to one request; runs on the supervisor's thread.
    using Handler = std::function<void(const VnMessage& request, VnMessage& reply)>;

    explicit LoopbackSupervisor(Handler handler)
        : m_handler(std::move(handler))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the kernel pick a free port, and getsockname reads back which one. If a step
        // fails, m_port stays 0.
        sockaddr_in address = loopbackAddress(0);
        socklen_t size = sizeof address;
        if (m_listener >= 0 &&
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
            ::listen(m_listener, 8) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { serve(); });
    }

    ~LoopbackSupervisor()
    {
        // The flag is set before the join, or serve would never leave its loop; an idle thread
        // sees it within about 50 ms. The listener is closed last because serve still polls it
        // until then.
        m_stopping = true;
        m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    int port() const { return m_port; }

    // Gives 0 for a tag not seen yet. Counting comes before the handler, so a request already
    // answered is included.
    int requestCount(int tag) const
    {
        QMutexLocker locker(&m_mutex);
        return m_counts.value(tag);
    }

    // Points the client library of this process at the supervisor: a vn.conf in a folder of
    // the test's own names its port and the client time-out.
    bool writeClientConfig(const QTemporaryDir& folder, int clientTimeoutMs = 30000) const
    {
        QFile file(QDir(folder.path()).filePath(QStringLiteral("vn.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QByteArray("supervisor_port = ") + QByteArray::number(m_port) +
                   "\nclient_timeout = " + QByteArray::number(clientTimeoutMs) + "\n");
        file.close();
        qputenv("VN_CONFIG_DIR", QFile::encodeName(folder.path()));
        return true;
    }

    // A ping answer: the library puts the peer's address and MAC address before this text.
    static void answerPing(VnMessage& reply, const QByteArray& introText)
    {
        auto* intro = new VnIntro;
        intro->setValues(VnString(introText.constData()));
        reply.setTag(VnReplyPing);
        reply.setContent(intro);
    }

    // The administrator answer: a list holding "1" for yes.
    static void answerIsAdmin(VnMessage& reply, bool isAdmin)
    {
        auto* answer = new VnStringList;
        answer->add(VnString(isAdmin ? "1" : "0"));
        reply.setTag(VnTagIsAdmin);
        reply.setContent(answer);
    }

private:
    static sockaddr_in loopbackAddress(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static quint32 bigEndian(const QByteArray& bytes, int at)
    {
        // The bytes must be unsigned: a char of 0x80 or more can be negative and would spoil the
        // higher bits. 00 00 01 2C gives 256 + 44 = 300.
        const auto* b = reinterpret_cast<const uchar*>(bytes.constData()) + at;
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    }

    static QByteArray bigEndianBytes(quint32 value)
    {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    }

    // TCP may deliver a frame in pieces, so this loops; of 70000 bytes, the first recv asks for at
    // most 65536. A closed connection, an error or a time-out gives a result shorter than count.
    static QByteArray readExactly(int fd, int count)
    {
        QByteArray bytes;
        char block[65536];
        while (bytes.size() < count) {
            const ssize_t n =
                ::recv(fd, block, size_t(qMin<int>(count - bytes.size(), int(sizeof block))), 0);
            if (n <= 0)
                break;
            bytes.append(block, int(n));
        }
        return bytes;
    }

    // One frame: version 2, compressed length, plain length, zlib stream.
    static QByteArray readFrame(int fd)
    {
        const QByteArray header = readExactly(fd, 9);
        if (header.size() != 9 || header.at(0) != '\x02')
            return QByteArray();
        const quint32 compressed = bigEndian(header, 1);
        const quint32 plain = bigEndian(header, 5);
        if (compressed > (1u << 24) || plain > (1u << 24))
            return QByteArray();
        // qUncompress expects the plain length as four big-endian bytes ahead of the zlib stream,
        // so they are put back in front.
        return qUncompress(bigEndianBytes(plain) + readExactly(fd, int(compressed)));
    }

    static void writeFrame(int fd, const QByteArray& plain)
    {
        // qCompress starts its result with a four-byte plain length; the frame header carries that
        // already, so it is cut off.
        const QByteArray stream = qCompress(plain).mid(4);
        const QByteArray frame = QByteArray(1, '\x02') + bigEndianBytes(quint32(stream.size())) +
                                 bigEndianBytes(quint32(plain.size())) + stream;
        qint64 done = 0;
        // send may take only part of the frame. MSG_NOSIGNAL makes a vanished client an error
        // return instead of a SIGPIPE that would end the test process.
        while (done < frame.size()) {
            const ssize_t n =
                ::send(fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    }

    void serve()
    {
        while (!m_stopping && m_listener >= 0) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 50) != 1)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Without a limit, a client that connects and stays silent would block this single
            // thread, and with it the destructor's join.
            timeval limit{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const QByteArray plain = readFrame(fd);
            VnMessage request;
            // A frame that cannot be unpacked or decoded is neither counted nor answered; its
            // connection is just closed.
            if (!plain.isEmpty() && request.decode(plain.constData(), plain.size()) == VnDecodeOk) {
                {
                    // The lock is released before the handler runs, so a handler may call
                    // requestCount without deadlocking on the non-recursive mutex.
                    QMutexLocker locker(&m_mutex);
                    ++m_counts[request.tag()];
                }
                VnMessage reply;
                m_handler(request, reply);
                reply.encode();
                writeFrame(fd, QByteArray(reply.data(), reply.size()));
            }
            ::close(fd);
        }
    }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable QMutex m_mutex;
    QMap<int, int> m_counts;
    std::thread m_thread;
};
