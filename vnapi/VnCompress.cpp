#include "VnCompress.h"

#include <algorithm>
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

std::unique_ptr<char[]> vn_uncompress(int32_t& plainLength, const char* compressed,
                                      int32_t compressedLength)
{
    if (plainLength <= 0 || compressedLength <= 0 || !compressed)
        return nullptr;
    const uLong capacity = 2 * uLong(plainLength);
    std::unique_ptr<char[]> out(new (std::nothrow) char[capacity]);
    if (!out)
        return nullptr;
    uLongf used = capacity;
    if (uncompress(reinterpret_cast<Bytef*>(out.get()), &used,
                   reinterpret_cast<const Bytef*>(compressed), uLong(compressedLength)) != Z_OK)
        return nullptr;
    plainLength = int32_t(used);
    return out;
}
