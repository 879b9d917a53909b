#pragma once

#include "Reply.h"

#include <QString>

class VnMessage;
class VnResult;

namespace vornfarm {

class FarmControl;
class Model;
class Switches;

// The supervisor's requests that change the farm: submissions, job commands, modifications,
// bumps, bans, worker orders and password registration. Runs on pool threads; each answer
// takes the model's write lock itself.
class SupervisorOrders
{
public:
    SupervisorOrders(Model& model, Switches& switches, FarmControl& control,
                     const QString& stateDir);

    // Whether the tag is one of these requests.
    static bool handles(int tag);
    // A submission's jobs are taken out of the request.
    Reply answer(VnMessage& request);

private:
    Reply submit(VnMessage& request);
    Reply jobCommand(const VnMessage& request);
    Reply ban(const VnMessage& request);
    Reply password(const VnMessage& request);
    Reply workerOrder(const VnMessage& request);

    // A job command's reply: the result at 530, the affected ids at 529.
    Reply jobReply(int tag, VnResult& result) const;
    // A worker order's reply: the result at 530, the affected workers at 529.
    Reply workerReply(int tag, VnResult& result) const;
    void log(const QString& text) const;

    Model& m_model;
    Switches& m_switches;
    FarmControl& m_control;
    const QString m_stateDir;
};

} // namespace vornfarm
