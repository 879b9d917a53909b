#include "Worker.h"

#include "IntroText.h"
#include "NetworkPolicy.h"
#include "RecordFields.h"
#include "WireFields.h"

#include <QStringList>

namespace vornfarm {

namespace {

const char kJobTypes[] = "cmdline,maya,blender,nuke";
const QString kWorkerProcessorsKey = QStringLiteral("host.processors");
const QString kWorkerMemoryKey = QStringLiteral("host.memory");
const QString kWorkerCoresKey = QStringLiteral("host.cores");

} // namespace

Worker::Worker(const QString& name, uint32_t address, int cores, int memoryMb, bool local)
    : m_local(local)
    , m_cores(cores)
{
    RecordFields::assign(m_host, HostField::kName, toWire(name));
    RecordFields::assign(m_host, HostField::kAddress, VnAddress(address));
    RecordFields::assign(m_host, HostField::kMacAddress,
                         VnMacAddress(toWire(NetworkPolicy::syntheticMac(address))));
    RecordFields::assign(m_host, HostField::kCluster, VnString("/"));
    RecordFields::assign(m_host, HostField::kJobTypes, VnString(kJobTypes));
    // No blanks around "=" or ",": clients split these texts without trimming.
    RecordFields::assign(m_host, HostField::kResources,
                         toWire(QStringLiteral("host.processors=0/%1,host.memory=0/%2,"
                                               "host.cores=0/%1")
                                    .arg(cores)
                                    .arg(memoryMb)));
    RecordFields::assign(m_host, HostField::kProperties,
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
    int used = 0;
    int cores = 0;
    if (usageOf(fromWire(host.resources()), kWorkerCoresKey, &used, &cores) && cores > 0)
        worker.m_cores = cores;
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
    RecordFields::assign(m_host, HostField::kState, VnState(state));
    touch();
}

QString Worker::macText() const
{
    return fromWire(m_host.macAddress().value());
}

bool Worker::usageOf(const QString& resources, const QString& key, int* used, int* total)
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

int Worker::processorsUsed() const
{
    int used = 0;
    int total = 0;
    return usageOf(fromWire(m_host.resources()), kWorkerProcessorsKey, &used, &total) ? used : 0;
}

int Worker::processorsTotal() const
{
    int used = 0;
    int total = 0;
    return usageOf(fromWire(m_host.resources()), kWorkerProcessorsKey, &used, &total) ? total : 0;
}

void Worker::setProcessorsUsed(int used)
{
    QStringList items = fromWire(m_host.resources()).split(QLatin1Char(','));
    for (QString& item : items) {
        const int equals = item.indexOf(QLatin1Char('='));
        const QString key = item.left(equals);
        int oldUsed = 0;
        int total = 0;
        if (equals <= 0 || !usageOf(item, key, &oldUsed, &total))
            continue;
        int value = used;
        if (key == kWorkerMemoryKey)
            value = m_cores > 0 ? int(qint64(total) * qMin(used, m_cores) / m_cores) : 0;
        else if (key == kWorkerCoresKey)
            value = qMin(used, total);
        else if (key != kWorkerProcessorsKey)
            continue;
        item = key + QLatin1Char('=') + QString::number(value) + QLatin1Char('/') +
               QString::number(total);
    }
    RecordFields::put(m_host, HostField::kResources, toWire(items.join(QLatin1Char(','))));
}

void Worker::setLocks(int lockedSlots, const QString& locksText)
{
    const int offered = qMax(0, m_cores - qBound(0, lockedSlots, m_cores));
    QStringList items = fromWire(m_host.resources()).split(QLatin1Char(','));
    for (QString& item : items) {
        int used = 0;
        int total = 0;
        if (usageOf(item, kWorkerProcessorsKey, &used, &total))
            item = kWorkerProcessorsKey + QLatin1Char('=') + QString::number(used) +
                   QLatin1Char('/') + QString::number(offered);
    }
    RecordFields::put(m_host, HostField::kResources, toWire(items.join(QLatin1Char(','))));
    RecordFields::put(m_host, HostField::kLocks, toWire(locksText));
    touch();
}

void Worker::touch(int32_t stamp)
{
    VnTime now;
    if (stamp > 0)
        now.setValue(stamp);
    else
        now.setNow();
    RecordFields::put(m_host, HostField::kLastUpdate, now);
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
