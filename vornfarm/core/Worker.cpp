#include "Worker.h"

#include "IntroText.h"
#include "NetworkPolicy.h"
#include "RecordFields.h"
#include "RecordNumbers.h"

namespace vornfarm {

namespace {

const char kJobTypes[] = "cmdline,maya,blender,nuke";
const char kBannedReason[] = "Banned.";
// A rebooted worker registers for this last tick of its restart before it is active again.
constexpr int kRegisteringTicks = 1;

// One "key=used/total" item of a resources text; false when the text has none.
bool resourceUsage(const QString& resources, const QString& key, int* used, int* total)
{
    for (const QString& item : resources.split(QLatin1Char(','))) {
        const int equals = item.indexOf(QLatin1Char('='));
        if (equals <= 0 || item.left(equals) != key)
            continue;
        const QString value = item.mid(equals + 1);
        const int slash = value.indexOf(QLatin1Char('/'));
        bool usedOk = false;
        bool totalOk = false;
        *used = value.left(slash).toInt(&usedOk);
        *total = value.mid(slash + 1).toInt(&totalOk);
        return slash > 0 && usedOk && totalOk;
    }
    return false;
}

} // namespace

Worker::Worker(const QString& name, uint32_t address, int cores, int memoryMb, bool local)
    : m_local(local)
    , m_cores(cores)
    , m_memoryMb(memoryMb)
{
    RecordFields::assign(m_host, HostNumbers::kName, toWire(name));
    RecordFields::assign(m_host, HostNumbers::kAddress, VnAddress(address));
    RecordFields::assign(m_host, HostNumbers::kMacAddress,
                         VnMacAddress(toWire(NetworkPolicy::syntheticMac(address))));
    RecordFields::assign(m_host, HostNumbers::kCluster, VnString("/"));
    RecordFields::assign(m_host, HostNumbers::kJobTypes, VnString(kJobTypes));
    writeResources();
    RecordFields::assign(m_host, HostNumbers::kProperties,
                         toWire(QStringLiteral("host.os=Linux,host.vorn_version=%1,"
                                               "host.architecture=x86_64")
                                    .arg(QLatin1String(IntroText::version()))));
    setState(kActive);
}

Worker Worker::fromRecord(const VnHost& host, bool local)
{
    Worker worker;
    worker.m_host = host;
    worker.m_local = local;
    const QString resources = fromWire(host.resources());
    int used = 0;
    int total = 0;
    if (resourceUsage(resources, QStringLiteral("host.cores"), &used, &total) && total > 0)
        worker.m_cores = total;
    if (resourceUsage(resources, QStringLiteral("host.memory"), &used, &total))
        worker.m_memoryMb = total;
    if (resourceUsage(resources, QStringLiteral("host.processors"), &used, &total)) {
        worker.m_processorsInUse = used;
        worker.m_lockedCores = qBound(0, worker.m_cores - total, worker.m_cores);
    }
    worker.m_banned = host.state().value() == kDown && host.reason() == VnString(kBannedReason);
    return worker;
}

QString Worker::name() const
{
    return fromWire(m_host.name());
}

uint32_t Worker::address() const
{
    return m_host.address().value();
}

int Worker::state() const
{
    return m_host.state().value();
}

void Worker::setState(int state)
{
    RecordFields::assign(m_host, HostNumbers::kState, VnState(state));
    stamp();
}

void Worker::stamp()
{
    VnTime now;
    now.setNow();
    RecordFields::assign(m_host, HostNumbers::kLastUpdate, now);
}

void Worker::ban()
{
    m_banned = true;
    m_restartTicks = 0;
    RecordFields::assign(m_host, HostNumbers::kReason, VnString(kBannedReason));
    setState(kDown);
}

void Worker::goDown(int ticksDown)
{
    m_restartTicks = m_banned ? 0 : ticksDown;
    setState(kDown);
}

bool Worker::advanceRestart()
{
    if (m_restartTicks <= 0)
        return false;
    --m_restartTicks;
    if (m_restartTicks == kRegisteringTicks) {
        setState(kRegistering);
        return true;
    }
    if (m_restartTicks == 0) {
        setState(kActive);
        return true;
    }
    return false;
}

void Worker::setLocks(const QString& lockText, int lockedCores)
{
    m_lockedCores = qBound(0, lockedCores, m_cores);
    RecordFields::assign(m_host, HostNumbers::kLocks, toWire(lockText));
    writeResources();
    stamp();
}

void Worker::setProcessorsInUse(int used)
{
    m_processorsInUse = qMax(0, used);
    writeResources();
    stamp();
}

void Worker::writeResources()
{
    // No blanks around "=" or ",": clients split these texts without trimming.
    RecordFields::assign(m_host, HostNumbers::kResources,
                         toWire(QStringLiteral("host.processors=%1/%2,host.memory=0/%3,"
                                               "host.cores=%1/%4")
                                    .arg(m_processorsInUse)
                                    .arg(m_cores - m_lockedCores)
                                    .arg(m_memoryMb)
                                    .arg(m_cores)));
}

QString Worker::macText() const
{
    return fromWire(m_host.macAddress().value());
}

bool Worker::stateFromName(const QString& name, int* state)
{
    for (int code : {kActive, kPanic, kRegistering, kDown}) {
        if (name == stateName(code)) {
            *state = code;
            return true;
        }
    }
    return false;
}

QString Worker::stateName(int state)
{
    return fromWire(VnState(state).name());
}

} // namespace vornfarm
