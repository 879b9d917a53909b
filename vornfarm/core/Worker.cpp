#include "Worker.h"

#include "NetworkPolicy.h"

namespace vornfarm {

namespace {

struct StateName
{
    int state;
    const char* name;
};

const StateName kStateNames[] = {
    {Worker::kActive, "active"},
    {Worker::kPanic, "panic"},
    {Worker::kRegistering, "registering"},
    {Worker::kDown, "down"},
};

} // namespace

QString Worker::macText() const
{
    return NetworkPolicy::syntheticMac(address);
}

bool Worker::stateFromName(const QString& name, int* state)
{
    for (const StateName& entry : kStateNames) {
        if (name == QLatin1String(entry.name)) {
            *state = entry.state;
            return true;
        }
    }
    return false;
}

QString Worker::stateName(int state)
{
    for (const StateName& entry : kStateNames) {
        if (entry.state == state)
            return QLatin1String(entry.name);
    }
    return QString::number(state);
}

} // namespace vornfarm
