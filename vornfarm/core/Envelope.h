#pragma once

#include "Reply.h"
#include "RequestHandler.h"
#include "Switches.h"

#include <QByteArray>
#include <QString>
#include <memory>

class VnMessage;

namespace vornfarm {

// The reply envelope of a responder: its MAC, the reply version, empty user and domain; and
// the way a switched fault spoils the reply.
class Envelope
{
public:
    // The message, or null when the payload is not a message. A message cut by its decode
    // budget is null too, unless cut is given: then it comes back without its content, with
    // *cut set, so that the responder can refuse it with an answer.
    static std::unique_ptr<VnMessage> decodeMessage(const QByteArray& payload,
                                                    bool* cut = nullptr);

    // The encoded reply message. Blank drops the content, Mismatch announces a wrong type.
    static QByteArray encode(Reply& reply, const QString& mac, int version,
                             Switches::Fault fault = Switches::Fault::None);

    // Encodes the reply and frames it, honouring every fault.
    static ReplyPlan plan(Reply& reply, const QString& mac, int version, Switches::Fault fault,
                          int delayMs);
    static ReplyPlan closePlan(int delayMs = 0);
    static ReplyPlan silentPlan();
};

} // namespace vornfarm
