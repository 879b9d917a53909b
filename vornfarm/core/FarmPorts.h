#pragma once

namespace vornfarm {

// The port numbers a running farm listens on; -1 where nothing listens.
struct FarmPorts
{
    int supervisor = -1;
    int discovery = -1;
    int worker = -1;
    int proxy = -1;
    int recovery = -1;
};

} // namespace vornfarm
