#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Entry functions of the wire-decoder fuzzers. The libFuzzer binaries and the corpus replay
// test call the same functions; each returns 0 and aborts on a broken invariant.
namespace vornfuzz {

// A whole message decoded with content creation; whatever decodes must encode, and its
// encoding must decode back to the same bytes.
int fuzzMessage(const uint8_t* data, size_t size);

// The tagged text reader: parse and decode into records; the first byte picks the record
// among the factory's classes, in order of class id.
int fuzzTextForm(const uint8_t* data, size_t size);
const std::vector<int>& registeredClassIds();

// A TCP frame as the supervisor's reply, received by a real connection over loopback.
int fuzzTcpFrame(const uint8_t* data, size_t size);

// A datagram as the discovery answer, received by a real UDP connection over loopback.
int fuzzUdpDatagram(const uint8_t* data, size_t size);

// The stream readers of the supervisor's records; the first byte picks the form. Failed reads
// leave nothing behind; a live frame read writes and reads back to as many entries.
int fuzzRecordStream(const uint8_t* data, size_t size);
// Named seed inputs of that target.
std::vector<std::pair<std::string, std::string>> recordStreamSeeds();

// The proxy client's live-frame decoder and recovery-reply reader; byte 0 picks which.
int fuzzProxyFeed(const uint8_t* data, size_t size);
std::vector<std::pair<std::string, std::string>> proxyFeedSeeds();

} // namespace vornfuzz
