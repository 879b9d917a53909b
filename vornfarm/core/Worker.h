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

    // "active", "panic", "down", "registering" to a state code; false for other text.
    static bool stateFromName(const QString& name, int* state);
    static QString stateName(int state);

private:
    VnHost m_host;
    bool m_local = false;
    int m_cores = 1;
};

} // namespace vornfarm
