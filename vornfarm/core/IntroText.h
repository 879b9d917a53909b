#pragma once

#include "FarmPorts.h"

#include <QString>

namespace vornfarm {

// The self-descriptions ping replies carry. A client splits them at blanks and reads version,
// build and platform first.
class IntroText
{
public:
    static const char* version();
    // "<version> 100 Linux vornfarm <host> <supervisor> <worker> <proxy> <recovery>"
    static QString supervisor(const QString& versionText, const QString& hostName,
                              const FarmPorts& ports);
    // "<version> 100 Linux <worker> <cores>"
    static QString worker(const QString& workerName, int cores);
    // The machine's own host name, never looked up.
    static QString hostName();
};

} // namespace vornfarm
