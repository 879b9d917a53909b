#include "VnCompress.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

std::unique_ptr<char[]> vn_compress(const char* plain, int32_t length, int32_t& compressedLength)
{
    compressedLength = 0;
    if (length < 0 || (length > 0 && !plain))
        return nullptr;
    // Room enough that zlib never needs a second call.
    const uLong capacity = std::max<uLong>(2 * uLong(length) + 12, compressBound(uLong(length)));
    std::unique_ptr<char[]> out(new (std::nothrow) char[capacity]);
    if (!out)
        return nullptr;
    uLongf used = capacity;
    if (compress(reinterpret_cast<Bytef*>(out.get()), &used, reinterpret_cast<const Bytef*>(plain),
                 uLong(length)) != Z_OK ||
        used > uLongf(INT32_MAX))
        return nullptr;
    compressedLength = int32_t(used);
    return out;
}

namespace {

// Deflate writes no fewer than about one byte per 1032 bytes it stands for.
constexpr size_t kMostInflation = 1032;

} // namespace

std::unique_ptr<char[]> vn_uncompress(int32_t& plainLength, const char* compressed,
                                      int32_t compressedLength)
{
    if (plainLength <= 0 || compressedLength <= 0 || !compressed)
        return nullptr;
    // The buffer grows with what the stream really yields, up to 2 x the announced length,
    // so a frame that announces much and carries little costs little. It starts at the
    // announced length (and a byte to see the stream end) when the stream can yield that much:
    // a long job's list inflates fifty-fold, and growing to it copied it over and over.
    const size_t limit = 2 * size_t(plainLength);
    const size_t canYield = kMostInflation * size_t(compressedLength);
    const size_t announced = std::min(size_t(plainLength) + 1, canYield);
    size_t capacity = std::min(
        limit, std::max({size_t(65536), 4 * size_t(compressedLength), announced}));
    std::unique_ptr<char[]> out(new (std::nothrow) char[capacity]);
    if (!out)
        return nullptr;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return nullptr;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed));
    stream.avail_in = uInt(compressedLength);
    size_t used = 0;
    bool ok = false;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(out.get() + used);
        stream.avail_out = uInt(capacity - used);
        const int result = inflate(&stream, Z_NO_FLUSH);
        used = capacity - stream.avail_out;
        if (result == Z_STREAM_END) {
            ok = true;
            break;
        }
        if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out > 0)
            break; // corrupt, or the input ended before the stream did
        if (capacity == limit)
            break; // more than the buffer may hold
        const size_t grown = std::min(limit, 2 * capacity);
        std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
        if (!larger)
            break;
        std::memcpy(larger.get(), out.get(), used);
        out = std::move(larger);
        capacity = grown;
    }
    inflateEnd(&stream);
    if (!ok)
        return nullptr;
    plainLength = int32_t(used);
    return out;
}
