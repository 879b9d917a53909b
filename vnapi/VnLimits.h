#pragma once

#include <cstdint>

// Process-wide bounds against peers that send too much or too slowly. Each setter takes 0 or
// less to restore the default; the values may be changed from any thread.

// Longest text one log may reach by joining pages (bytes). Beyond it the text is cut and ends
// with a note saying so.
constexpr int64_t kVnDefaultLogJoinLimit = int64_t(256) * 1024 * 1024;
void vn_set_log_join_limit(int64_t bytes);
int64_t vn_log_join_limit();

// The largest message a peer may send: the plain length of a frame the client takes.
constexpr int64_t kVnLargestMessage = int64_t(512) * 1024 * 1024;

// Memory one decode may spend on the records and texts it creates: a multiple of its input
// plus a floor, and never more than the ceiling (bytes). The multiple is above what the
// records peers send book per input byte (a long text books four times its length, as the
// string's growth rule allocates; a record of short fields up to about three times), so that
// every message up to the largest decodes whole, while a few bytes that claim large records
// still cannot become more than that multiple of themselves.
constexpr int64_t kVnDecodeBytesPerInputByte = 6;
constexpr int64_t kVnDecodeFloor = int64_t(1) * 1024 * 1024;
constexpr int64_t kVnDefaultDecodeCeiling =
    kVnDecodeFloor + kVnDecodeBytesPerInputByte * kVnLargestMessage;
void vn_set_decode_ceiling(int64_t bytes);
int64_t vn_decode_ceiling();
int64_t vn_decode_budget(int64_t inputBytes);
// The same without the ceiling, for input whose size the process itself bounds (its own files).
int64_t vn_proportional_decode_budget(int64_t inputBytes);

// Longest time one whole exchange (connect, send, receive) may take; by default a few times
// the request time-out, so that a peer sending a byte now and then cannot hold a thread.
constexpr int kVnExchangeTimeoutFactor = 4;
void vn_set_exchange_deadline(int32_t milliseconds);
int32_t vn_exchange_deadline_override();
int32_t vn_exchange_deadline(int32_t timeoutMs);
