/*
 * Carries messages to one peer over a stream or datagram socket. A stream transport connects in
 * the constructor, while a UDP socket is opened by the first send or receive. send() and receive()
 * choose the path by transport: frames are compressed and carry two lengths, datagrams carry one,
 * and raw transfers have no header. Frame steps wait through waitStep(), which shortens each wait
 * to the deadline, and failures are left in m_error. The static functions at the end pick an
 * address and a hardware address from a list of adapters.
 */
#include "VnConnection.h"

#include "VnCompress.h"
#include "VnDebug.h"
#include "platform/VnNetworkAdapter.h"
#include "platform/VnSocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Shifting an unsigned copy gives the same bytes on any host and for any sign: 258 is written as
// 0, 0, 1, 2.
void vnPutBigEndian32(char* out, int32_t value)
{
    const uint32_t v = uint32_t(value);
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
}

int32_t vnGetBigEndian32(const char* in)
{
    // Plain char may be signed; read that way, a byte of 0x80 or more would spread its sign bits
    // over the higher bytes when widened.
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                   uint32_t(b[3]));
}

constexpr int kVnFrameHeaderBytes = 5; // version byte and one length
constexpr int kVnRawChunk = 256;
// The limited broadcast address 255.255.255.255. With all bits set it reads the same in either
// byte order.
constexpr uint32_t kVnBroadcastAddress = 0xFFFFFFFFu;

} // namespace

VnConnection::VnConnection(const VnString& host, int32_t port, int32_t transport, int32_t timeoutMs)
    : m_transport(transport)
    , m_host(host)
    , m_port(port)
    , m_timeout(timeoutMs)
{
    // A failed connect does not throw: the object is still built, and the caller learns of it from
    // isConnected() and error().
    if (transport == Tcp || transport == RawTcp || transport == SslTcp || transport == SslRawTcp)
        connectStream();
}

VnConnection::~VnConnection()
{
    close();
}

VnString VnConnection::transportNameOf(int32_t transport)
{
    switch (transport) {
    case Tcp:
        return VnString("tcp");
    case Udp:
        return VnString("udp");
    case RawTcp:
        return VnString("raw_tcp");
    case SslTcp:
        return VnString("ssl_tcp");
    case SslRawTcp:
        return VnString("ssl_raw_tcp");
    default:
        return VnString("unknown");
    }
}

int VnConnection::frameStepWait(int timeoutMs)
{
    // A fifth of the time-out, but at least a second: 20000 gives 4000, while 3000 would give 600
    // and is raised to 1000.
    return std::max(timeoutMs / 5, 1000);
}

int VnConnection::rawSendWait(int timeoutMs)
{
    // Half of the time-out with the same floor: 10000 gives 5000, and 1500 gives 1000.
    return std::max(timeoutMs / 2, 1000);
}

void VnConnection::fail(int32_t number)
{
    m_error = VnError();
    m_error.setNumber(number);
}

void VnConnection::fail(int32_t number, const char* name, const VnString& value)
{
    fail(number);
    m_error.setValue(VnString(name), value);
}

bool VnConnection::checkpoint(int socket, int milliseconds, int mode)
{
    if (VnSocket::wait(socket, milliseconds, mode == 1) == VnSocket::Wait::Ready)
        return true;
    std::perror("checkpoint(): select() timed out");
    return false;
}

int64_t VnConnection::boundedByDeadline(int milliseconds) const
{
    if (!m_hasDeadline)
        return milliseconds;
    using namespace std::chrono;
    // The steady clock keeps the deadline in place when the system time is changed. With 300 ms
    // left, a wait of 1000 becomes 300; after the deadline the negative remainder becomes 0.
    const int64_t left =
        duration_cast<std::chrono::milliseconds>(m_deadline - steady_clock::now()).count();
    return std::max<int64_t>(0, std::min<int64_t>(milliseconds, left));
}

bool VnConnection::waitStep(int milliseconds, int mode)
{
    const int64_t wait = boundedByDeadline(milliseconds);
    // A wait of 0 fails without looking at the socket, so once the deadline has passed even data
    // that has already arrived is not taken.
    if (wait > 0 && checkpoint(m_socket, int(wait), mode))
        return true;
    fail(mode == 1 ? VnError::ReadWaitFailed : VnError::WriteWaitFailed);
    return false;
}

