#pragma once

#include <QString>
#include <cstdint>

namespace vornfarm {

// A simulated worker as the listeners see it.
struct Worker
{
    // Worker state codes of the wire.
    static constexpr int kActive = 1;
    static constexpr int kPanic = 2;
    static constexpr int kRegistering = 3;
    static constexpr int kDown = 257;

    QString name;
    uint32_t address = 0; // 127.x
    int cores = 1;
    int state = kActive;
    bool local = false;

    QString macText() const;

    // "active", "panic", "down", "registering" to a state code; false for other text.
    static bool stateFromName(const QString& name, int* state);
    static QString stateName(int state);
};

} // namespace vornfarm
