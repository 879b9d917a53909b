#pragma once

#include "VnRequests.h"

namespace vornfarm {

// Reply tags a client acts on (the client library's own values), and the farm's control tag.
struct ReplyTags
{
    static constexpr int kUnusable = VnReplyUnusable;
    static constexpr int kPingAnswer = VnReplyPing;
    static constexpr int kRefused = VnReplyRefused;
    static constexpr int kPeerError = VnReplyError;
    static constexpr int kConnectionLimit = VnReplyConnectionLimit;
    static constexpr int kRedirect = VnReplyRedirect;
    static constexpr int kControl = 9000;
};

} // namespace vornfarm
