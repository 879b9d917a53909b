#pragma once

#include "VnBase.h"
#include "VnClientConfig.h"
#include "VnString.h"

#include <chrono>

class VnMessage;

// Carries one request to the farm and brings back one reply, choosing the peer: a fixed
// host; else the configured supervisors from a random start; a supervisor's redirect; the
// cached answer of an earlier discovery; and last a discovery datagram. Lives for one request
// and blocks its thread for the whole exchange.
class VnClient : public VnBase
{
public:
    static constexpr int kClassId = 74;
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kDiscoveryTag = 401;
    static constexpr int kDiscoveryAttempts = 6;
    // The cached discovery answer is used while it is younger than this.
    static constexpr int kCacheLifetimeSeconds = 600;

    VnClient();
    int classId() const override { return kClassId; }

    void setHost(const VnString& host) { m_fixedHost = host; }
    void setTimeout(int32_t milliseconds) { m_timeout = milliseconds; }
    int32_t timeout() const { return m_timeout; }
    const VnClientConfig& config() const { return m_config; }

    bool send(VnMessage& request, VnMessage& reply);
    // After a failed send: the request reached a peer whole and no answer came back, so the
    // peer may have carried it out.
    bool requestUnanswered() const { return m_unanswered; }
    // For a request that must not be carried out twice (a submission): once a peer has it
    // whole and does not answer, no other peer is tried.
    void setSendOnce(bool once) { m_sendOnce = once; }
    bool sendToHost(const VnString& host, int32_t port, VnMessage& request, VnMessage& reply);
    bool sendToWorker(const VnString& host, VnMessage& request, VnMessage& reply);
    bool discoverSupervisor(int32_t port, VnMessage& request, VnMessage& reply);
    // Whether the last failure was a reply too large to decode whole within the decode
    // budget: the peer answered, but its answer was dropped rather than taken in part.
    bool replyCut() const { return m_replyCut; }

    // A redirect, discovery or cache answer names the next peer: only a dotted quad or a host
    // name (labels of letters, digits and inner hyphens, at most 63 bytes each, 253 in all).
    static bool isUsableHostText(const VnString& text);

    // Where the discovery answer is cached: "supervisor_<user>.tmp" in the private folder.
    static VnString cacheFilePath();

    // The waits after an unusable or over-full peer (1-10 s, 1-20 s after discovery) go
    // through this function; tests replace it to keep their runs short.
    using SleepFunction = void (*)(int seconds);
    static void setSleepFunction(SleepFunction sleep);

private:
    void stampSender(VnMessage& request) const;
    bool followRedirect(VnMessage& request, VnMessage& reply);
    // After an attempt that got an answer: follows a redirect once; the selection ends here.
    bool concludeAnswered(VnMessage& request, VnMessage& reply);
    static void clearReply(VnMessage& reply);
    // Whether the cached supervisor answered; its redirect is still to be concluded.
    bool sendToCachedSupervisor(VnMessage& request, VnMessage& reply);
    bool sendByDiscovery(VnMessage& request, VnMessage& reply);
    // Decodes a received reply; false, with the reply cleared and a line logged, when the
    // reply was cut by its decode budget.
    bool decodeReply(const char* bytes, int32_t length, const VnString& peer, VnMessage& reply);
    // The exchange deadline of the whole request (every peer tried, discovery and the waits
    // after refusals): a send() never outlasts it. Steps called on their own get their own.
    std::chrono::steady_clock::time_point stepDeadline() const;

    VnString m_fixedHost;
    bool m_inRequest = false;
    bool m_replyCut = false;
    bool m_unanswered = false;
    bool m_sendOnce = false;
    std::chrono::steady_clock::time_point m_requestDeadline;
    VnClientConfig m_config;
    int32_t m_timeout = kDefaultTimeoutMs;
};
