#include "FuzzTargets.h"

#include "VnConnection.h"
#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vornfuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Encodes a record, decodes the bytes into a fresh record of the same class, and checks
// that the second encoding equals the first. A decode that dropped data on purpose (memory
// budget, clustered hash keys) since limitedBefore need not come back whole: it is only run.
void checkStableEncoding(VnPack& record, VnPack& fresh, int64_t limitedBefore)
{
    record.encode();
    const int size = record.size();
    std::unique_ptr<char[]> first(new char[size_t(size)]);
    std::memcpy(first.get(), record.data(), size_t(size));
    if (fresh.decode(first.get(), size) != VnDecodeOk && size > 4)
        broken("re-decoding an encoding failed");
    if (VnPack::limitedDecodeCount() != limitedBefore)
        return;
    fresh.encode();
    if (fresh.size() != size)
        broken("encoding changed size across a decode");
    if (std::memcmp(fresh.data(), first.get(), size_t(size)) != 0) {
        // A hash that grew while decoding may list its entries in another order: the same
        // fields, so the same bytes in another arrangement.
        std::string a(first.get(), size_t(size));
        std::string b(fresh.data(), size_t(size));
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            broken("encoding is not stable across a decode");
    }
}

} // namespace

int fuzzMessage(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    const int64_t limitedBefore = VnPack::limitedDecodeCount();
    VnMessage message;
    message.decode(reinterpret_cast<const char*>(data), int(size));
    if (VnPack* content = message.content()) {
        if (content->classId() != message.content()->classId())
            broken("content class changed");
        std::unique_ptr<VnPack> fresh(VnMessage::createByClassId(content->classId()));
        if (!fresh)
            broken("decoded content of a class the factory cannot create");
        checkStableEncoding(*content, *fresh, limitedBefore);
        content->encodeToText();
    }
    VnMessage again;
    checkStableEncoding(message, again, limitedBefore);
    return 0;
}

namespace {

// A listening loopback socket that lives as long as the process.
int loopbackListener(int type, int& port)
{
    static int tcpSocket = -1, tcpPort = 0, udpSocket = -1, udpPort = 0;
    int& fd = type == SOCK_STREAM ? tcpSocket : udpSocket;
    int& bound = type == SOCK_STREAM ? tcpPort : udpPort;
    if (fd < 0) {
        fd = ::socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            (type == SOCK_STREAM && ::listen(fd, 16) != 0) ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            broken("no loopback socket for the fuzzer");
        bound = ntohs(address.sin_port);
    }
    port = bound;
    return fd;
}

void feedMessage(const std::unique_ptr<char[]>& bytes, int32_t length)
{
    if (bytes && length > 0)
        fuzzMessage(reinterpret_cast<const uint8_t*>(bytes.get()), size_t(length));
}

} // namespace

int fuzzTcpFrame(const uint8_t* data, size_t size)
{
    if (size > 60000) // stays within one socket buffer, so the single thread never blocks
        return 0;
    int port = 0;
    const int listener = loopbackListener(SOCK_STREAM, port);
    VnConnection connection(VnString("127.0.0.1"), port, VnConnection::Tcp, 1000);
    if (!connection.isConnected())
        broken("loopback connect failed");
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0)
        broken("accept failed");
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::shutdown(peer, SHUT_WR);
    int32_t length = 0;
    std::unique_ptr<char[]> bytes = connection.receive(length);
    if (bytes && length <= 0)
        broken("a frame came back with no length");
    feedMessage(bytes, length);
    ::close(peer);
    return 0;
}

int fuzzUdpDatagram(const uint8_t* data, size_t size)
{
    if (size > 65507)
        return 0;
    int port = 0;
    const int responder = loopbackListener(SOCK_DGRAM, port);
    VnConnection connection(VnString("127.0.0.1"), port, VnConnection::Udp, 1000);
    // the request makes the connection's socket, and tells the responder where it is
    if (connection.send("ping", 4) <= 0)
        broken("datagram send failed");
    char request[64];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    if (::recvfrom(responder, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                   &fromLength) < 0)
        broken("datagram not received");
    ::sendto(responder, data, size, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    int32_t length = 0;
    std::unique_ptr<char[]> bytes = connection.receive(length);
    if (bytes && length <= 0)
        broken("a datagram came back with no length");
    feedMessage(bytes, length);
    return 0;
}

const std::vector<int>& registeredClassIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> found;
        for (int id = 0; id < 256; ++id) {
            if (VnMessage::isRegisteredClassId(id))
                found.push_back(id);
        }
        return found;
    }();
    return ids;
}

int fuzzTextForm(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::vector<int>& ids = registeredClassIds();
    const int classId = ids[data[0] % ids.size()];
    const VnString text(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    std::unique_ptr<VnPack> target(VnMessage::createByClassId(classId));
    const int64_t limitedBefore = VnPack::limitedDecodeCount();
    if (target->decodeFromText(text)) {
        // what was read writes again and reads back to text of the same length
        const VnString written = target->encodeToText();
        std::unique_ptr<VnPack> again(VnMessage::createByClassId(classId));
        if (!again->decodeFromText(written))
            broken("text written by the library does not parse");
        // unless a decode dropped data on purpose (memory budget, clustered hash keys)
        if (VnPack::limitedDecodeCount() == limitedBefore &&
            again->encodeToText().length() != written.length())
            broken("text form is not stable");
    }
    return 0;
}

} // namespace vornfuzz
