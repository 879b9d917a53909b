/*
 * Builds the blank-separated texts in which a supervisor or a worker describes itself, and reads
 * the host name from the system.
 */
#include "IntroText.h"

#include <unistd.h>

namespace vornfarm {

namespace {

const char kBuildAndPlatform[] = "100 Linux";

} // namespace

const char* IntroText::version()
{
    return "7.5-1";
}

QString IntroText::supervisor(const QString& versionText, const QString& hostName,
                              const FarmPorts& ports)
{
    // The first arg call fills %1 to %3; each later one fills the lowest marker left, so the ports
    // appear in call order.
    return QStringLiteral("%1 %2 vornfarm %3 %4 %5 %6 %7")
        .arg(versionText.isEmpty() ? QLatin1String(version()) : versionText,
             QLatin1String(kBuildAndPlatform), hostName)
        .arg(ports.supervisor)
        .arg(ports.worker)
        .arg(ports.proxy)
        .arg(ports.recovery);
}

QString IntroText::worker(const QString& workerName, int cores)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(version()), QLatin1String(kBuildAndPlatform), workerName)
        .arg(cores);
}

QString IntroText::hostName()
{
    // Zero-filled and offered one byte short, so a cut-off name still ends in a zero.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return QStringLiteral("localhost");
    return QString::fromLocal8Bit(name);
}

} // namespace vornfarm
