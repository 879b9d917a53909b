#pragma once

#include "VnString.h"

#include <vector>

// One network adapter of the local host, as the library's local-host lookups see it.
struct VnNetworkAdapter
{
    // Adapter types, with the numbers the farm's adapter rules use.
    enum Type : int { Other = 1, Ethernet = 6, Wireless = 71 };

    int index = 0; // the system's interface index
    Type type = Other;
    VnString description;                           // the interface name here
    unsigned char hardware[6] = {0, 0, 0, 0, 0, 0}; // the first six bytes, zero-padded
    VnString ipAddress; // first IPv4 address as dotted text; "0.0.0.0" when none

    // The adapters of this host except loopback, by interface index. False when the system
    // cannot list them.
    static bool listLocal(std::vector<VnNetworkAdapter>& adapters);
};
