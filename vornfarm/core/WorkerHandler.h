#pragma once

#include "Reply.h"
#include "RequestHandler.h"
#include "Switches.h"

#include <QString>

class VnMessage;

namespace vornfarm {

class Model;
struct Worker;

// A simulated worker's side of a connection, in the mode its switch gives.
class WorkerHandler : public RequestHandler
{
public:
    WorkerHandler(const QString& workerName, Model& model, Switches& switches,
                  const QString& stateDir);

    ReplyPlan handle(const QByteArray& payload, const RequestContext& context) override;

private:
    Reply answer(const VnMessage& request, const Worker& worker, Switches::WorkerMode mode,
                 quint16 port);

    QString m_name;
    Model& m_model;
    Switches& m_switches;
    QString m_stateDir;
};

} // namespace vornfarm
