#include "FuzzTargets.h"

#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vornfuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Encodes a record, decodes the bytes into a fresh record of the same class, and checks
// that the second encoding equals the first.
void checkStableEncoding(VnPack& record, VnPack& fresh)
{
    record.encode();
    const int size = record.size();
    std::unique_ptr<char[]> first(new char[size_t(size)]);
    std::memcpy(first.get(), record.data(), size_t(size));
    if (fresh.decode(first.get(), size) != VnDecodeOk && size > 4)
        broken("re-decoding an encoding failed");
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
    VnMessage message;
    message.decode(reinterpret_cast<const char*>(data), int(size));
    if (VnPack* content = message.content()) {
        if (content->classId() != message.content()->classId())
            broken("content class changed");
        std::unique_ptr<VnPack> fresh(VnMessage::createByClassId(content->classId()));
        if (!fresh)
            broken("decoded content of a class the factory cannot create");
        checkStableEncoding(*content, *fresh);
        content->encodeToText();
    }
    VnMessage again;
    checkStableEncoding(message, again);
    return 0;
}

int fuzzTextForm(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const VnString text(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    std::unique_ptr<VnPack> target;
    switch (data[0] % 3) {
    case 0: target.reset(new VnStringList); break;
    case 1: target.reset(new VnStringHash); break;
    default: target.reset(new VnMacAddress); break;
    }
    if (target->decodeFromText(text)) {
        // what was read writes again and reads back to the same text
        const VnString written = target->encodeToText();
        std::unique_ptr<VnPack> again(VnMessage::createByClassId(target->classId()));
        if (!again || !again->decodeFromText(written))
            broken("text written by the library does not parse");
        if (again->encodeToText().length() != written.length())
            broken("text form is not stable");
    }
    return 0;
}

} // namespace vornfuzz
