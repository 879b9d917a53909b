#pragma once

#include "RequestHandler.h"

#include <QString>

namespace vornfarm {

class Switches;
class SupervisorRequests;

// The supervisor's side of a connection: decodes the request, applies the wire switches
// (connection limit, forced tags, faults, delays) and answers from the catalogue. The control
// request is exempt from the switches, so a test can always take them back.
class SupervisorHandler : public RequestHandler
{
public:
    SupervisorHandler(SupervisorRequests& requests, Switches& switches, const QString& mac);

    ReplyPlan handle(const QByteArray& payload, const RequestContext& context) override;

private:
    SupervisorRequests& m_requests;
    Switches& m_switches;
    QString m_mac;
};

} // namespace vornfarm