namespace {
// Where an empty UDP host sends; tests aim it at a loopback address.
std::atomic<uint32_t> g_broadcastTarget{kVnBroadcastAddress};
} // namespace

void VnConnection::setBroadcastTargetForTests(const VnAddress& target)
{
    g_broadcastTarget = target.isUnresolved() ? kVnBroadcastAddress : target.value();
}

bool VnConnection::resolvePeer(uint32_t& address) const
{
    // An empty host reaches this point only for datagrams, since connectStream() refuses it
    // earlier. A dotted address is converted directly, and only other names need a lookup.
    if (m_host.isEmpty()) {
        address = g_broadcastTarget;
        return true;
    }
    if (VnAddress::isDottedQuad(m_host)) {
        address = VnAddress(m_host).value();
        return true;
    }
    return VnSocket::resolve(m_host.constData(), address);
}

void VnConnection::closeSocket()
{
    if (m_socket >= 0 && m_ownsSocket)
        VnSocket::close(m_socket);
    // The reset to -1 keeps a second call from closing a descriptor number that may since have
    // been reused, and makes the next UDP transfer open a new socket.
    m_socket = -1;
    m_connected = false;
}

bool VnConnection::close()
{
    // Repeated calls are harmless, and the destructor relies on that: after the first one
    // m_connected is false and nothing is left to close.
    if (m_connected && m_ownsSocket)
        closeSocket();
    m_connected = false;
    return true;
}

void VnConnection::connectStream()
{
    // Ownership is set before the socket exists, so that every failure exit below can release it
    // through closeSocket().
    m_ownsSocket = true;
    if (m_host.isEmpty()) {
        fail(VnError::HostUnspecified);
        return;
    }
    m_socket = VnSocket::openStream();
    if (m_socket < 0) {
        fail(VnError::TcpSocketFailed);
        return;
    }
    uint32_t address = 0;
    if (!resolvePeer(address)) {
        fail(VnError::HostUnspecified);
        closeSocket();
        return;
    }
    m_peerAddress = VnAddress(address);
    // Both time-outs are in place before the connection is used. They bound the blocking calls
    // themselves, such as the read of a whole length field in readLength().
    if (!VnSocket::setSendTimeout(m_socket, m_timeout)) {
        fail(VnError::SendTimeoutNotSet);
        closeSocket();
        return;
    }
    if (!VnSocket::setReceiveTimeout(m_socket, m_timeout)) {
        fail(VnError::ReceiveTimeoutNotSet);
        closeSocket();
        return;
    }
    const VnSocket::Connect outcome = VnSocket::connect(m_socket, address, m_port, m_timeout);
    if (outcome == VnSocket::Connect::Connected) {
        m_connected = true;
        return;
    }
    // The reason is copied before closeSocket(), because closing may change the system error that
    // the text is taken from.
    const VnString reason(outcome == VnSocket::Connect::TimedOut ? "timed out"
                                                                 : VnSocket::lastErrorText());
    fail(VnError::ConnectFailed);
    closeSocket();
    VnDebug& log = VnDebug::log();
    // The lock is held from here to leave(), so that lines of other threads cannot be mixed into
    // the pieces of this one.
    log.enter();
    log.prefix() << "connect() host[" << m_host << "] port[" << m_port << "] " << reason << "\n";
    log.leave();
}

int32_t VnConnection::send(const char* bytes, int32_t length)
{
    switch (m_transport) {
    case Tcp:
        return sendFrame(bytes, length);
    case Udp:
        return sendDatagram(bytes, length);
    case RawTcp:
        return sendRaw(bytes, length);
    default:
        return 0;
    }
}

std::unique_ptr<char[]> VnConnection::receive(int32_t& length)
{
    // Cleared first, so a failed receive leaves 0 here; only an oversized datagram changes that to
    // -1.
    length = 0;
    switch (m_transport) {
    case Tcp:
        return receiveFrame(length);
    case Udp:
        return receiveDatagram(length);
    case RawTcp:
        return receiveRaw(length);
    case SslTcp:
    case SslRawTcp:
        if (!m_connected)
            fail(VnError::NotConnected);
        return nullptr;
    default:
        return nullptr;
    }
}

