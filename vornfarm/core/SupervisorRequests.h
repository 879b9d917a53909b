#pragma once

#include "FarmPorts.h"
#include "Reply.h"

#include <QReadWriteLock>
#include <QString>

class VnMessage;

namespace vornfarm {

class FarmControl;
class Model;
class Switches;

// The supervisor's request catalogue: the answer to each request tag, without the envelope.
// Runs on pool threads; every answer takes the model's lock itself.
class SupervisorRequests
{
public:
    SupervisorRequests(Model& model, Switches& switches, FarmControl& control);

    Reply answer(const VnMessage& request);
    // What the ping answer tells about this farm; set once the listeners are bound.
    void setPorts(const FarmPorts& ports);

private:
    Reply ping(const VnMessage& request);
    Reply isAdminUser(const VnMessage& request);
    Reply control(const VnMessage& request);

    Model& m_model;
    Switches& m_switches;
    FarmControl& m_control;
    const QString m_hostName;
    mutable QReadWriteLock m_portsLock;
    FarmPorts m_ports;
};

} // namespace vornfarm
