/*
 * Builds the tag-4 error replies; the request's tag decides whether a VnError record goes with the
 * reply and what that record says.
 */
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

Reply Reply::tooLargeToRead(int requestTag)
{
    constexpr int kSubmitTag = 200;
    // The denial text goes to tag 200 alone; tag 103, for example, falls through to peerError and
    // so gets a reply without a record.
    if (requestTag != kSubmitTag)
        return peerError(requestTag, kMessageInvalid);
    auto error = std::make_unique<VnError>();
    error->setNumber(kSubmissionDenied);
    error->setValue("ERROR", "the submission needs more memory to read than the supervisor "
                             "allows for its size; nothing was taken.");
    return Reply(ReplyTags::kPeerError, std::move(error));
}

} // namespace vornfarm
