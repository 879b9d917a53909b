/*
 * Answers requests by tag: queries for jobs, hosts and history, plus logs, duties, access list,
 * configuration, admin check, ping and control. A tag without a case here goes to SupervisorOrders
 * if it handles it, and is otherwise answered as invalid. The three queries share one path: check
 * the content's type, compile the query into column tests, pick the matching records, order them
 * and fill the reply list. Model data is read under the model's read lock, while the ports have a
 * lock of their own.
 */
#include "SupervisorRequests.h"

#include "FarmControl.h"
#include "IntroText.h"
#include "JobColumns.h"
#include "JobLogs.h"
#include "LogFolder.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "Options.h"
#include "PickedJobs.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "RecordQuery.h"
#include "ReplyTags.h"
#include "StateFiles.h"
#include "Switches.h"
#include "WireText.h"

#include "VnAccess.h"
#include "VnCommand.h"
#include "VnConfig.h"
#include "VnDuty.h"
#include "VnHistory.h"
#include "VnHost.h"
#include "VnIntro.h"
#include "VnJob.h"
#include "VnLimits.h"
#include "VnLog.h"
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
    kHistoryTag = 103,
    kStdoutLogsTag = 104,
    kStderrLogsTag = 105,
    kConfigurationTag = 111,
    kDutiesTag = 112,
    kIsAdminUserTag = 117,
    kPingTag = 400,
    kAccessListTag = 1008,
};

// VnConfig field numbers the supervisor fills besides the options.
constexpr int kConfigAddress = 1;
constexpr int kConfigName = 2;
// Stands in for the supervisor's own job limit; capitalised like the real option.
const char kMaxJobs[] = "100000";

} // namespace

// The host name is read once here, so each ping gives the same one.
SupervisorRequests::SupervisorRequests(Model& model, Switches& switches, FarmControl& control,
                                       const Options& options, const QString& stateDir)
    : m_model(model)
    , m_switches(switches)
    , m_control(control)
    , m_options(options)
    , m_stateDir(stateDir)
    , m_hostName(IntroText::hostName())
    , m_orders(model, switches, control, stateDir)
{
}

// Requests on other threads may be reading the ports meanwhile, hence the lock; ports() hands out
// a copy, so its callers hold no lock while they use it.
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

