/*
 * Delivers a request to a supervisor or worker and brings back the reply. send() uses a fixed host
 * if there is one; otherwise it tries the configured supervisors, then the cached one, then
 * discovery in the domain, and follows one redirect. These paths meet in sendToHost(), which
 * connects, stamps, encodes, sends, receives and decodes. Two flags it leaves behind, m_replyCut
 * and m_unanswered, tell send() whether trying another peer is still allowed. One deadline covers
 * all steps of a request.
 */
#include "VnClient.h"

#include "VnConnection.h"
#include "VnDebug.h"
#include "VnDefaults.h"
#include "VnDomain.h"
#include "VnHostname.h"
#include "VnLimits.h"
#include "VnMessage.h"
#include "VnPrivateFiles.h"
#include "VnRequests.h"
#include "VnUser.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace {

void sleepSeconds(int seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// Shared by all clients in the process, so replacing it affects each of them.
VnClient::SleepFunction g_sleep = sleepSeconds;

// 1 + the integer part of r x range / 32768 for r from 0 to 32767.
int randomWait(int range)
{
    // The modulo holds r below 32768 whatever RAND_MAX is. For a range of 10 the result runs from
    // 1 (r = 0) to 1 + 327670 / 32768 = 10 (r = 32767).
    const int r = std::rand() % 32768;
    return 1 + r * range / 32768;
}

void logLine(const VnString& text)
{
    VnDebug::line(text);
}

// "ERROR: <what>" followed by the connection's error text and a full stop, to the library log.
void logConnectionFailure(const VnString& what, VnConnection& connection)
{
    VnString text("ERROR: ");
    text += what;
    text += connection.error().message();
    text += ".";
    logLine(text);
}

// "<action><host> - ", the start of a failure line about one peer.
VnString aboutPeer(const VnString& action, const VnString& host)
{
    VnString text(action);
    text += host;
    text += " - ";
    return text;
}

} // namespace

// Accepts a dotted quad or a host name of at most 253 characters, whose labels have 1 to 63
// letters, digits or inner hyphens. Names from redirects, the cache file and discovery pass
// through here before a connection is made.
bool VnClient::isUsableHostText(const VnString& text)
{
    if (VnAddress::isDottedQuad(text))
        return true;
    const int n = text.length();
    if (n == 0 || n > 253)
        return false;
    int labelLength = 0;
    // Starting as if after a dot makes the final test treat the text uniformly.
    char previous = '.';
    for (int i = 0; i < n; ++i) {
        const char c = text.at(i);
        if (c == '.') {
            // Refuses an empty label, as in "a..b", and one ending in a hyphen, as in "a-.b".
            if (labelLength == 0 || previous == '-')
                return false;
            labelLength = 0;
        } else {
            const bool alnum =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            // A hyphen needs a character before it in the same label, so "-a" fails.
            if (!alnum && !(c == '-' && labelLength > 0))
                return false;
            if (++labelLength > 63)
                return false;
        }
        previous = c;
    }
    // The last label has no dot after it, so its ending is checked here; a trailing dot is refused
    // too.
    return previous != '-' && previous != '.';
}

namespace {

// An unusable reply (tag 0) or a peer at its connection limit (tag 5) fails after a random
// wait, which slows down clients that retry in a loop.
// A wait of whole seconds cut to what is left before the deadline.
void sleepWithin(int seconds, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0)
        return;
    // A wait that fits goes through the replaceable function; a shortened one sleeps directly,
    // because that function takes whole seconds.
    if (int64_t(seconds) * 1000 <= left) {
        g_sleep(seconds);
        return;
    }
    std::this_thread::sleep_for(milliseconds(left));
}

// Decides by the tag whether a reply counts as an answer. On false the caller may go on to another
// peer, after a wait that does not run past the deadline.
bool acceptReply(const VnMessage& reply, int unusableRange, const VnString& fullLine,
                 std::chrono::steady_clock::time_point deadline)
{
    if (reply.tag() == VnReplyUnusable) {
        sleepWithin(randomWait(unusableRange), deadline);
        return false;
    }
    if (reply.tag() == VnReplyConnectionLimit) {
        logLine(fullLine);
        sleepWithin(randomWait(10), deadline);
        return false;
    }
    return true;
}

