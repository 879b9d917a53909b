#pragma once

#include <QByteArray>
#include <cstdint>

namespace vornfarm {

// What a server knows about the connection a request came on.
struct RequestContext
{
    uint32_t peerAddress = 0;
    quint16 localPort = 0; // the port the request came in on
    // More connections are open than the server allows.
    bool overLimit = false;
};

// What a server does with a connection once the request is in.
struct ReplyPlan
{
    enum class Action { Send, Close, Silent };

    Action action = Action::Close;
    QByteArray frame; // the whole reply frame, for Send
    int delayMs = 0;
};

// Turns one request payload into a reply plan. Runs on pool threads, several at once.
class RequestHandler
{
public:
    virtual ~RequestHandler() = default;
    virtual ReplyPlan handle(const QByteArray& payload, const RequestContext& context) = 0;
};

} // namespace vornfarm
