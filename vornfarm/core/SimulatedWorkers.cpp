/*
 * Gives simulated workers their loopback addresses and names and appends them to the model as
 * worker records. The address follows from the number alone, and a host name is used only if the
 * naming settings and hosts file allow it. The caller picks the name first, then passes it to the
 * append step, which doesn't check it.
 */
#include "SimulatedWorkers.h"

#include "HostsFile.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "WireText.h"

namespace vornfarm {

uint32_t SimulatedWorkers::address(int number)
{
    return (127u << 24) | (1u << 16) | (uint32_t(number) & 0xFFFFu);
}

// Four digits is a minimum: 7 gives render0007, 12345 gives render12345.
QString SimulatedWorkers::hostName(int number)
{
    return QStringLiteral("render%1").arg(number, 4, 10, QLatin1Char('0'));
}

bool SimulatedWorkers::useHostNames(const Options& options)
{
    switch (options.workerNames) {
    case Options::WorkerNames::Host:
        return true;
    case Options::WorkerNames::Quad:
        return false;
    case Options::WorkerNames::Default:
        break;
    }
    return qEnvironmentVariable("VORNFARM_SANDBOX") == QLatin1String("1");
}

QString SimulatedWorkers::Naming::name(int number) const
{
    const uint32_t own = address(number);
    if (hostNames && unchecked)
        return hostName(number);
    // A name mapped to another address is refused too, since it would lead away from this worker.
    if (hostNames) {
        uint32_t mapped = 0;
        if (hosts.addressOf(hostName(number), &mapped) && mapped == own)
            return hostName(number);
    }
    return NetworkPolicy::toDotted(own);
}

void SimulatedWorkers::add(Model& model, int number, const QString& name, const Shape& shape)
{
    Worker worker(name, address(number), shape.cores, shape.cores * kMemoryPerCoreMb, false);
    VnHost& host = worker.host();
    RecordFields::put(host, HostNumbers::kCluster, toWire(shape.cluster));
    RecordFields::put(host, HostNumbers::kGroups, toWire(shape.groups));
    RecordFields::put(host, HostNumbers::kDescription,
                      toWire(QStringLiteral("simulated worker, %1 cores").arg(shape.cores)));
    RecordFields::put(host, HostNumbers::kReason, toWire(shape.reason));
    // With 4 cores and 2 locked slots, processors 0 and 1 get =1, 2 and 3 get =0.
    if (shape.lockedSlots > 0) {
        QStringList locks;
        for (int i = 0; i < shape.cores; ++i)
            locks.append(QStringLiteral("host.processor_%1=%2").arg(i).arg(i < shape.lockedSlots));
        worker.setLocks(locks.join(QLatin1Char(',')), shape.lockedSlots);
    }
    worker.setState(shape.state);
    model.workers().append(worker);
}

} // namespace vornfarm
