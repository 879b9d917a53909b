/*
 * Keeps a simulated worker's wire record in step with the counters held beside it. The setters
 * update the counters, rewrite the affected fields through RecordFields and stamp the record's
 * time. A restart is a countdown: goDown starts it, each advanceRestart takes one tick off while
 * it runs, and ban ends it. Nothing here locks, so callers that share a worker between threads
 * must do that themselves.
 */
#include "Worker.h"

#include "IntroText.h"
#include "NetworkPolicy.h"
#include "RecordFields.h"

namespace vornfarm {

namespace {

// VnHost field numbers the farm writes.
enum HostField {
    kHostName = 2,
    kHostAddress = 3,
    kHostCluster = 5,
    kHostState = 6,
    kHostResources = 7,
    kHostProperties = 13,
    kHostLocks = 18,
    kHostReason = 19,
    kHostMac = 21,
    kHostJobTypes = 22,
    kHostLastUpdate = 23,
};

const char kJobTypes[] = "cmdline,maya,blender,nuke";
const char kBannedReason[] = "Banned.";
// A rebooted worker registers for this last tick of its restart before it is active again.
constexpr int kRegisteringTicks = 1;

} // namespace

Worker::Worker(const QString& name, uint32_t address, int cores, int memoryMb, bool local)
    : m_local(local)
    , m_cores(cores)
    , m_memoryMb(memoryMb)
{
    RecordFields::assign(m_host, kHostName, toWire(name));
    RecordFields::assign(m_host, kHostAddress, VnAddress(address));
    RecordFields::assign(m_host, kHostMac,
                         VnMacAddress(toWire(NetworkPolicy::syntheticMac(address))));
    RecordFields::assign(m_host, kHostCluster, VnString("/"));
    RecordFields::assign(m_host, kHostJobTypes, VnString(kJobTypes));
    // Needs m_cores and m_memoryMb, already set by the initialiser list.
    writeResources();
    RecordFields::assign(m_host, kHostProperties,
                         toWire(QStringLiteral("host.os=Linux,host.vorn_version=%1,"
                                               "host.architecture=x86_64")
                                    .arg(QLatin1String(IntroText::version()))));
    setState(kActive);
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
    RecordFields::assign(m_host, kHostState, VnState(state));
    stamp();
}

void Worker::stamp()
{
    VnTime now;
    now.setNow();
    RecordFields::assign(m_host, kHostLastUpdate, now);
}

void Worker::ban()
{
    m_banned = true;
    // Ends a running restart, which would otherwise bring the worker back to active.
    m_restartTicks = 0;
    RecordFields::assign(m_host, kHostReason, VnString(kBannedReason));
    setState(kDown);
}

void Worker::goDown(int ticksDown)
{
    // For a banned worker the countdown stays 0, and advanceRestart does nothing at 0.
    m_restartTicks = m_banned ? 0 : ticksDown;
    setState(kDown);
}

// With ticksDown 3 the calls give: 2 left, no change; 1 left, registering; 0 left, active. With
// ticksDown 1 the first call reaches 0, so the worker goes straight to active.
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
    // Kept between 0 and m_cores so that the count of unlocked cores cannot go negative.
    m_lockedCores = qBound(0, lockedCores, m_cores);
    RecordFields::assign(m_host, kHostLocks, toWire(lockText));
    writeResources();
    stamp();
}

void Worker::setProcessorsInUse(int used)
{
    m_processorsInUse = qMax(0, used);
    writeResources();
    stamp();
}

// With 8 cores, 3 of them locked, 2 in use and 16000 MB this writes
// host.processors=2/5,host.memory=0/16000,host.cores=2/8. It does not stamp the record, so callers
// do that afterwards.
void Worker::writeResources()
{
    // No blanks around "=" or ",": clients split these texts without trimming.
    RecordFields::assign(m_host, kHostResources,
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
    // Compares with the names VnState itself gives, so no second list of names has to be kept;
    // state is untouched when nothing matches.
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