int32_t VnConnection::sendFrame(const char* bytes, int32_t length)
{
    // Cleared before the first check, so that a failed send cannot show the answer of the frame
    // before it.
    m_sentWhole = false;
    if (!m_connected) {
        fail(VnError::NotConnected);
        return -1;
    }
    int32_t compressedLength = 0;
    // Compressing comes before the first write: if it fails, the peer has seen no part of a frame
    // and the stream is still at a frame boundary.
    const std::unique_ptr<char[]> stream = vn_compress(bytes, length, compressedLength);
    if (!stream) {
        fail(VnError::CompressFailed);
        return -1;
    }
    // This wait applies to each header field and each piece of the body, not to the frame. A slow
    // transfer that keeps moving may therefore last longer than m_timeout, unless a deadline is
    // set.
    const int step = frameStepWait(m_timeout);
    const char version = char(kFrameVersion);
    if (!waitStep(step, 0))
        return -1;
    if (VnSocket::send(m_socket, &version, 1) != 1) {
        fail(VnError::VersionWriteFailed);
        return -1;
    }
    char field[4];
    vnPutBigEndian32(field, compressedLength);
    if (!waitStep(step, 0))
        return -1;
    if (VnSocket::send(m_socket, field, 4) != 4) {
        fail(VnError::CompressedLengthWriteFailed, "ERROR", VnString(VnSocket::lastErrorText()));
        return -1;
    }
    vnPutBigEndian32(field, length);
    if (!waitStep(step, 0))
        return -1;
    if (VnSocket::send(m_socket, field, 4) != 4) {
        fail(VnError::PlainLengthWriteFailed, "ERROR", VnString(VnSocket::lastErrorText()));
        return -1;
    }
    int32_t sent = 0;
    while (sent < compressedLength) {
        if (!waitStep(step, 0))
            return -1;
        // One call may take only part of the rest. If 4000 of 10000 bytes are accepted, the next
        // round offers 6000 from offset 4000.
        const long n = VnSocket::send(m_socket, stream.get() + sent, compressedLength - sent);
        if (n <= 0)
            break;
        sent += int32_t(n);
    }
    // When the loop stopped early the caller gets a positive but short count, so only this flag
    // tells a whole frame from a cut one.
    m_sentWhole = sent == compressedLength;
    return sent;
}

bool VnConnection::readLength(int32_t& value)
{
    // the four bytes are read in one call, which must not outlast the deadline either
    if (m_hasDeadline)
        VnSocket::setReceiveTimeout(m_socket,
                                    int(std::max<int64_t>(1, boundedByDeadline(m_timeout))));
    char field[4];
    const long got = VnSocket::receive(m_socket, field, 4, true);
    // A short count is not a system error and sets no errno, so one is supplied before the text is
    // read; otherwise the message could describe an older failure.
    if (got != 4) {
        if (got >= 0)
            errno = ENODATA; // the peer closed inside the header
        fail(VnError::LengthReadFailed, "ERROR", VnString(VnSocket::lastErrorText()));
        return false;
    }
    value = vnGetBigEndian32(field);
    return true;
}

