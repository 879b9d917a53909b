#pragma once

#include "VnPack.h"

#include <memory>

namespace vornfarm {

// A reply before it is put into its envelope: the tag and at most one record.
struct Reply
{
    // Peer error codes carried by tag-4 replies.
    static constexpr int kMessageInvalid = 3055;
    static constexpr int kSubmissionDenied = 3060; // "job submission denied - $ERROR"

    Reply() = default;
    explicit Reply(int replyTag, std::unique_ptr<VnPack> record = nullptr)
        : tag(replyTag)
        , content(std::move(record))
    {
    }

    // Tag 4: the peer's error answer. Without content for the requests whose senders do not
    // look at tag 4 and would take an error record for the list they expect.
    static Reply peerError(int requestTag, int errorNumber);
    // Tag 4 for a request too large to read whole: a submission is denied saying why, any
    // other request is invalid.
    static Reply tooLargeToRead(int requestTag);

    int tag = 0;
    std::unique_ptr<VnPack> content;
};

} // namespace vornfarm
