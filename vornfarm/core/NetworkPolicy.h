#pragma once

#include <QString>
#include <cstdint>

namespace vornfarm {

// The farm talks to this machine only: every socket binds a 127.0.0.0/8 address, and
// nothing is ever resolved or sent elsewhere.
class NetworkPolicy
{
public:
    // IPv4 in host order from a dotted quad; false for anything else (names included).
    static bool parseDottedQuad(const QString& text, uint32_t* address);
    static bool isLoopback(uint32_t address);
    static bool isLoopbackText(const QString& text);
    // True when the interface list holds loopback interfaces only, as inside the sandbox.
    static bool onlyLoopbackInterfaces();
    // Loopback addresses always; any other dotted quad only where nothing can leave the machine.
    static bool mayBind(const QString& address);
    // The same rule for a machine whose interfaces are, or are not, all loopback.
    static bool mayBind(const QString& address, bool onlyLoopback);
    static QString toDotted(uint32_t address);
    // The MAC a simulated machine answers with: locally administered, 02:00 followed by the
    // four address bytes.
    static QString syntheticMac(uint32_t address);
};

} // namespace vornfarm