time_t modificationTime(const VnString& path)
{
    struct stat info;
    // 0 stands for a missing file or an empty path, and the cache lookup treats it as no cache.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return 0;
    return info.st_mtime;
}

} // namespace

VnClient::VnClient() = default;

void VnClient::setSleepFunction(SleepFunction sleep)
{
    // Null restores the real sleep.
    g_sleep = sleep ? sleep : sleepSeconds;
}

// Must run before encode(), or the sender's data would not be in the bytes sent.
void VnClient::stampSender(VnMessage& request) const
{
    request.setUser(vn_user_name());
    request.setDomain(vn_user_domain());
    request.setMacAddress(VnConnection::localMacAddress());
    request.setVornDomain(m_config.domain());
    request.setVornRegion(m_config.region());
}

// Makes one exchange with one peer. True means the reply is decoded and its tag is neither
// unusable nor connection limit; a redirect still counts as true and is left to the caller.
bool VnClient::sendToHost(const VnString& host, int32_t port, VnMessage& request, VnMessage& reply)
{
    m_replyCut = false;
    if (host.isEmpty())
        return false;
    // What an earlier attempt left in the reply must not pass for this peer's answer.
    clearReply(reply);
    m_unanswered = false;
    const auto deadline = stepDeadline();
    VnConnection connection(host, port, VnConnection::Tcp, m_timeout);
    connection.setDeadline(deadline);
    if (!connection.isConnected()) {
        VnString action("unable to establish ");
        action += connection.transportName();
        action += " connection with ";
        logConnectionFailure(aboutPeer(action, host), connection);
        return false;
    }
    stampSender(request);
    request.encode();
    if (connection.send(request.data(), request.size()) <= 0) {
        logConnectionFailure(aboutPeer("unable to transmit to ", host), connection);
        return false;
    }
    int32_t length = 0;
    std::unique_ptr<char[]> bytes = connection.receive(length);
    if (!bytes) {
        logConnectionFailure(aboutPeer("unable to receive from ", host), connection);
        // Set when the request went out whole but no reply came: the peer may have carried it out,
        // so send() must not repeat a send-once request.
        m_unanswered = connection.sentWhole();
        return false;
    }
    const bool whole = decodeReply(bytes.get(), length, host, reply);
    // Recorded before the connection closes, and also when the reply was dropped.
    reply.setPeerAddress(connection.peerAddress());
    connection.close();
    if (!whole)
        return false;

    VnString full("ERROR: max connections reached for ");
    full += host;
    full += " - connection rejected.";
    return acceptReply(reply, 10, full, deadline);
}

bool VnClient::sendToWorker(const VnString& host, VnMessage& request, VnMessage& reply)
{
    return sendToHost(host, m_config.workerPort(), request, reply);
}

// Follows a single hop: the new reply comes straight from sendToHost(), so a second redirect is
// returned as it is.
bool VnClient::followRedirect(VnMessage& request, VnMessage& reply)
{
    auto* target = dynamic_cast<VnHostname*>(reply.content());
    // The content must be a host name both by its C++ type and by the content type the reply
    // declares.
    if (!target || reply.content()->classId() != reply.contentType())
        return false;
    // Needs its own copy: sendToHost() clears the reply, and with it the content that target
    // points to.
    const VnString host = target->host();
    if (!isUsableHostText(host)) {
        logLine(VnString("ERROR: ignoring a redirect to an unusable host name."));
        return false;
    }
    VnString text("INFO: redirected to ");
    text += host;
    logLine(text);
    return sendToHost(host, m_config.supervisorPort(), request, reply);
}

bool VnClient::concludeAnswered(VnMessage& request, VnMessage& reply)
{
    return reply.tag() == VnReplyRedirect ? followRedirect(request, reply) : true;
}

