#pragma once

#include "VnResult.h"

#include <QString>
#include <QVector>

class VnOrder;
class VnStringList;

namespace vornfarm {

class Model;
class Worker;

// What bans and worker orders (lock, reboot, shut-down) do to the farm's workers. The caller
// holds the model's write lock. An order picks its workers through its filters ("macaddress",
// "address" as an unsigned decimal, "name"); an order without filter values picks none.
class WorkerActions
{
public:
    // A rebooted worker is down this many ticks, then registering for one, then active.
    static constexpr int kRebootTicksDown = 5;
    static constexpr int32_t kAccessDenied = 2054;
    // A lock order too long to be one.
    static constexpr int32_t kLockRefused = 3055;
    static constexpr int kLongestLockText = 16 * 1024;

    // Every named worker goes down for good with the reason "Banned.".
    static void ban(Model& model, const VnStringList& names);
    // The partial lock of the order text's "host.processor_<i>=1" items.
    static VnResult lock(Model& model, const VnOrder& order, const QString& user);
    // The running instances of the workers fail; rebooted workers come back, shut-down ones
    // stay down.
    static VnResult reboot(Model& model, const VnOrder& order, const QString& user);
    static VnResult shutdown(Model& model, const VnOrder& order, const QString& user);

    // One tick of the restarts; true when a worker's state changed.
    static bool advance(Model& model);

    // The number of "=1" items of a lock text, clamped to 0..cores.
    static int lockedCount(const QString& lockText, int cores);

private:
    static QVector<Worker*> picked(Model& model, const VnOrder& order);
    static VnResult restart(Model& model, const VnOrder& order, const QString& user, int ticksDown);
    static void failInstances(Model& model, const Worker& worker);
};

} // namespace vornfarm
