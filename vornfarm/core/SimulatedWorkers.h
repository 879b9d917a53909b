#pragma once

#include "HostsFile.h"
#include "Options.h"

#include <QString>
#include <cstdint>

namespace vornfarm {

class Model;

// The farm's simulated workers beside the local one: worker n lives on 127.1.x.y (n = x*256+y)
// and is named by that address, or "render<nnnn>" where the hosts file knows the name, so
// that no name ever needs the resolver.
class SimulatedWorkers
{
public:
    struct Shape
    {
        int cores = 8;
        QString cluster = QStringLiteral("/");
        QString groups = QStringLiteral("linux");
        int state = 1;       // active
        int lockedSlots = 0; // cores taken out of service by a lock order
        QString reason;
    };

    // How workers are named: by host name where the options ask for it (inside the sandbox
    // by default) and the hosts file maps the name to the worker's address, else by address.
    struct Naming
    {
        bool hostNames = false;
        bool unchecked = false; // host names for the sandbox's hosts file, which is to come
        HostsFile hosts;

        QString name(int number) const;
    };

    static uint32_t address(int number);
    static QString hostName(int number);
    static bool useHostNames(const Options& options);
    // Appends worker number n to the model.
    static void add(Model& model, int number, const QString& name, const Shape& shape);
    static constexpr int kMemoryPerCoreMb = 4096;
};

} // namespace vornfarm