bool VnClient::decodeReply(const char* bytes, int32_t length, const VnString& peer,
                           VnMessage& reply)
{
    // Other decode outcomes pass here; the tag is judged later by acceptReply().
    if (reply.decode(bytes, length) != VnDecodeCut)
        return true;
    // Part of a reply would pass for all of it (a list without its last elements, a job
    // without its package): the request fails instead.
    m_replyCut = true;
    clearReply(reply);
    VnString text("ERROR: the reply from ");
    text += peer;
    text += " needs more memory to read than its size allows; it was dropped.";
    logLine(text);
    return false;
}

// Leaves the reply in the state acceptReply() refuses, so a reply that was never filled reads as a
// failure.
void VnClient::clearReply(VnMessage& reply)
{
    reply.deleteContent();
    reply.setTag(VnReplyUnusable);
    reply.setContentType(0);
}

VnString VnClient::cacheFilePath()
{
    const VnString folder = vn_private_directory();
    // Without a private folder the path is empty, which turns the cache lookup off.
    if (folder.isEmpty())
        return VnString();
    VnString path(folder);
    path += "/supervisor_";
    path += vn_user_name();
    path += ".tmp";
    return path;
}

// Tries the supervisor remembered by an earlier discovery. False covers both an unusable cache and
// a failed exchange; the flags set by sendToHost() tell send() more about the latter.
bool VnClient::sendToCachedSupervisor(VnMessage& request, VnMessage& reply)
{
    const VnString path = cacheFilePath();
    const time_t cached = modificationTime(path);
    if (cached == 0)
        return false;
    const time_t configured = modificationTime(vn_default_string(301));
    // The cache must be newer than the file named by the default string, so a later change to that
    // file overrides it, and younger than its lifetime.
    if (cached <= configured || std::time(nullptr) - cached >= kCacheLifetimeSeconds)
        return false;
    // Must match the last part of cacheFilePath(): the age is checked by path, but the content is
    // read by name.
    VnString name("supervisor_");
    name += vn_user_name();
    name += ".tmp";
    const VnString host = vn_read_private_file(name, 256);
    if (host.isEmpty() || !isUsableHostText(host))
        return false;
    return sendToHost(host, m_config.supervisorPort(), request, reply);
}

// Asks the network for a supervisor of the configured domain and region, remembers the one that
// answers, and sends it the real request.
bool VnClient::sendByDiscovery(VnMessage& request, VnMessage& reply)
{
    VnMessage discovery(kDiscoveryTag);
    discovery.setVornDomain(m_config.domain());
    discovery.setVornRegion(m_config.region());
    VnDomain domain(m_config.domain(), m_config.region());
    discovery.setContent(&domain);
    VnMessage answer;
    const bool found = discoverSupervisor(m_config.supervisorPort(), discovery, answer);
    // Takes the pointer back, because the local domain object is destroyed before the discovery
    // message.
    discovery.setContent(nullptr);
    if (!found)
        return false;
    // The supervisor is known by the address the answer came from, not by anything inside the
    // answer.
    const VnString host = answer.peerAddress().toString();
    if (!isUsableHostText(host))
        return false;
    VnString text("INFO: discovered supervisor ");
    text += host;
    logLine(text);
    VnString name("supervisor_");
    name += vn_user_name();
    name += ".tmp";
    // Stored before the request is sent, so the host stays cached even if that exchange fails.
    vn_write_private_file(name, host);
    if (!sendToHost(host, m_config.supervisorPort(), request, reply))
        return false;
    return concludeAnswered(request, reply);
}

// Within send() this returns the shared deadline, so trying several peers does not extend the
// total time; a direct call gets a fresh one.
std::chrono::steady_clock::time_point VnClient::stepDeadline() const
{
    if (m_inRequest)
        return m_requestDeadline;
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(vn_exchange_deadline(m_timeout));
}

