#pragma once

#include "RequestHandler.h"

#include <functional>
#include <memory>

namespace vornfarm {

// Runs another handler and then says that the farm may have changed, so that whatever follows
// the farm's state (the proxy feed) looks again. Queries cost a look that finds nothing.
class ChangeNotifyingHandler : public RequestHandler
{
public:
    ChangeNotifyingHandler(std::shared_ptr<RequestHandler> inner, std::function<void()> changed)
        : m_inner(std::move(inner))
        , m_changed(std::move(changed))
    {
    }

    ReplyPlan handle(const QByteArray& payload, const RequestContext& context) override
    {
        ReplyPlan plan = m_inner->handle(payload, context);
        m_changed();
        return plan;
    }

private:
    std::shared_ptr<RequestHandler> m_inner;
    std::function<void()> m_changed;
};

} // namespace vornfarm
