#pragma once

#include "VnHost.h"

#include <QString>
#include <cstdint>

namespace vornfarm {

// A simulated worker: its wire record, which is the truth about it, and what the farm keeps
// beside it.
class Worker
{
public:
    // Worker state codes of the wire.
    static constexpr int kActive = VnState::Active;
    static constexpr int kPanic = VnState::Panic;
    static constexpr int kRegistering = VnState::Registering;
    static constexpr int kDown = VnState::Down;

    Worker() = default;
    // An active worker with the farm's standard description, no instances and no locks.
    Worker(const QString& name, uint32_t address, int cores, int memoryMb, bool local);

    // A worker as a saved record describes it: cores, locked cores and memory from its
    // resources, banned when it is down with the ban's reason.
    static Worker fromRecord(const VnHost& host, bool local);

    const VnHost& host() const { return m_host; }
    VnHost& host() { return m_host; }
    bool isLocal() const { return m_local; }
    int cores() const { return m_cores; }

    QString name() const;
    uint32_t address() const;
    int state() const;
    // Also stamps last_update, as every change of a record does.
    void setState(int state);
    QString macText() const;

    // Banned workers are down for good and get no more work.
    bool isBanned() const { return m_banned; }
    void ban();

    // Down now; back as "registering" and then active after ticksDown ticks, or never when
    // ticksDown is 0.
    void goDown(int ticksDown);
    bool isRestarting() const { return m_restartTicks > 0; }
    // One tick of a restart; true when the state changed.
    bool advanceRestart();

    // A partial lock: lockedCores of the cores take no work; the order text is kept as the
    // worker's locks.
    void setLocks(const QString& lockText, int lockedCores);
    int lockedCores() const { return m_lockedCores; }
    // Processors in use, shown as "host.processors=<used>/<cores not locked>".
    void setProcessorsInUse(int used);
    int processorsInUse() const { return m_processorsInUse; }
    // The processors that take work: the cores less the locked ones.
    int processorsTotal() const { return m_cores - m_lockedCores; }

    // "active", "panic", "down", "registering" to a state code; false for other text.
    static bool stateFromName(const QString& name, int* state);
    static QString stateName(int state);

private:
    VnHost m_host;
    void writeResources();
    void stamp();

    bool m_local = false;
    int m_cores = 1;
    int m_memoryMb = 0;
    bool m_banned = false;
    int m_restartTicks = 0; // ticks left until a rebooting worker is back
    int m_lockedCores = 0;
    int m_processorsInUse = 0;
};

} // namespace vornfarm
