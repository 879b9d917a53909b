/*
 * Turns one request payload into a reply plan. A payload that does not decode gets a close plan,
 * one cut short in decoding is refused, and a control request is answered with no fault or delay.
 * The rest take their reply from the connection limit, a forced tag or the request catalogue, in
 * that order.
 */
#include "SupervisorHandler.h"

#include "Envelope.h"
#include "NetworkPolicy.h"
#include "ReplyTags.h"
#include "SupervisorRequests.h"
#include "Switches.h"
#include "WireText.h"

#include "VnHostname.h"
#include "VnMessage.h"

namespace vornfarm {

namespace {

// The redirect names the supervisor to use; other forced tags carry nothing.
Reply forcedReply(int tag, const QString& redirectHost)
{
    // Without a host to name, a redirect goes out as a bare tag like the others.
    if (tag == ReplyTags::kRedirect && !redirectHost.isEmpty())
        return Reply(tag, std::make_unique<VnHostname>(toWire(redirectHost)));
    return Reply(tag);
}

} // namespace

SupervisorHandler::SupervisorHandler(SupervisorRequests& requests, Switches& switches,
                                     const QString& mac)
    : m_requests(requests)
    , m_switches(switches)
    , m_mac(mac)
{
}

ReplyPlan SupervisorHandler::handle(const QByteArray& payload, const RequestContext& context)
{
    bool cut = false;
    const std::unique_ptr<VnMessage> request = Envelope::decodeMessage(payload, &cut);
    if (!request)
        return Envelope::closePlan();
    const int tag = request->tag();
    const int version = m_switches.replyVersion();
    if (cut) {
        Reply reply = m_requests.refuseCut(*request, payload.size());
        return Envelope::plan(reply, m_mac, version, Switches::Fault::None, 0);
    }

    if (tag == ReplyTags::kControl) {
        // Control is open to loopback peers alone; another address gets a refusal.
        Reply reply = NetworkPolicy::isLoopback(context.peerAddress) ? m_requests.answer(*request)
                                                                     : Reply(ReplyTags::kRefused);
        return Envelope::plan(reply, m_mac, version, Switches::Fault::None, 0);
    }

    // Looked up by the request's tag, so both also apply when the reply is forced or the limit is
    // hit.
    const Switches::Fault fault = m_switches.fault(tag);
    const int delayMs = m_switches.delayMs(tag);
    Reply reply;
    // A negative value means that no reply is forced.
    const int forcedTag = m_switches.forcedReplyTag(tag);
    if (context.overLimit)
        reply = Reply(ReplyTags::kConnectionLimit);
    else if (forcedTag >= 0)
        reply = forcedReply(forcedTag, m_switches.redirectHost());
    else
        reply = m_requests.answer(*request);
    return Envelope::plan(reply, m_mac, version, fault, delayMs);
}

} // namespace vornfarm
