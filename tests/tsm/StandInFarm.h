#pragma once

#include "Farm.h"

#include <QFile>
#include <QtGlobal>

#include <memory>

// The stand-in farm in the test's own process, on free loopback ports with manual ticks. The
// client library of the process finds its supervisor through the vn.conf the farm writes.
inline std::unique_ptr<vornfarm::Farm> startStandInFarm()
{
    vornfarm::Options options;
    options.port = options.workerPort = options.proxyPort = options.recoveryPort = 0;
    options.tickMs = 0;
    options.seed = vornfarm::Options::Seed::Empty;
    options.hostsFile.clear();
    auto farm = std::make_unique<vornfarm::Farm>(options);
    if (!farm->start()) {
        qWarning("the stand-in farm did not start: %s", qPrintable(farm->errorString()));
        return farm;
    }
    qputenv("VN_CONFIG_DIR", QFile::encodeName(farm->stateDir()));
    return farm;
}
