/*
 * Keeps three process-wide limits in atomics and works out the values that decoding, log joining
 * and exchanges go by. Setters store the number as given; the getters decide what it means, so
 * zero or less counts as "not set" and a default or derived value takes its place.
 */
#include "VnLimits.h"

#include "VnString.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int64_t> g_logJoinLimit{0};
std::atomic<int64_t> g_decodeCeiling{0};
std::atomic<int32_t> g_exchangeDeadline{0};
} // namespace

void vn_set_log_join_limit(int64_t bytes)
{
    g_logJoinLimit = bytes;
}

int64_t vn_log_join_limit()
{
    // Read once into a local, so that the test and the result use the same value even if another
    // thread sets it in between.
    const int64_t set = g_logJoinLimit;
    // a joined text is a VnString, which cannot grow past its own bound
    return std::min<int64_t>(set > 0 ? set : kVnDefaultLogJoinLimit, VnString::kMaxLength);
}

void vn_set_decode_ceiling(int64_t bytes)
{
    g_decodeCeiling = bytes;
}

int64_t vn_decode_ceiling()
{
    const int64_t set = g_decodeCeiling;
    return set > 0 ? set : kVnDefaultDecodeCeiling;
}

int64_t vn_proportional_decode_budget(int64_t inputBytes)
{
    // A negative size counts as 0 and yields just the floor; 1 MiB of input yields 1 + 6 * 1 = 7
    // MiB.
    return kVnDecodeFloor + kVnDecodeBytesPerInputByte * std::max<int64_t>(inputBytes, 0);
}

int64_t vn_decode_budget(int64_t inputBytes)
{
    return std::min(vn_proportional_decode_budget(inputBytes), vn_decode_ceiling());
}

void vn_set_exchange_deadline(int32_t milliseconds)
{
    g_exchangeDeadline = milliseconds;
}

int32_t vn_exchange_deadline_override()
{
    return g_exchangeDeadline;
}

int32_t vn_exchange_deadline(int32_t timeoutMs)
{
    const int32_t set = g_exchangeDeadline;
    if (set > 0)
        return set;
    // Time-outs below one second count as 1000 ms, so 200 gives 4000 and 30000 gives 120000. The
    // product is 64-bit because four times a large time-out does not fit 32 bits before the cap.
    const int64_t derived = int64_t(kVnExchangeTimeoutFactor) * std::max(timeoutMs, 1000);
    return int32_t(std::min<int64_t>(derived, 0x7FFFFFFF));
}
