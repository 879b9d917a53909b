#include "Reply.h"

#include "ReplyTags.h"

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
    // The error record joins here once the library carries it.
    Q_UNUSED(errorNumber)
    return Reply(ReplyTags::kPeerError);
}

} // namespace vornfarm