std::unique_ptr<char[]> VnConnection::receiveFrame(int32_t& length)
{
    if (!m_connected) {
        fail(VnError::NotConnected);
        return nullptr;
    }
    const int step = frameStepWait(m_timeout);
    // Until the reply starts the peer is handling the request, which a big one makes long:
    // that wait gets the whole time-out; the steps of the transfer keep their share of it.
    if (!waitStep(std::max(step, m_timeout), 1))
        return nullptr;
    unsigned char version = 0;
    const long got = VnSocket::receive(m_socket, &version, 1);
    // A socket that is ready to read but yields 0 bytes was closed by the peer, which is reported
    // apart from a failed read.
    if (got == 0) {
        fail(VnError::BlankFrame);
        return nullptr;
    }
    if (got < 0) {
        fail(VnError::TcpReceiveFailed, "ERROR", VnString(VnSocket::lastErrorText()));
        return nullptr;
    }
    // Checked before anything else is read, since the meaning of the following bytes depends on
    // the version.
    if (version != kFrameVersion) {
        fail(VnError::TcpVersionMismatch, "VERSION", VnString(int(version)));
        return nullptr;
    }
    int32_t compressedLength = 0;
    if (!waitStep(step, 1) || !readLength(compressedLength))
        return nullptr;
    // The field is read as signed, so a length with its top bit set arrives negative and is
    // refused here together with zero.
    if (compressedLength <= 0) {
        fail(VnError::NoData);
        return nullptr;
    }
    int32_t plainLength = 0;
    if (!waitStep(step, 1) || !readLength(plainLength))
        return nullptr;
    if (plainLength <= 0) {
        fail(VnError::NoData);
        return nullptr;
    }
    // Lengths come from the peer: refuse what no honest frame needs before allocating.
    if (compressedLength > kMaxFrameBytes || plainLength > kMaxFrameBytes) {
        fail(VnError::OutOfMemory);
        return nullptr;
    }
    const std::unique_ptr<char[]> body(new (std::nothrow) char[size_t(compressedLength)]);
    if (!body) {
        fail(VnError::OutOfMemory);
        return nullptr;
    }
    int32_t have = 0;
    while (have < compressedLength) {
        if (!waitStep(step, 1))
            return nullptr;
        const long n = VnSocket::receive(m_socket, body.get() + have, compressedLength - have);
        // A partial body is dropped, whether the peer closed or the read failed, because the
        // compressed stream is only usable whole.
        if (n <= 0) {
            fail(VnError::FrameBodyNotReceived);
            return nullptr;
        }
        have += int32_t(n);
    }
    // A separate variable, since vn_uncompress() overwrites it with the size it really produced;
    // plainLength must keep the announced size for the comparison below.
    int32_t inflated = plainLength;
    std::unique_ptr<char[]> plain = vn_uncompress(inflated, body.get(), compressedLength);
    // A stream that inflates to anything but the announced length is corrupt, and is refused
    // whole: also one that inflates to more than P but fits the 2 x P buffer, since cutting it
    // to P bytes would decode a message that was never sent.
    if (!plain || inflated != plainLength) {
        fail(VnError::UncompressFailed);
        return nullptr;
    }
    length = plainLength;
    return plain;
}

bool VnConnection::openDatagramSocket()
{
    m_socket = VnSocket::openDatagram();
    if (m_socket < 0) {
        fail(VnError::UdpSocketFailed);
        return false;
    }
    m_ownsSocket = true;
    // A datagram socket has no connection, but close() releases only sockets marked as connected,
    // so the flag is needed here too.
    m_connected = true;
    if (m_host.isEmpty())
        VnSocket::enableBroadcast(m_socket);
    // Binding now gives the socket a port even when the first operation is a receive, and replies
    // to a send come back to that port.
    if (!VnSocket::bindAnyPort(m_socket)) {
        fail(VnError::UdpBindFailed, "ERROR", VnString(VnSocket::lastErrorText()));
        closeSocket();
        return false;
    }
    return true;
}

