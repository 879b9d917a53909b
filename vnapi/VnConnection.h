#pragma once

#include "VnAddress.h"
#include "VnBase.h"
#include "VnError.h"
#include "VnMacAddress.h"
#include "VnString.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct VnNetworkAdapter;

// The library's socket to one peer: a supervisor or worker over TCP (one compressed frame per
// message), or the subnet over UDP (one datagram per message). Not a wire record.
//
// TCP frame:   version 2 (1 byte), compressed length C, plain length P, C bytes of zlib stream.
// UDP datagram: version 2 (1 byte), payload length L, L payload bytes.
// All integers are 4 bytes, big-endian. Failures set error() and show in the results.
class VnConnection : public VnBase
{
public:
    enum Transport : int32_t {
        Tcp = 1,
        Udp = 2,
        RawTcp = 4,
        SslTcp = 5,   // connects like Tcp; transfers nothing
        SslRawTcp = 7 // as SslTcp
    };

    // Largest compressed or plain frame length accepted from a peer.
    static constexpr int32_t kMaxFrameBytes = 512 * 1024 * 1024;
    static constexpr int kFrameVersion = 2;
    static constexpr int kMaxDatagram = 65535;

    // Connects at once for the TCP transports; an empty UDP host means broadcast.
    VnConnection(const VnString& host, int32_t port, int32_t transport, int32_t timeoutMs);
    ~VnConnection() override;
    VnConnection(const VnConnection&) = delete;
    VnConnection& operator=(const VnConnection&) = delete;

    int classId() const override { return 0; } // no wire class

    bool isConnected() const { return m_connected; }
    VnError& error() { return m_error; }
    const VnError& error() const { return m_error; }
    void setTimeout(int32_t timeoutMs) { m_timeout = timeoutMs; }
    // Ends every later wait by this time, however the peer paces its bytes: a peer that sends
    // one byte just within each step's wait cannot hold the caller for ever.
    void setDeadline(std::chrono::steady_clock::time_point deadline)
    {
        m_deadline = deadline;
        m_hasDeadline = true;
    }
    int32_t timeout() const { return m_timeout; }
    VnAddress peerAddress() const { return m_peerAddress; }
    // After a UDP receive: the sender's port.
    int32_t port() const { return m_port; }
    VnString transportName() const { return transportNameOf(m_transport); }
    static VnString transportNameOf(int32_t transport);

    // Tcp: compressed bytes sent or -1; Udp: length or 0; RawTcp: bytes sent or -1; others 0.
    // A result of 0 or less is a failure.
    int32_t send(const char* bytes, int32_t length);
    // Whether the last TCP frame went out whole: from then on the peer may act on it, whatever
    // becomes of its reply.
    bool sentWhole() const { return m_sentWhole; }
    // One frame, datagram or raw read; null on failure (the reason in error()).
    std::unique_ptr<char[]> receive(int32_t& length);
    // Closes the socket when connected and owned.
    bool close();

    // Waits on socket for readability (mode 1) or writability (any other mode); a failure
    // writes the reason to standard error.
    static bool checkpoint(int socket, int milliseconds, int mode);
    // The wait before each TCP frame step and each raw send.
    static int frameStepWait(int timeoutMs);
    static int rawSendWait(int timeoutMs);

    // Address of the adapter with the lowest interface index; 0 when none can be listed.
    static VnAddress localAddress();
    // Address of the last Ethernet or wireless adapter with a non-zero hardware address and
    // no "virtual" in its description; empty when none.
    static VnMacAddress localMacAddress();
    // Aims the datagrams of an empty UDP host (the broadcast) at target instead, so that
    // tests of discovery stay on loopback; an unresolved address restores the broadcast.
    static void setBroadcastTargetForTests(const VnAddress& target);

    // The same choices over a given adapter list.
    static VnAddress addressOf(const std::vector<VnNetworkAdapter>& adapters);
    static VnMacAddress macAddressOf(const std::vector<VnNetworkAdapter>& adapters);

private:
    void connectStream();
    bool resolvePeer(uint32_t& address) const;
    bool openDatagramSocket();
    void closeSocket();
    // Sets a fresh error; values of an earlier failure do not leak into its text.
    void fail(int32_t number);
    void fail(int32_t number, const char* name, const VnString& value);
    bool waitStep(int milliseconds, int mode);
    // milliseconds, shortened to what is left before the deadline (0 when it has passed).
    int64_t boundedByDeadline(int milliseconds) const;

    int32_t sendFrame(const char* bytes, int32_t length);
    std::unique_ptr<char[]> receiveFrame(int32_t& length);
    int32_t sendDatagram(const char* bytes, int32_t length);
    std::unique_ptr<char[]> receiveDatagram(int32_t& length);
    int32_t sendRaw(const char* bytes, int32_t length);
    std::unique_ptr<char[]> receiveRaw(int32_t& length);
    bool sendAll(const char* bytes, int length, int waitMs);
    bool readLength(int32_t& value);

    bool m_connected = false;
    int32_t m_transport = 0;
    VnString m_host;
    int32_t m_port = 0;
    int32_t m_timeout = 0;
    VnAddress m_peerAddress;
    VnError m_error;
    int m_socket = -1;
    bool m_ownsSocket = false;
    bool m_hasDeadline = false;
    bool m_sentWhole = false;
    std::chrono::steady_clock::time_point m_deadline;
};
