/*
 * Builds the host's adapter list from getifaddrs(), which reports one entry per interface and
 * address family. Packet entries supply index, type and hardware address, IPv4 entries the
 * address; both find their adapter by interface name, so the entries may come in either order.
 */
#include "VnNetworkAdapter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace {

// The reference points into the vector and holds only until the next adapter is added, so callers
// use it at once.
VnNetworkAdapter& vnAdapterNamed(std::vector<VnNetworkAdapter>& adapters, const char* name)
{
    for (VnNetworkAdapter& adapter : adapters) {
        if (adapter.description == VnString(name))
            return adapter;
    }
    VnNetworkAdapter fresh;
    fresh.description = name;
    fresh.index = int(if_nametoindex(name));
    fresh.ipAddress = "0.0.0.0";
    adapters.push_back(fresh);
    return adapters.back();
}

bool vnIsWireless(const char* name)
{
    // The fixed text takes 24 characters, so a name of up to IF_NAMESIZE fits.
    char path[64 + IF_NAMESIZE];
    std::snprintf(path, sizeof path, "/sys/class/net/%s/wireless", name);
    struct stat info;
    return ::stat(path, &info) == 0;
}

} // namespace

bool VnNetworkAdapter::listLocal(std::vector<VnNetworkAdapter>& adapters)
{
    adapters.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || !entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            VnNetworkAdapter& adapter = vnAdapterNamed(adapters, entry->ifa_name);
            adapter.index = link->sll_ifindex;
            // Other hardware types keep the preset type Other.
            if (link->sll_hatype == ARPHRD_ETHER)
                adapter.type = vnIsWireless(entry->ifa_name) ? Wireless : Ethernet;
            // Longer hardware addresses are cut to 6 bytes; shorter ones leave the zeros behind
            // them.
            std::memcpy(adapter.hardware, link->sll_addr, std::min<size_t>(link->sll_halen, 6));
        } else if (family == AF_INET) {
            VnNetworkAdapter& adapter = vnAdapterNamed(adapters, entry->ifa_name);
            // The placeholder marks an adapter without an address yet, so the first one reported
            // stays.
            if (adapter.ipAddress == VnString("0.0.0.0")) {
                const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
                char text[INET_ADDRSTRLEN] = {};
                if (::inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text))
                    adapter.ipAddress = text;
            }
        }
    }
    ::freeifaddrs(list);
    std::stable_sort(
        adapters.begin(), adapters.end(),
        [](const VnNetworkAdapter& a, const VnNetworkAdapter& b) { return a.index < b.index; });
    return true;
}