int32_t VnConnection::sendDatagram(const char* bytes, int32_t length)
{
    // A null pointer is accepted only with length 0. Such a message goes out as the five header
    // bytes alone, which receiveDatagram() reports as blank.
    if (length < 0 || (length > 0 && !bytes) || length > kMaxDatagram) {
        fail(VnError::UdpSendFailed, "ERROR", VnString(std::strerror(EMSGSIZE)));
        return 0;
    }
    const int total = kVnFrameHeaderBytes + length;
    const std::unique_ptr<char[]> datagram(new (std::nothrow) char[size_t(total)]);
    if (!datagram) {
        fail(VnError::OutOfMemory);
        return 0;
    }
    datagram[0] = char(kFrameVersion);
    vnPutBigEndian32(datagram.get() + 1, length);
    if (length > 0)
        std::memcpy(datagram.get() + kVnFrameHeaderBytes, bytes, size_t(length));

    // The socket is opened only after the datagram has been built, so bad arguments or lack of
    // memory leave no socket behind.
    if (m_socket < 0 && !openDatagramSocket())
        return 0;
    uint32_t address = 0;
    // The host is resolved once and the address kept. After a receive it holds the last sender, so
    // the next send answers that sender instead of the original host.
    if (m_peerAddress.isUnresolved()) {
        if (!resolvePeer(address)) {
            fail(VnError::HostNotResolved);
            closeSocket();
            return 0;
        }
        m_peerAddress = VnAddress(address);
    } else {
        address = m_peerAddress.value();
    }
    // The count compared includes the header, the one returned does not: a payload of 100 bytes
    // must send 105 and returns 100.
    if (VnSocket::sendTo(m_socket, datagram.get(), total, address, m_port) != total) {
        fail(VnError::UdpSendFailed, "ERROR", VnString(VnSocket::lastErrorText()));
        return 0;
    }
    return length;
}

std::unique_ptr<char[]> VnConnection::receiveDatagram(int32_t& length)
{
    // A datagram is taken in a single read and whatever does not fit is lost, so the buffer has
    // the full maximum size from the start.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kMaxDatagram]);
    if (!buffer) {
        fail(VnError::UdpBufferFailed);
        return nullptr;
    }
    if (m_socket < 0 && !openDatagramSocket())
        return nullptr;
    if (!waitStep(m_timeout, 1))
        return nullptr;
    uint32_t sender = 0;
    int senderPort = 0;
    const long got =
        VnSocket::receiveFrom(m_socket, buffer.get(), kMaxDatagram, sender, senderPort);
    if (got < 0) {
        fail(VnError::UdpReceiveFailed);
        return nullptr;
    }
    // Five bytes are a header without payload, so the smallest datagram accepted has six.
    if (got <= kVnFrameHeaderBytes) {
        fail(VnError::UdpBlank);
        return nullptr;
    }
    const unsigned char version = static_cast<unsigned char>(buffer[0]);
    if (version != kFrameVersion) {
        fail(VnError::UdpVersionMismatch, "VERSION", VnString(int(version)));
        return nullptr;
    }
    // Held in 64 bits so that adding the header size to a length near the 32-bit maximum cannot
    // overflow and slip past the checks below.
    const int64_t payloadLength = vnGetBigEndian32(buffer.get() + 1);
    // The largest payload that passes is 65529, as 65529 + 5 is 65534. The length of -1 marks this
    // failure apart from the others, which leave 0.
    if (payloadLength + kVnFrameHeaderBytes >= kMaxDatagram) {
        length = -1;
        fail(VnError::UdpReceiveFailed);
        return nullptr;
    }
    // The announced payload must have arrived in full.
    if (payloadLength < 1 || payloadLength + kVnFrameHeaderBytes > got) {
        fail(VnError::UdpBlank);
        return nullptr;
    }
    std::unique_ptr<char[]> payload(new (std::nothrow) char[size_t(payloadLength)]);
    if (!payload) {
        fail(VnError::OutOfMemory);
        return nullptr;
    }
    // Bytes after the announced payload are ignored: of 20 received with a length of 10, the last
    // 5 are dropped.
    std::memcpy(payload.get(), buffer.get() + kVnFrameHeaderBytes, size_t(payloadLength));
    // The peer changes only after every check has passed, so a malformed datagram cannot redirect
    // the next send.
    m_peerAddress = VnAddress(sender);
    m_port = senderPort;
    length = int32_t(payloadLength);
    return payload;
}

int32_t VnConnection::sendRaw(const char* bytes, int32_t length)
{
    if (!m_connected) {
        fail(VnError::NotConnected);
        return -1;
    }
    const int wait = rawSendWait(m_timeout);
    int32_t sent = 0;
    while (sent < length) {
        // A wait that runs out returns -1 even if earlier rounds sent something, so -1 does not
        // mean that the peer received nothing. A send that takes no bytes gives the short count
        // instead.
        if (VnSocket::wait(m_socket, wait, false) != VnSocket::Wait::Ready) {
            fail(VnError::RawSendTimedOut);
            return -1;
        }
        const long n = VnSocket::send(m_socket, bytes + sent, length - sent);
        if (n <= 0)
            break;
        sent += int32_t(n);
    }
    return sent;
}