// The request is not const because the orders take a submission's jobs out of it; the methods of
// this class only read it.
Reply SupervisorRequests::answer(VnMessage& request)
{
    switch (request.tag()) {
    case kJobsTag:
        return jobs(request);
    case kHostsTag:
        return hosts(request);
    case kHistoryTag:
        return history(request);
    case kStdoutLogsTag:
    case kStderrLogsTag:
        return logs(request);
    case kDutiesTag:
        return duties(request);
    case kAccessListTag:
        return accessList(request);
    case kConfigurationTag:
        return configuration(request);
    case kIsAdminUserTag:
        return isAdminUser(request);
    case kPingTag:
        return ping(request);
    case ReplyTags::kControl:
        return control(request);
    default:
        if (SupervisorOrders::handles(request.tag()))
            return m_orders.answer(request);
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
}

// Called in place of answer() when decoding was cut short. The content may be incomplete, so only
// the tag and the user are used.
Reply SupervisorRequests::refuseCut(const VnMessage& request, qint64 payloadBytes)
{
    // The shift by 20 turns bytes into whole MiB, rounding down: a budget of 3,500,000 bytes is
    // logged as 3.
    StateFiles::appendLogLine(
        StateFiles::supervisorLogFile(m_stateDir),
        QStringLiteral("ERROR: request %1 from %2 refused: its %3 bytes need more memory to read "
                       "than %4 MiB")
            .arg(request.tag())
            .arg(fromWire(request.user()))
            .arg(payloadBytes)
            .arg(vn_decode_budget(payloadBytes) >> 20));
    return Reply::tooLargeToRead(request.tag());
}

// The reason goes to the log alone; the client sees just the general invalid-message error.
Reply SupervisorRequests::refusedQuery(const VnMessage& request, const RecordQuery& query)
{
    StateFiles::appendLogLine(
        StateFiles::supervisorLogFile(m_stateDir),
        QStringLiteral("ERROR: query %1 refused: %2").arg(request.tag()).arg(query.orderProblem()));
    return Reply::peerError(request.tag(), Reply::kMessageInvalid);
}

Reply SupervisorRequests::jobs(const VnMessage& request)
{
    const auto* query = dynamic_cast<const VnQuery*>(request.content());
    if (!query)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const RecordQuery compiled(*query, &JobColumns::number);
    // An order the query cannot apply is refused before the model is locked and before a job is
    // read.
    if (!compiled.orderProblem().isEmpty())
        return refusedQuery(request, compiled);
    const QVector<int>& asked = compiled.fieldColumns();
    // Without a field list this is false, so such a query needs no job ids; it gets no lists
    // either.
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

    // The reply holds the model's read lock until it is encoded.
    auto list = std::make_unique<PickedJobs>(wanted, m_model.lock());
    // Must come after the list is made, since the list brings the read lock under which the map is
    // used.
    const std::map<int32_t, VnJob>& jobs = m_model.jobs();
    // Holds job ids. Sorting and filling look them up again with at(), which cannot miss while the
    // lock is held.
    QVector<int> matching;
    const auto consider = [&](int32_t id, const VnJob& job) {
        if (compiled.matches([&job](int column) { return RecordFields::read(job, column); }))
            matching.append(id);
    };
    QVector<qint64> named;
    if (compiled.onlyValues(JobColumns::kId, &named)) {
        // Jobs named by id are looked up, not searched for.
        for (qint64 id : named) {
            // Filter values have 64 bits, job ids 32, so a value out of range counts as not found.
            // Without the test 4294967301 would be cut down to 5 and find job 5.
            const auto found =
                id >= INT32_MIN && id <= INT32_MAX ? jobs.find(int32_t(id)) : jobs.end();
            // A job found by its id must still pass the query's other filters, through the same
            // test as in the full scan.
            if (found != jobs.end())
                consider(found->first, found->second);
        }
    } else {
        matching.reserve(int(jobs.size()));
        for (const auto& entry : jobs)
            consider(entry.first, entry.second);
    }
    const QVector<int> ordered = compiled.order(
        matching, [&](int id) { return RecordFields::read(jobs.at(id), compiled.orderColumn()); });
    // Addresses of the model's own records are handed over, not new copies, which is why the lock
    // has to last as long as the reply.
    for (int id : ordered)
        list->append(&jobs.at(id));
    return Reply(request.tag(), std::move(list));
}

Reply SupervisorRequests::hosts(const VnMessage& request)
{
    const auto* query = dynamic_cast<const VnQuery*>(request.content());
    if (!query)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    // Built on the first request and kept; the language makes other threads wait until it is
    // ready.
    static const QList<QPair<int, QString>> keys = RecordFields::keys<VnHost>();
    const RecordQuery compiled(*query, [](const QString& name) {
        for (const auto& key : keys) {
            if (key.second == name)
                return key.first;
        }
        // Stands for a name that is no host field.
        return -1;
    });
    if (!compiled.orderProblem().isEmpty())
        return refusedQuery(request, compiled);

    auto list = std::make_unique<VnHostList>();
    QReadLocker locker(&m_model.lock());
    const QVector<Worker>& workers = m_model.workers();
    // Holds positions in the workers vector, which stay right for the sort and the copying only
    // while the read lock is held.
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
    // The list owns copies of the hosts, unlike the one in jobs(), so the lock can end with this
    // method.
    return Reply(request.tag(), std::move(list));
}

Reply SupervisorRequests::history(const VnMessage& request)
{
    // Jobs are named by a query's "id" (or "job_id") filter, or by a command's job ids.
    const auto* query = dynamic_cast<const VnQuery*>(request.content());
    const auto* command = dynamic_cast<const VnCommand*>(request.content());
    if (!query && !command)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);

    QVector<VnHistory> entries;
    {
        QReadLocker locker(&m_model.lock());
        // The entries are taken out under the lock and filtered and sorted after it, so a long
        // query does not hold up writers.
        entries = m_model.history().ordered();
    }
    auto list = std::make_unique<VnHistoryList>();
    if (query) {
        static const QList<QPair<int, QString>> keys = RecordFields::keys<VnHistory>();
        const RecordQuery compiled(*query, [](const QString& name) {
            // Tested before the field names, so "id" means the job whatever the history fields are
            // called.
            if (name == QLatin1String("id"))
                return HistoryNumbers::kJob;
            for (const auto& key : keys) {
                if (key.second == name)
                    return key.first;
            }
            return -1;
        });
        QVector<int> matching;
        for (int i = 0; i < entries.size(); ++i) {
            const VnHistory& entry = entries[i];
            if (compiled.matches(
                    [&entry](int column) { return RecordFields::read(entry, column); }))
                matching.append(i);
        }
        const QVector<int> ordered = compiled.order(matching, [&](int index) {
            return RecordFields::read(entries[index], compiled.orderColumn());
        });
        for (int index : ordered)
            list->append(new VnHistory(entries[index]));
    } else {
        // This branch keeps the order the history came in. The flag makes an entry appear once
        // even if several of the command's ids match it.
        for (const VnHistory& entry : entries) {
            bool named = false;
            // A negative sub id names the whole job: 12 with -1 matches all entries of job 12,
            // while 12 with 3 matches only those with sub id 3.
            for (const VnJobId* id : command->jobIdList())
                named = named || (id->id() == entry.jobId() &&
                                  (id->subId() < 0 || id->subId() == entry.subId()));
            if (named)
                list->append(new VnHistory(entry));
        }
    }
    return Reply(request.tag(), std::move(list));
}

