/*
 * Turns a Reply into bytes for the wire, and a received payload back into a message. encode builds
 * the message and applies the faults that alter its content or type; plan frames the result, with
 * frameFault passing on the faults that spoil the frame, and settles whether to send, close or
 * stay silent.
 */
#include "Envelope.h"

#include "FrameCodec.h"

#include "VnMessage.h"

namespace vornfarm {

namespace {

// Added to a content's class id to make a type no client expects.
constexpr int kMismatchOffset = 1000;

// Faults that belong to the message or the connection, such as Blank, become None here: they leave
// the frame itself whole.
FrameCodec::Fault frameFault(Switches::Fault fault)
{
    switch (fault) {
    case Switches::Fault::Truncate:
        return FrameCodec::Fault::Truncate;
    case Switches::Fault::BadVersion:
        return FrameCodec::Fault::BadVersion;
    case Switches::Fault::ZeroLength:
        return FrameCodec::Fault::ZeroLength;
    case Switches::Fault::BadZlib:
        return FrameCodec::Fault::BadZlib;
    default:
        return FrameCodec::Fault::None;
    }
}

} // namespace

std::unique_ptr<VnMessage> Envelope::decodeMessage(const QByteArray& payload, bool* cut)
{
    if (cut)
        *cut = false;
    auto message = std::make_unique<VnMessage>();
    const int result = message->decode(payload.constData(), payload.size());
    if (result == VnDecodeCut && cut) {
        // what was read of the content is only its start: never to be acted on
        message->deleteContent();
        *cut = true;
        return message;
    }
    if (result != VnDecodeOk)
        return nullptr;
    return message;
}

QByteArray Envelope::encode(Reply& reply, const QString& mac, int version, Switches::Fault fault)
{
    VnMessage message(reply.tag);
    message.setMacAddress(VnMacAddress(VnString(mac)));
    message.setVersion(version);
    // Blank leaves the record out but still announces its class id.
    if (reply.content && fault != Switches::Fault::Blank)
        message.setContent(reply.content.get());
    else if (reply.content)
        message.setContentType(reply.content->classId());
    // Added to the type set above, so the order matters: 12 would go out as 1012.
    if (fault == Switches::Fault::Mismatch)
        message.setContentType(message.contentType() + kMismatchOffset);
    message.encode();
    // Copies the bytes, as the buffer belongs to message and goes with it.
    const QByteArray bytes(message.data(), message.size());
    message.setContent(nullptr); // the reply keeps its record
    return bytes;
}

ReplyPlan Envelope::plan(Reply& reply, const QString& mac, int version, Switches::Fault fault,
                         int delayMs)
{
    // These two need no bytes, so the reply is not even encoded.
    switch (fault) {
    case Switches::Fault::Close:
        return closePlan(delayMs);
    case Switches::Fault::Silent:
        return silentPlan();
    default:
        break;
    }
    ReplyPlan plan;
    plan.action = ReplyPlan::Action::Send;
    plan.delayMs = delayMs;
    plan.frame = FrameCodec::encodeFrame(encode(reply, mac, version, fault), frameFault(fault));
    // An empty frame leaves nothing to send, so the plan becomes a close with the same delay.
    if (plan.frame.isEmpty())
        plan.action = ReplyPlan::Action::Close;
    return plan;
}

ReplyPlan Envelope::closePlan(int delayMs)
{
    ReplyPlan plan;
    plan.action = ReplyPlan::Action::Close;
    plan.delayMs = delayMs;
    return plan;
}

ReplyPlan Envelope::silentPlan()
{
    ReplyPlan plan;
    plan.action = ReplyPlan::Action::Silent;
    return plan;
}

} // namespace vornfarm
