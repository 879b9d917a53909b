#pragma once

#include "Reply.h"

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

private:
    Reply isAdminUser(const VnMessage& request);
    Reply control(const VnMessage& request);

    Model& m_model;
    Switches& m_switches;
    FarmControl& m_control;
};

} // namespace vornfarm
