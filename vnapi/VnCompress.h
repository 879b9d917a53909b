#pragma once

#include <cstdint>
#include <memory>

// zlib one-call wrappers for the TCP frames (standard zlib stream, default level).

// A new buffer holding the zlib stream of the length plain bytes, its size in
// compressedLength; null (and 0) when zlib fails.
std::unique_ptr<char[]> vn_compress(const char* plain, int32_t length, int32_t& compressedLength);
// Inflates into a new buffer of at most 2 x plainLength bytes, grown as the stream yields; on
// return plainLength holds the number
// of inflated bytes. Null when zlib fails, the stream does not fit or memory runs out.
std::unique_ptr<char[]> vn_uncompress(int32_t& plainLength, const char* compressed,
                                      int32_t compressedLength);
