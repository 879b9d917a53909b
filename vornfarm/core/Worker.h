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

    // A worker as a saved record describes it; its cores are the total of "host.cores".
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

    // "host.processors" of the resources text: slots in use and slots the worker offers
    // (its cores less the locked ones).
    int processorsUsed() const;
    int processorsTotal() const;
    // Rewrites the used parts of processors, memory and cores; the totals stay.
    void setProcessorsUsed(int used);
    // Takes lockedSlots of the cores out of service (all of them: "U/0", shown as locked)
    // and records the lock order's text.
    void setLocks(int lockedSlots, const QString& locksText);
    // Stamps last_update (farm seconds; 0: now), as every change of the record must.
    void touch(int32_t stamp = 0);
    // One resources item "key=U/T"; false when the text has none.
    static bool usageOf(const QString& resources, const QString& key, int* used, int* total);

    // "active", "panic", "down", "registering" to a state code; false for other text.
    static bool stateFromName(const QString& name, int* state);
    static QString stateName(int state);

private:
    VnHost m_host;
    bool m_local = false;
    int m_cores = 1;
};

} // namespace vornfarm
