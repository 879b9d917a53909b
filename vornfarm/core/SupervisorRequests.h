#pragma once

#include "FarmPorts.h"
#include "Reply.h"
#include "SupervisorOrders.h"

#include <QReadWriteLock>
#include <QString>

class VnMessage;

namespace vornfarm {

class FarmControl;
class RecordQuery;
class Model;
class Switches;
struct Options;

// The supervisor's request catalogue: the answer to each request tag, without the envelope.
// The requests that change the farm go on to SupervisorOrders. Runs on pool threads; every
// answer takes the model's lock itself.
class SupervisorRequests
{
public:
    // Peer error numbers of the supervisor's answers.
    static constexpr int kListsNeedJobIds = 3067;

    SupervisorRequests(Model& model, Switches& switches, FarmControl& control,
                       const Options& options, const QString& stateDir);

    // A submission's jobs are taken out of the request.
    Reply answer(VnMessage& request);
    // The refusal of a request that was cut by its decode budget (payloadBytes long), with a
    // line in the supervisor log.
    Reply refuseCut(const VnMessage& request, qint64 payloadBytes);
    // What the answers tell about this farm; set once the listeners are bound.
    void setPorts(const FarmPorts& ports);

private:
    // Tag 4, and a line in the supervisor log saying why.
    Reply refusedQuery(const VnMessage& request, const RecordQuery& query);
    FarmPorts ports() const;
    Reply jobs(const VnMessage& request);
    Reply hosts(const VnMessage& request);
    Reply history(const VnMessage& request);
    Reply logs(const VnMessage& request);
    Reply duties(const VnMessage& request);
    Reply accessList(const VnMessage& request);
    Reply configuration(const VnMessage& request);
    Reply isAdminUser(const VnMessage& request);
    Reply ping(const VnMessage& request);
    Reply control(const VnMessage& request);

    Model& m_model;
    Switches& m_switches;
    FarmControl& m_control;
    const Options& m_options;
    const QString m_stateDir;
    const QString m_hostName;
    SupervisorOrders m_orders;
    mutable QReadWriteLock m_portsLock;
    FarmPorts m_ports;
};

} // namespace vornfarm
