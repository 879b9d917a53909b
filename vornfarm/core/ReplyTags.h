#pragma once

namespace vornfarm {

// Reply tags a client acts on, and the farm's own control tag.
struct ReplyTags
{
    static constexpr int kUnusable = 0;
    static constexpr int kPingAnswer = 1;
    static constexpr int kRefused = 3;
    static constexpr int kPeerError = 4;
    static constexpr int kConnectionLimit = 5;
    static constexpr int kRedirect = 7;
    static constexpr int kControl = 9000;
};

} // namespace vornfarm