bool VnClient::send(VnMessage& request, VnMessage& reply)
{
    struct RequestScope
    {
        explicit RequestScope(VnClient& client)
            : m_client(client)
        {
            // Computed before m_inRequest is set; the other way round, stepDeadline() would return
            // the previous request's deadline.
            m_client.m_requestDeadline = client.stepDeadline();
            m_client.m_inRequest = true;
        }
        // Runs on each return path of send(), so later direct calls get their own deadline again.
        ~RequestScope() { m_client.m_inRequest = false; }
        VnClient& m_client;
    } scope(*this);
    m_unanswered = false;
    request.setVornDomain(m_config.domain());
    // No other peer is tried, and a redirect is handed back unfollowed.
    if (!m_fixedHost.isEmpty())
        return sendToHost(m_fixedHost, m_config.supervisorPort(), request, reply);

    const VnHostnameList& supervisors = m_config.supervisorList();
    // With neither setting the request fails here, before the cache is considered.
    if (supervisors.count() == 0 && m_config.domain().isEmpty()) {
        std::fprintf(stderr, "WARNING: vn_supervisor/vn_domain undefined in vn.conf or "
                             "VN_SUPERVISOR/VN_DOMAIN undefined in  environment.\n");
        return false;
    }
    const int n = supervisors.count();
    if (n > 0) {
        // A random start spreads clients over the supervisors. With n = 3 and a draw of 20000,
        // 60000 / 32768 gives 1, so the order is 1, 2, 0.
        const int start = int(int64_t(std::rand() % 32768) * n / 32768);
        for (int k = 0; k < n; ++k) {
            const VnHostname& entry = *supervisors.at((start + k) % n);
            // An entry with port 0 uses the general supervisor port.
            const int32_t port = entry.port() != 0 ? entry.port() : m_config.supervisorPort();
            if (sendToHost(entry.host(), port, request, reply))
                return concludeAnswered(request, reply);
            // a supervisor that answered ends the selection, also with a reply too large
            if (m_replyCut)
                return false;
            // Sent again elsewhere, a request the first peer may have carried out would be
            // carried out twice.
            if (m_unanswered && m_sendOnce)
                return false;
        }
    }
    // A cached supervisor that answers ends the selection, also when its redirect fails.
    if (sendToCachedSupervisor(request, reply))
        return concludeAnswered(request, reply);
    // The same two stops as in the loop, applied to the cached supervisor before discovery sends
    // the request again.
    if (m_replyCut || (m_unanswered && m_sendOnce))
        return false;
    if (!m_config.domain().isEmpty())
        return sendByDiscovery(request, reply);
    return false;
}

// Sends over UDP without naming a host and takes the first reply. A silent attempt is repeated up
// to kDiscoveryAttempts times, each with a sixth of the normal timeout, while the shared deadline
// allows.
bool VnClient::discoverSupervisor(int32_t port, VnMessage& request, VnMessage& reply)
{
    m_replyCut = false;
    const auto deadline = stepDeadline();
    VnConnection connection(VnString(), port, VnConnection::Udp, m_timeout / 6);
    connection.setTimeout(m_timeout / 6);
    connection.setDeadline(deadline);
    stampSender(request);
    request.encode();
    std::unique_ptr<char[]> bytes;
    int32_t length = 0;
    for (int attempt = 1; attempt <= kDiscoveryAttempts && !bytes; ++attempt) {
        if (std::chrono::steady_clock::now() >= deadline) {
            logConnectionFailure(VnString(), connection);
            return false;
        }
        if (connection.send(request.data(), request.size()) == 0) {
            logConnectionFailure(VnString(), connection);
            return false;
        }
        bytes = connection.receive(length);
        // Silence is logged as a failure on the last attempt; before that the loop sends again.
        if (!bytes && attempt == kDiscoveryAttempts) {
            logConnectionFailure(VnString(), connection);
            return false;
        }
    }
    // The loop ends normally once bytes is set, as the failures return inside it.
    const bool whole = decodeReply(bytes.get(), length, connection.peerAddress().toString(), reply);
    reply.setPeerAddress(connection.peerAddress());
    connection.close();
    if (!whole)
        return false;
    return acceptReply(reply, 20, VnString("ERROR: max connections reached."), deadline);
}
