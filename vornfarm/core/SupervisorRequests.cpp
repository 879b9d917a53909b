#include "SupervisorRequests.h"

#include "FarmControl.h"
#include "IntroText.h"
#include "JobColumns.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "Options.h"
#include "RecordFields.h"
#include "RecordQuery.h"
#include "ReplyTags.h"
#include "StateFiles.h"
#include "Switches.h"
#include "WireText.h"

#include "VnConfig.h"
#include "VnHost.h"
#include "VnIntro.h"
#include "VnJob.h"
#include "VnMessage.h"
#include "VnOldError.h"
#include "VnQuery.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace vornfarm {

namespace {

enum SupervisorTag {
    kJobsTag = 100,
    kHostsTag = 101,
    kConfigurationTag = 111,
    kIsAdminUserTag = 117,
    kPingTag = 400,
};

// VnConfig field numbers the supervisor fills besides the options.
constexpr int kConfigAddress = 1;
constexpr int kConfigName = 2;
// Stands in for the supervisor's own job limit; capitalised like the real option.
const char kMaxJobs[] = "100000";

} // namespace

SupervisorRequests::SupervisorRequests(Model& model, Switches& switches, FarmControl& control,
                                       const Options& options, const QString& stateDir)
    : m_model(model)
    , m_switches(switches)
    , m_control(control)
    , m_options(options)
    , m_stateDir(stateDir)
    , m_hostName(IntroText::hostName())
{
}

void SupervisorRequests::setPorts(const FarmPorts& ports)
{
    QWriteLocker locker(&m_portsLock);
    m_ports = ports;
}

FarmPorts SupervisorRequests::ports() const
{
    QReadLocker locker(&m_portsLock);
    return m_ports;
}

