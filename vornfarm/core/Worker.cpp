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
    kHostMac = 21,
    kHostJobTypes = 22,
    kHostLastUpdate = 23,
};

const char kJobTypes[] = "cmdline,maya,blender,nuke";

} // namespace

Worker::Worker(const QString& name, uint32_t address, int cores, int memoryMb, bool local)
    : m_local(local)
    , m_cores(cores)
{
    RecordFields::assign(m_host, kHostName, toWire(name));
    RecordFields::assign(m_host, kHostAddress, VnAddress(address));
    RecordFields::assign(m_host, kHostMac,
                         VnMacAddress(toWire(NetworkPolicy::syntheticMac(address))));
    RecordFields::assign(m_host, kHostCluster, VnString("/"));
    RecordFields::assign(m_host, kHostJobTypes, VnString(kJobTypes));
    // No blanks around "=" or ",": clients split these texts without trimming.
    RecordFields::assign(m_host, kHostResources,
                         toWire(QStringLiteral("host.processors=0/%1,host.memory=0/%2,"
                                               "host.cores=0/%1")
                                    .arg(cores)
                                    .arg(memoryMb)));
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
    VnTime now;
    now.setNow();
    RecordFields::assign(m_host, kHostLastUpdate, now);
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