std::unique_ptr<char[]> VnConnection::receiveRaw(int32_t& length)
{
    if (!m_connected) {
        fail(VnError::NotConnected);
        return nullptr;
    }
    int64_t capacity = kVnRawChunk;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(capacity)]);
    if (!buffer) {
        fail(VnError::OutOfMemory);
        return nullptr;
    }
    int64_t used = 0;
    int wait = m_timeout;
    for (;;) {
        const VnSocket::Wait ready = VnSocket::wait(m_socket, wait, true);
        if (ready == VnSocket::Wait::Failed)
            std::perror("VnConnection::receiveRawTcp(): select()");
        if (ready != VnSocket::Wait::Ready)
            break;
        // Room for a full chunk is made before each read. After 100 bytes in the first 256, 100 +
        // 256 exceeds the capacity, so the buffer grows to 512.
        if (used + kVnRawChunk > capacity) {
            // the same bound as frames: a peer cannot make the read grow without end
            if (2 * capacity > kMaxFrameBytes)
                break;
            std::unique_ptr<char[]> grown(new (std::nothrow) char[size_t(2 * capacity)]);
            // The old buffer is still intact here, so what has been read so far is returned rather
            // than lost.
            if (!grown)
                break;
            std::memcpy(grown.get(), buffer.get(), size_t(used));
            buffer = std::move(grown);
            capacity *= 2;
        }
        const long n = VnSocket::receive(m_socket, buffer.get() + used, kVnRawChunk);
        if (n <= 0)
            break;
        used += n;
        // Only the first wait uses the time-out. Later ones take just what is already there, so
        // the result ends at the first pause of the peer, which need not be the end of a message.
        wait = 0;
    }
    // A time-out before the first byte also ends here, giving a buffer that is not null and a
    // length of 0; callers must look at the length.
    length = int32_t(used);
    return buffer;
}

VnAddress VnConnection::addressOf(const std::vector<VnNetworkAdapter>& adapters)
{
    // min_element() on an empty list returns its end, which must not be dereferenced below.
    if (adapters.empty())
        return VnAddress(uint32_t(0));
    const auto lowest = std::min_element(
        adapters.begin(), adapters.end(),
        [](const VnNetworkAdapter& a, const VnNetworkAdapter& b) { return a.index < b.index; });
    return VnAddress(lowest->ipAddress);
}

VnMacAddress VnConnection::macAddressOf(const std::vector<VnNetworkAdapter>& adapters)
{
    VnString chosen;
    for (const VnNetworkAdapter& adapter : adapters) {
        VnString text;
        bool allZero = true;
        for (int i = 0; i < 6; ++i) {
            if (i > 0)
                text += ':';
            text.appendHexByte(adapter.hardware[i]);
            allZero = allZero && adapter.hardware[i] == 0;
        }
        const bool physicalType = adapter.type == VnNetworkAdapter::Ethernet ||
                                  adapter.type == VnNetworkAdapter::Wireless;
        // Lower case lets the search match any spelling such as "Virtual". The length test skips
        // descriptions shorter than the seven letters of the word.
        const VnString description = adapter.description.toLower();
        const bool virtualAdapter =
            description.length() >= 7 && std::strstr(description.constData(), "virtual") != nullptr;
        // There is no break, so a later match replaces an earlier one; with no match the string
        // stays empty.
        if (!allZero && physicalType && !virtualAdapter)
            chosen = text;
    }
    return VnMacAddress(chosen);
}

VnAddress VnConnection::localAddress()
{
    std::vector<VnNetworkAdapter> adapters;
    if (!VnNetworkAdapter::listLocal(adapters))
        return VnAddress(uint32_t(0));
    return addressOf(adapters);
}

VnMacAddress VnConnection::localMacAddress()
{
    std::vector<VnNetworkAdapter> adapters;
    if (!VnNetworkAdapter::listLocal(adapters))
        return VnMacAddress();
    return macAddressOf(adapters);
}
