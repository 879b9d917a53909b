#pragma once

#include "RequestHandler.h"

#include <QString>

namespace vornfarm {

class Model;
class Switches;

// A simulated worker's side of a connection, in the mode its switch gives.
class WorkerHandler : public RequestHandler
{
public:
    WorkerHandler(const QString& workerName, Model& model, Switches& switches);

    ReplyPlan handle(const QByteArray& payload, const RequestContext& context) override;

private:
    QString m_name;
    Model& m_model;
    Switches& m_switches;
};

} // namespace vornfarm
