// The proxy client's decoders, fed arbitrary bytes: the live frame (byte 0 even) and the
// recovery reply (byte 0 odd, read in chunks of 1 + byte 1 bytes, for serials 1..64).
#include "FuzzTargets.h"

#include "supervisor/proxy/ProxyFrames.h"
#include "supervisor/record/RecordStream.h"

#include <QDataStream>

#include <cstdio>
#include <cstdlib>

namespace vornfuzz {

namespace {

// Both ends are inclusive, so a reply may yield at most 64 messages.
constexpr quint64 kFirst = 1;
constexpr quint64 kLast = 64;

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// A rejected frame is a valid outcome. An accepted one is written and decoded again, then compared
// by serial, kind and entry counts, not by the contents of the entries.
void liveFrame(const QByteArray& bytes)
{
    type::NetworkMessage message;
    if (proxy::decodeLiveFrame(bytes, message) != proxy::FrameStatus::Ok)
        return;
    if (message.serial == 0 || message.kind < 0 || message.kind > 3)
        fault("a decoded frame has no serial or an unknown kind");
    QByteArray again;
    QDataStream out(&again, QIODevice::WriteOnly);
    type::stream::writeLiveFrame(out, message);
    type::NetworkMessage reread;
    if (proxy::decodeLiveFrame(again, reread) != proxy::FrameStatus::Ok ||
        reread.serial != message.serial || reread.kind != message.kind ||
        reread.ids.size() != message.ids.size() || reread.data.size() != message.data.size())
        fault("a frame written from a decoded one does not decode the same");
}

// Gives the same bytes to two readers, one at once and one in pieces; where the cuts fall must not
// change the final state or the number of messages.
void recoveryReply(const QByteArray& bytes, int chunk)
{
    proxy::RecoveryReplyReader whole(kFirst, kLast);
    whole.append(bytes);
    proxy::RecoveryReplyReader pieces(kFirst, kLast);
    // Stops once the reader has finished or failed. mid() shortens the last piece: 10 bytes in
    // chunks of 4 arrive as 4, 4 and 2.
    for (int at = 0;
         at < bytes.size() && pieces.state() == proxy::RecoveryReplyReader::State::NeedMore;
         at += chunk)
        pieces.append(bytes.mid(at, chunk));
    if (whole.state() != pieces.state() || whole.messages().size() != pieces.messages().size())
        fault("a reply read in chunks differs from the same reply read whole");
    if (quint64(whole.messages().size()) > kLast - kFirst + 1)
        fault("more messages than serials asked for");
    for (const type::NetworkMessage& message : whole.messages()) {
        if (message.serial < kFirst || message.serial > kLast)
            fault("a message outside the requested range");
    }
}

} // namespace

int fuzzProxyFeed(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, int(size - 2));
    if (data[0] % 2 == 0)
        liveFrame(bytes);
    else
        recoveryReply(bytes, 1 + data[1]);
    // The chunk passed above lies between 1 and 256; a zero would keep the loop in recoveryReply()
    // from advancing.
    return 0;
}

std::vector<std::pair<std::string, std::string>> proxyFeedSeeds()
{
    std::vector<std::pair<std::string, std::string>> seeds;
    // The record stream's seeds hold both forms after their own form byte.
    for (const auto& [name, bytes] : recordStreamSeeds()) {
        // substr(1) drops the record stream's form byte. The explicit length of 2 is needed
        // because a plain "\0\0" would convert to an empty string.
        if (name.rfind("live-", 0) == 0)
            seeds.emplace_back(name, std::string("\0\0", 2) + bytes.substr(1));
        else if (name == "recovery-reply" || name == "hostile-truncated")
            seeds.emplace_back(name, std::string("\1\7", 2) + bytes.substr(1));
    }
    // The recovery seeds start with 1 and 7, so they take the odd branch and are read in chunks of
    // 8.
    return seeds;
}

} // namespace vornfuzz