Reply SupervisorRequests::logs(const VnMessage& request)
{
    const auto* command = dynamic_cast<const VnCommand*>(request.content());
    if (!command)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const int type = request.tag() == kStdoutLogsTag ? VnLog::StandardOutput : VnLog::StandardError;
    // Draining comes before the files are read, so that the reply can include output that was
    // still pending, and before the lock, so that the model is not held meanwhile.
    LogFolder::drainAll();
    QReadLocker locker(&m_model.lock());
    return Reply(request.tag(), std::make_unique<VnLogList>(JobLogs::read(
                                    m_model, *command, type, StateFiles::logDir(m_stateDir))));
}

Reply SupervisorRequests::duties(const VnMessage& request)
{
    // The job of a duty carries what the running-instance list shows of it.
    static const QSet<int> jobColumns{JobColumns::kId, JobNumbers::kUser, JobNumbers::kName,
                                      JobNumbers::kReservations, JobNumbers::kTimeStart};
    auto list = std::make_unique<VnDutyList>();
    QReadLocker locker(&m_model.lock());
    for (const auto& entry : m_model.jobs()) {
        const VnJob& job = entry.second;
        // Each running instance gives a duty of its own: a job with three of them is listed three
        // times, a job with none not at all.
        for (const VnSubjob* instance : job.subjobs()) {
            if (instance->status().value() != VnStatus::Running)
                continue;
            auto* duty = new VnDuty;
            duty->subjob() = *instance;
            // The column set leaves the agenda out, so the copied job starts without frames and
            // the loop below adds just the finished ones.
            RecordFields::copy(duty->job(), job,
                               [](int number) { return jobColumns.contains(number); });
            // The frames this instance has done.
            for (const VnWork* item : job.agenda()) {
                const int32_t status = item->status().value();
                // A frame counts when this instance had it and it ended complete or with a
                // warning; one that failed or is still running is left out.
                if (item->subId() != instance->id() ||
                    (status != VnStatus::Complete && status != VnStatus::Warning))
                    continue;
                auto* done = new VnWork;
                RecordFields::assign(*done, WorkNumbers::kName, item->name());
                duty->job().agenda().append(done);
            }
            // If the model has no worker of that name, the duty is still listed, with its host
            // record left as constructed.
            if (const Worker* worker = m_model.worker(fromWire(instance->host())))
                duty->host() = worker->host();
            list->append(duty);
        }
    }
    return Reply(request.tag(), std::move(list));
}

