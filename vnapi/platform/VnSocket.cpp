/*
 * Wraps the POSIX socket calls so that callers deal in plain descriptors, host-order IPv4
 * addresses and millisecond limits. Addresses are turned into network order on the way in and back
 * on the way out. A timed connect switches the socket to non-blocking, lets wait() watch for
 * writability, then reads the outcome and restores blocking. The functions keep no state of their
 * own: what went wrong travels in errno.
 */
#include "VnSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Address 0x7F000001 becomes 127.0.0.1. The port is cut to 16 bits, so callers must keep it within
// 0 to 65535.
sockaddr_in vnSocketAddress(uint32_t address, int port)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(uint16_t(port));
    peer.sin_addr.s_addr = htonl(address);
    return peer;
}

bool vnSetTimeoutOption(int socket, int option, int milliseconds)
{
    timeval time{};
    // 1500 ms becomes 1 s and 500000 us. Zero or less leaves the time at zero, which the socket
    // options take as no time-out.
    if (milliseconds > 0) {
        time.tv_sec = milliseconds / 1000;
        time.tv_usec = (milliseconds % 1000) * 1000;
    }
    return ::setsockopt(socket, SOL_SOCKET, option, &time, sizeof time) == 0;
}

bool vnSetBlocking(int socket, bool blocking)
{
    // The present flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0;
}

} // namespace

int VnSocket::openStream()
{
    // SOCK_CLOEXEC keeps the descriptor from passing to programs started later.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

int VnSocket::openDatagram()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

void VnSocket::close(int socket)
{
    // A descriptor of -1 is ignored, so a socket that never opened may be passed here.
    if (socket >= 0)
        ::close(socket);
}

bool VnSocket::setSendTimeout(int socket, int milliseconds)
{
    return vnSetTimeoutOption(socket, SO_SNDTIMEO, milliseconds);
}

bool VnSocket::setReceiveTimeout(int socket, int milliseconds)
{
    return vnSetTimeoutOption(socket, SO_RCVTIMEO, milliseconds);
}

bool VnSocket::enableBroadcast(int socket)
{
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool VnSocket::bindAnyPort(int socket)
{
    const sockaddr_in local = vnSocketAddress(INADDR_ANY, 0);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

VnSocket::Connect VnSocket::connect(int socket, uint32_t address, int port, int milliseconds)
{
    if (!vnSetBlocking(socket, false))
        return Connect::Failed;
    const sockaddr_in peer = vnSocketAddress(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // EINPROGRESS only says that the handshake is under way; other errors are final. A connect
        // that succeeds at once skips the wait.
        if (errno != EINPROGRESS)
            return Connect::Failed;
        const Wait ready = wait(socket, milliseconds, false);
        if (ready != Wait::Ready)
            return ready == Wait::TimedOut ? Connect::TimedOut : Connect::Failed;
        int outcome = 0;
        socklen_t size = sizeof outcome;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0)
            return Connect::Failed;
        if (outcome != 0) {
            // SO_ERROR delivers the error as a value, so it is put into errno for lastErrorText().
            errno = outcome;
            return Connect::Failed;
        }
    }
    return vnSetBlocking(socket, true) ? Connect::Connected : Connect::Failed;
}

VnSocket::Wait VnSocket::wait(int socket, int milliseconds, bool forRead)
{
    using Clock = std::chrono::steady_clock;
    // The deadline uses the steady clock, so setting the system time does not stretch or shorten
    // the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd entry{};
    entry.fd = socket;
    entry.events = forRead ? POLLIN : POLLOUT;
    // poll() would wait forever on a negative time; here it means a single look without waiting.
    int left = milliseconds < 0 ? 0 : milliseconds;
    for (;;) {
        entry.revents = 0;
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0) {
            if (entry.revents & POLLNVAL) {
                errno = EBADF;
                return Wait::Failed;
            }
            // errors and hang-ups count as ready: the next call reports what happened
            return Wait::Ready;
        }
        if (ready == 0) {
            // poll() sets no errno when time runs out, so it is set here.
            errno = ETIMEDOUT;
            return Wait::TimedOut;
        }
        if (errno != EINTR)
            return Wait::Failed;
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // After a signal only the rest is waited for: 1000 ms interrupted after 300 leaves 700.
        left = remaining > 0 ? int(remaining) : 0;
    }
}

long VnSocket::send(int socket, const void* bytes, long length)
{
    // The result may be less than length; sending the remainder is up to the caller.
    return long(::send(socket, bytes, size_t(length), MSG_NOSIGNAL));
}

long VnSocket::receive(int socket, void* bytes, long length, bool waitAll)
{
    return long(::recv(socket, bytes, size_t(length), waitAll ? MSG_WAITALL : 0));
}

long VnSocket::sendTo(int socket, const void* bytes, long length, uint32_t address, int port)
{
    const sockaddr_in peer = vnSocketAddress(address, port);
    return long(::sendto(socket, bytes, size_t(length), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&peer), sizeof peer));
}

long VnSocket::receiveFrom(int socket, void* bytes, long length, uint32_t& address, int& port)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const long got = long(
        ::recvfrom(socket, bytes, size_t(length), 0, reinterpret_cast<sockaddr*>(&peer), &size));
    // On failure the caller's address and port stay as they were.
    if (got >= 0) {
        address = ntohl(peer.sin_addr.s_addr);
        port = ntohs(peer.sin_port);
    }
    return got;
}

bool VnSocket::resolve(const char* host, uint32_t& address)
{
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below right.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address is copied out before the list that holds it is freed.
    address = ntohl(first->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

const char* VnSocket::lastErrorText()
{
    // Call this before anything else can change errno.
    return std::strerror(errno);
}
