#pragma once

#include "Farm.h"

#include <QFile>
#include <QtGlobal>

#include <functional>
#include <memory>

// The stand-in farm in the test's own process, on free loopback ports with manual ticks. The
// client library of the process (and of Python processes it starts) finds its supervisor
// through the vn.conf the farm writes. `adjust` changes the options before the start.
inline std::unique_ptr<vornfarm::Farm>
startStandInFarm(const std::function<void(vornfarm::Options&)>& adjust = {})
{
    vornfarm::Options options;
    options.port = options.workerPort = options.proxyPort = options.recoveryPort = 0;
    options.tickMs = 0;
    options.seed = vornfarm::Options::Seed::Empty;
    options.hostsFile.clear();
    if (adjust)
        adjust(options);
    auto farm = std::make_unique<vornfarm::Farm>(options);
    if (!farm->start()) {
        qWarning("the stand-in farm did not start: %s", qPrintable(farm->errorString()));
        return farm;
    }
    qputenv("VN_CONFIG_DIR", QFile::encodeName(farm->stateDir()));
    return farm;
}