Reply SupervisorRequests::accessList(const VnMessage& request)
{
    // Taken once for the whole list: the entries share one last update, which is the time of this
    // request and not of a change to the user.
    VnTime now;
    now.setNow();
    auto list = std::make_unique<VnAccessList>();
    QReadLocker locker(&m_model.lock());
    const auto& entries = m_model.users().entries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        auto* access = new VnAccess;
        RecordFields::assign(*access, AccessNumbers::kName, toWire(it.key()));
        RecordFields::assign(*access, AccessNumbers::kAccess, int32_t(it->mask));
        RecordFields::assign(*access, AccessNumbers::kGroups, toWire(it->groups));
        RecordFields::assign(*access, AccessNumbers::kValid, int32_t(1));
        RecordFields::assign(*access, AccessNumbers::kLastUpdate, now);
        list->append(access);
    }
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
    // The flags and the port are read anew for each request, so a changed switch shows in the next
    // reply; domain, region and bind address come from the options.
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
    // An empty list is refused because the first name is read below; further names are ignored.
    if (!names || names->isEmpty())
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    bool admin = false;
    // A value of 0 or more replaces the look-up: 1 makes whoever is asked about an admin, another
    // value makes them none. A negative one leaves it to the model's users.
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
    // The three forms share the kPingAnswer tag, not the request's own, and differ in content:
    // nothing, the intro text in an old error record, or the text in an intro record.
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

// Relies on SupervisorHandler to turn away peers that are not loopback before it calls answer().
Reply SupervisorRequests::control(const VnMessage& request)
{
    const auto* pairs = dynamic_cast<const VnStringHash*>(request.content());
    if (!pairs)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    // Kept as a list because the pairs are gone through twice, first to check them and then to
    // apply them.
    QList<QPair<QString, QString>> changes;
    pairs->forEach([&changes](const VnString& key, VnString* value) {
        // A key without a value is kept with a null string, so that problem() still gets to judge
        // it.
        changes.append({fromWire(key), value ? fromWire(*value) : QString()});
    });
    QMap<QString, QString> values;
    QStringList problems;
    // Goes on after the first complaint, so the client learns of all of them in one reply.
    for (const auto& change : changes) {
        const QString why = m_control.problem(change.first, change.second);
        if (!why.isEmpty())
            problems << why;
    }
    if (!problems.isEmpty()) {
        // All or nothing: a request with a refused change changes nothing.
        values.insert(QString::fromLatin1(FarmControl::kErrorKey),
                      problems.join(QStringLiteral("; ")));
    } else {
        for (const auto& change : changes) {
            // Ticks run at their place among the pairs, in the order forEach() gave: switches
            // before them are already set, later ones are not yet.
            if (change.first == QLatin1String(FarmControl::kTickKey)) {
                values.insert(change.first,
                              QString::number(m_control.runTicks(change.second.toInt())));
                // Read after the ticks have run, so it shows the time they led to.
                values.insert(QString::fromLatin1(FarmControl::kClockKey),
                              QString::number(m_control.clock()));
            } else {
                m_control.set(change.first, change.second);
            }
        }
        // Collected after the changes, so the reply shows the switches as they now stand; a
        // refused request gets the error key alone.
        const QMap<QString, QString> switches = m_control.switchValues();
        for (auto it = switches.constBegin(); it != switches.constEnd(); ++it)
            values.insert(it.key(), it.value());
    }
    auto answer = std::make_unique<VnStringHash>();
    // Mind the argument order below: the value goes first, the key second.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        answer->insertGrowing(new VnString(toWire(it.value())), new VnString(toWire(it.key())));
    return Reply(request.tag(), std::move(answer));
}

} // namespace vornfarm
