// Writes the seed corpus of the wire-decoder fuzzers: the encoding of every record the
// factory creates, plus named hostile cases. Run: fuzz_seed_corpus <corpus folder>.
#include "FuzzTargets.h"
#include "VnCompress.h"
#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// Appends v in big-endian order, whatever the byte order of the machine: 530 is 0x212 and becomes
// 00 00 02 12.
void put32(Bytes& out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// A field starts with four bytes, its number and its type as two big-endian bytes apiece: number
// 10 with type 3 gives 00 0A 00 03.
void putHeader(Bytes& out, int number, int type)
{
    const char b[4] = {char(number >> 8), char(number), char(type >> 8), char(type)};
    out.append(b, 4);
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs before ok is looked at, so the file is closed after a short write too. Buffered
    // bytes that cannot reach the disk may show up only in its result.
    return std::fclose(f) == 0 && ok;
}

Bytes encodingOf(VnPack& record)
{
    record.encode();
    return Bytes(record.data(), size_t(record.size()));
}

Bytes textOf(VnPack& record)
{
    const VnString text = record.encodeToText();
    return Bytes(text.constData(), size_t(text.length()));
}

// A message carrying record as its content.
Bytes messageWith(VnPack* record)
{
    VnMessage message(100);
    message.setUser("alice");
    message.setVornDomain("vornfarm");
    message.setContent(record);
    Bytes bytes = encodingOf(message);
    // The caller keeps the record: main passes local objects and one held by a unique_ptr, so
    // message must not go out of scope still pointing at it.
    message.setContent(nullptr);
    return bytes;
}

// A message whose content field holds body under classId, however the body is shaped.
Bytes messageWithBody(uint32_t classId, const Bytes& body)
{
    // The explicit length is needed because a plain C string would end at the first zero byte.
    Bytes b("\0\0\0\1", 4);
    putHeader(b, 3, 4);
    put32(b, classId);
    // The length is taken from the body itself, so these seeds are broken inside the body and not
    // around it. The 26 bytes of hostile-oversized-count give 00 00 00 1A here, in a file of 42
    // bytes.
    put32(b, uint32_t(body.size()));
    return b + body;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    int written = 0;
    // The target folders must exist already, since fopen creates none. The first file that cannot
    // be written ends the run with code 1; the files before it stay.
    auto save = [&](const std::string& target, const std::string& name, const Bytes& bytes) {
        if (!writeFile(root + "/" + target + "/" + name, bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
            std::exit(1);
        }
        ++written;
    };

    // Every factory record in its default state, and filled where that is cheap.
    for (int id = 0; id < 256; ++id) {
        if (!VnMessage::isRegisteredClassId(id))
            continue;
        std::unique_ptr<VnPack> record(VnMessage::createByClassId(id));
        save("message", "record-" + std::to_string(id), messageWith(record.get()));
        const std::vector<int>& ids = vornfuzz::registeredClassIds();
        // A text seed starts with one byte, the position of the class id in registeredClassIds(),
        // so reordering that list changes what the first byte of existing seeds stands for.
        const char selector = char(std::find(ids.begin(), ids.end(), id) - ids.begin());
        save("text", "record-" + std::to_string(id), Bytes(1, selector) + textOf(*record));
    }
    VnStringList names;
    names.add("render07");
    names.add("a<b&\"c\">");
    save("message", "string-list", messageWith(&names));
    const auto selectorOf = [](int id) {
        const std::vector<int>& ids = vornfuzz::registeredClassIds();
        return char(std::find(ids.begin(), ids.end(), id) - ids.begin());
    };
    // 55 is the class id of the string list and 56 that of the string hash, here as in the hostile
    // bodies below.
    save("text", "string-list", Bytes(1, selectorOf(55)) + textOf(names));
    VnStringHash hash;
    for (int i = 0; i < 40; ++i)
        hash.insertGrowing(new VnString(i), new VnString(VnString("key") += i));
    save("message", "string-hash-grown", messageWith(&hash));
    save("text", "string-hash-grown", Bytes(1, selectorOf(56)) + textOf(hash));

    for (const auto& [name, bytes] : vornfuzz::recordStreamSeeds())
        save("records", name, bytes);
    for (const auto& [name, bytes] : vornfuzz::proxyFeedSeeds())
        save("proxy", name, bytes);

    // Hostile cases.
    const Bytes good = messageWith(&names);
    save("message", "hostile-empty", Bytes());
    save("message", "hostile-truncated", good.substr(0, good.size() / 2));
    save("message", "hostile-version-only", Bytes("\0\0\0\1", 4));
    {
        Bytes b("\0\0\0\1", 4);
        putHeader(b, 2, 3);
        put32(b, 0x7fffffff); // string count far beyond the body
        b += "abc";
        save("message", "hostile-oversized-string", b);
    }
    {
        Bytes b("\0\0\0\1", 4);
        putHeader(b, 2, 3);
        // Written as FF FF FF FC, which a signed 32-bit reader sees as -4.
        put32(b, uint32_t(-4));
        save("message", "hostile-negative-length", b);
    }
    {
        Bytes b("\0\0\0\1", 4);
        putHeader(b, 3, 4);
        put32(b, 55);
        put32(b, uint32_t(-1)); // negative body length
        save("message", "hostile-negative-body", b);
    }
    {
        Bytes b("\0\0\0\1", 4);
        putHeader(b, 3, 4);
        put32(b, 3); // a class id the factory does not know
        put32(b, 0);
        // One more field follows the empty body, so the bytes after the unknown record are covered
        // as well.
        putHeader(b, 7, 1);
        put32(b, 530);
        save("message", "hostile-wrong-class", b);
    }
    {
        // list count of two billion with only two elements behind it
        Bytes body;
        putHeader(body, 1, 1);
        // Two billion still fits a signed 32-bit integer (at most 2,147,483,647), so the count
        // stays positive, while the two elements take just 18 bytes.
        put32(body, 2000000000u);
        for (int i = 0; i < 2; ++i) {
            putHeader(body, 10, 3);
            put32(body, 1);
            body += "x";
        }
        save("message", "hostile-oversized-count", messageWithBody(55, body));
    }
    {
        // hash entries nested in hash values deep down: bounded nesting
        Bytes body;
        // Built from the inside out: each pass wraps the body so far as the value of key "k" in a
        // new one. The innermost value has length 0 and a level adds 29 bytes, so the lengths run
        // 0, 29, 58 and the finished body has 14,500 bytes.
        for (int level = 0; level < 500; ++level) {
            Bytes outer;
            putHeader(outer, 1, 1);
            put32(outer, 1);
            putHeader(outer, 10, 3);
            put32(outer, 1);
            outer += "k";
            putHeader(outer, 30, 4);
            put32(outer, 56);
            put32(outer, uint32_t(body.size()));
            outer += body;
            body = outer;
        }
        save("message", "hostile-deep-nesting", messageWithBody(56, body));
    }
    {
        // a job list of count 1 whose every further 5-byte field becomes a default job
        Bytes body;
        putHeader(body, 1, 1);
        put32(body, 1);
        // A pass adds a 4-byte header and one byte, so 20,000 bytes follow a count that still says
        // 1.
        for (int i = 0; i < 4000; ++i) {
            putHeader(body, 99, 6);
            body += '\1';
        }
        save("message", "hostile-amplifying-list", messageWithBody(5, body));
    }
    {
        // string-hash keys that all share hash value 0: byte pairs (a, b) with a + 7 b = 0
        Bytes body;
        putHeader(body, 1, 1);
        put32(body, 300);
        // 15 times 20 pairs give 300 distinct keys, the count written above; change the ranges and
        // the count together. For b1 = 1 and b2 = 2 the key is F9 01 F2 02: -7 + 7 * 1 = 0 and -14
        // + 7 * 2 = 0.
        for (int b1 = 1; b1 <= 15; ++b1) {
            for (int b2 = 1; b2 <= 20; ++b2) {
                const char key[4] = {char(-7 * b1), char(b1), char(-7 * b2), char(b2)};
                putHeader(body, 10, 3);
                put32(body, 4);
                body.append(key, 4);
                putHeader(body, 30, 3);
                put32(body, 1);
                body += "v";
            }
        }
        save("message", "hostile-colliding-keys", messageWithBody(56, body));
    }
    // A selector for position 0 of the class ids and no text behind it.
    save("text", "hostile-empty", Bytes(1, '\0'));
    save("text", "hostile-unclosed", Bytes(1, '\0') + "<item>abc");
    save("text", "hostile-entities", Bytes(1, '\0') + "<item>&amp;&lt;&gt;&quot;&bogus;&</item>");
    {
        Bytes deep(1, '\1');
        for (int i = 0; i < 3000; ++i)
            deep += "<element>\n<object type = 'x'>\n";
        save("text", "hostile-deep-nesting", deep);
    }
    // Frames and datagrams around real messages, and broken ones.
    auto frame = [](const Bytes& plain, int version, bool corruptStream) {
        int32_t compressedLength = 0;
        std::unique_ptr<char[]> compressed =
            vn_compress(plain.data(), int32_t(plain.size()), compressedLength);
        Bytes out(1, char(version));
        put32(out, uint32_t(compressedLength));
        put32(out, uint32_t(plain.size()));
        Bytes stream(compressed.get(), size_t(compressedLength));
        // One byte in the middle changes while both lengths stay right, so the damage lies in the
        // stream alone.
        if (corruptStream && stream.size() > 4)
            stream[stream.size() / 2] = char(stream[stream.size() / 2] ^ 0x5a);
        return out + stream;
    };
    // Carries one length and an uncompressed payload. The announced length is separate from the
    // payload size so that a seed can lie about it.
    auto datagram = [](const Bytes& payload, int version, int32_t announced) {
        Bytes out(1, char(version));
        put32(out, uint32_t(announced));
        return out + payload;
    };
    save("tcp", "frame-string-list", frame(good, 2, false));
    save("tcp", "frame-string-hash", frame(messageWith(&hash), 2, false));
    save("tcp", "hostile-version-3", frame(good, 3, false));
    save("tcp", "hostile-bad-stream", frame(good, 2, true));
    // Twelve bytes are the 9-byte header and 3 bytes of the stream.
    save("tcp", "hostile-truncated", frame(good, 2, false).substr(0, 12));
    save("tcp", "hostile-empty", Bytes());
    {
        // Ten compressed bytes are announced and present, but for a plain length of 0.
        Bytes zero(1, '\2');
        put32(zero, 10);
        put32(zero, 0);
        save("tcp", "hostile-zero-plain", zero + Bytes(10, 'x'));
        Bytes huge(1, '\2');
        put32(huge, 0x7fffffffu);
        put32(huge, 0x7fffffffu);
        save("tcp", "hostile-huge-lengths", huge);
        // a stream that inflates to more than it announced
        Bytes lie = frame(Bytes(4000, 'a'), 2, false);
        // Overwrites the plain length, low byte first: 4000 stands there as 00 00 0F A0 and
        // becomes 00 00 00 0A, while the stream still holds 4000 bytes.
        lie[8] = 10;
        lie[7] = 0;
        lie[6] = 0;
        lie[5] = 0;
        save("tcp", "hostile-plain-too-small", lie);
    }
    save("udp", "datagram-string-list", datagram(good, 2, int32_t(good.size())));
    save("udp", "hostile-version-3", datagram(good, 3, int32_t(good.size())));
    save("udp", "hostile-announces-more", datagram(good, 2, int32_t(good.size()) + 100));
    save("udp", "hostile-too-long", datagram(good, 2, 65530));
    // The version byte and two of the four length bytes.
    save("udp", "hostile-short", Bytes("\2\0\0", 3));
    save("udp", "hostile-negative", datagram(good, 2, -1));

    std::printf("%d corpus files written\n", written);
    return 0;
}