Reply SupervisorRequests::answer(const VnMessage& request)
{
    switch (request.tag()) {
    case kJobsTag:
        return jobs(request);
    case kHostsTag:
        return hosts(request);
    case kConfigurationTag:
        return configuration(request);
    case kIsAdminUserTag:
        return isAdminUser(request);
    case kPingTag:
        return ping(request);
    case ReplyTags::kControl:
        return control(request);
    default:
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
}

Reply SupervisorRequests::jobs(const VnMessage& request)
{
    const auto* query = dynamic_cast<const VnQuery*>(request.content());
    if (!query)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const RecordQuery compiled(*query, &JobColumns::number);
    const QVector<int>& asked = compiled.fieldColumns();
    const bool listsAsked = std::any_of(asked.begin(), asked.end(), &JobColumns::isList);
    // The lists are big: only for jobs named by id.
    if (listsAsked && !compiled.filtersOn(JobColumns::kId))
        return Reply::peerError(request.tag(), kListsNeedJobIds);
    // A reply job holds the asked columns and its id; no field list means every column but
    // the lists.
    const auto wanted = [&asked](int number) {
        if (asked.isEmpty())
            return !JobColumns::isList(number) && JobColumns::all().contains(number);
        return number == JobColumns::kId || asked.contains(number);
    };

    auto list = std::make_unique<VnJobList>();
    QReadLocker locker(&m_model.lock());
    const std::map<int32_t, VnJob>& jobs = m_model.jobs();
    QVector<int> matching;
    for (const auto& entry : jobs) {
        const VnJob& job = entry.second;
        if (compiled.matches([&job](int column) { return RecordFields::read(job, column); }))
            matching.append(entry.first);
    }
    const QVector<int> ordered = compiled.order(
        matching, [&](int id) { return RecordFields::read(jobs.at(id), compiled.orderColumn()); });
    for (int id : ordered) {
        auto* reply = new VnJob;
        RecordFields::copy(*reply, jobs.at(id), wanted);
        list->append(reply);
    }
    return Reply(request.tag(), std::move(list));
}

Reply SupervisorRequests::hosts(const VnMessage& request)
{
    const auto* query = dynamic_cast<const VnQuery*>(request.content());
    if (!query)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    static const QList<QPair<int, QString>> keys = RecordFields::keys<VnHost>();
    const RecordQuery compiled(*query, [](const QString& name) {
        for (const auto& key : keys) {
            if (key.second == name)
                return key.first;
        }
        return -1;
    });

    auto list = std::make_unique<VnHostList>();
    QReadLocker locker(&m_model.lock());
    const QVector<Worker>& workers = m_model.workers();
    QVector<int> matching;
    for (int i = 0; i < workers.size(); ++i) {
        const VnHost& host = workers[i].host();
        if (compiled.matches([&host](int column) { return RecordFields::read(host, column); }))
            matching.append(i);
    }
    const QVector<int> ordered = compiled.order(matching, [&](int index) {
        return RecordFields::read(workers[index].host(), compiled.orderColumn());
    });
    // Every field is always filled.
    for (int index : ordered)
        list->append(new VnHost(workers[index].host()));
    return Reply(request.tag(), std::move(list));
}

Reply SupervisorRequests::configuration(const VnMessage& request)
{
    auto config = std::make_unique<VnConfig>();
    uint32_t address = 0;
    NetworkPolicy::parseDottedQuad(m_options.bind, &address);
    RecordFields::assign(*config, kConfigAddress, VnAddress(address));
    RecordFields::assign(*config, kConfigName, VnString("supervisor"));
    const auto option = [&config](const char* key, const QString& value) {
        config->setOption(key, toWire(value));
    };
    option("supervisor_flags", QString::number(m_switches.supervisorFlags()));
    option("supervisor_port", QString::number(ports().supervisor));
    option("supervisor_logpath", StateFiles::logDir(m_stateDir));
    option("supervisor_logfile", StateFiles::supervisorLogFile(m_stateDir));
    option("vn_domain", m_options.domain);
    option("vn_region", m_options.region);
    option("Max_Jobs", QLatin1String(kMaxJobs));
    return Reply(request.tag(), std::move(config));
}

Reply SupervisorRequests::isAdminUser(const VnMessage& request)
{
    const auto* names = dynamic_cast<const VnStringList*>(request.content());
    if (!names || names->isEmpty())
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    bool admin = false;
    const int forced = m_switches.isAdminOverride();
    if (forced >= 0) {
        admin = forced == 1;
    } else {
        QReadLocker locker(&m_model.lock());
        admin = m_model.users().isAdmin(fromWire(*names->at(0)));
    }
    auto answer = std::make_unique<VnStringList>();
    answer->add(admin ? "1" : "0");
    return Reply(request.tag(), std::move(answer));
}

Reply SupervisorRequests::ping(const VnMessage& request)
{
    Q_UNUSED(request)
    const VnString intro =
        toWire(IntroText::supervisor(m_switches.versionText(), m_hostName, ports()));
    switch (m_switches.pingContent()) {
    case Switches::PingContent::None:
        return Reply(ReplyTags::kPingAnswer);
    case Switches::PingContent::OldError: {
        auto oldError = std::make_unique<VnOldError>();
        oldError->setValue(intro);
        return Reply(ReplyTags::kPingAnswer, std::move(oldError));
    }
    case Switches::PingContent::Intro:
        break;
    }
    auto answer = std::make_unique<VnIntro>();
    answer->setValues(intro);
    return Reply(ReplyTags::kPingAnswer, std::move(answer));
}

Reply SupervisorRequests::control(const VnMessage& request)
{
    const auto* pairs = dynamic_cast<const VnStringHash*>(request.content());
    if (!pairs)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    QList<QPair<QString, QString>> changes;
    pairs->forEach([&changes](const VnString& key, VnString* value) {
        changes.append({fromWire(key), value ? fromWire(*value) : QString()});
    });
    for (const auto& change : changes)
        m_control.set(change.first, change.second);

    auto answer = std::make_unique<VnStringHash>();
    const QMap<QString, QString> values = m_control.switchValues();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        answer->insertGrowing(new VnString(toWire(it.value())), new VnString(toWire(it.key())));
    return Reply(request.tag(), std::move(answer));
}

} // namespace vornfarm
