#include "Reply.h"

#include "ReplyTags.h"

#include "VnError.h"

namespace vornfarm {

Reply Reply::peerError(int requestTag, int errorNumber)
{
    switch (requestTag) {
    case 101:
    case 103:
    case 104:
    case 105:
    case 1008:
        return Reply(ReplyTags::kPeerError);
    default:
        break;
    }
    auto error = std::make_unique<VnError>();
    error->setNumber(errorNumber);
    return Reply(ReplyTags::kPeerError, std::move(error));
}

} // namespace vornfarm
