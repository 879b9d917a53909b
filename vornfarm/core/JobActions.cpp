/*
 * Applies client requests to the jobs in the model and reports the outcome as a VnResult.
 * Commands, modifications and bumps go through onListedJobs, which sorts out the jobs the user may
 * act on and passes each to a small action; when the action returns true, the job is marked and
 * listed in the result. Submissions go through file instead, which puts a newly stored job into
 * its starting state. Each request reads the model's clock once, so the jobs it touches share one
 * stamp.
 */
#include "JobActions.h"

#include "FarmEvents.h"
#include "JobColumns.h"
#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"

#include "VnBumpCommand.h"
#include "VnCommand.h"
#include "VnJob.h"
#include "VnLogDirectory.h"
#include "VnModifyCommand.h"

#include <QDir>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace vornfarm {

namespace {

constexpr int32_t kLowestPriority = 1;
constexpr int32_t kHighestPriority = 9999;
// The whole distance from the lowest to the highest priority, 9999 - 1.
constexpr int32_t kLargestBump = 9998;
const char kDefaultReservation[] = "host.processors=1";

struct CommandRule
{
    int32_t code;
    uint32_t right;
    const char* name; // as the history tells it
};

// Modify and Bump are absent because they have their own entry points, so acts() gives false for
// them and command() answers them with an empty result.
const CommandRule kCommandRules[] = {
    {JobActions::Remove, Users::kRemove, "remove"},
    {JobActions::Kill, Users::kKill, "kill"},
    {JobActions::Block, Users::kBlock, "block"},
    {JobActions::Unblock, Users::kUnblock, "unblock"},
    {JobActions::Suspend, Users::kSuspend, "suspend"},
    {JobActions::Resume, Users::kResume, "resume"},
    {JobActions::Retry, Users::kRetry, "retry"},
    {JobActions::Shove, Users::kShove, "shove"},
};

const CommandRule* ruleOf(int32_t code)
{
    for (const CommandRule& rule : kCommandRules) {
        if (rule.code == code)
            return &rule;
    }
    return nullptr;
}

// Changes carry the farm clock, as the ticks' changes do.
VnTime now(const Model& model)
{
    VnTime time;
    time.setValue(model.now());
    return time;
}

void addFault(VnResult& result, int32_t error, int32_t jobId)
{
    auto* fault = new VnFault;
    fault->error().setNumber(error);
    fault->jobIdList().append(new VnJobId(jobId));
    result.faultList().append(fault);
}

// Ownership is compared first, so the user's mask matters only for other people's jobs.
bool mayAct(const Users& users, const VnJob& job, const QString& user, uint32_t right)
{
    return fromWire(job.user()) == user || users.has(user, right);
}

// Runs act on every job of the list the user may act on, once per job, and builds the result:
// the jobs act changed, a fault per job refused or not found, and access denied when every job
// was refused.
template<class Act>
VnResult onListedJobs(Model& model, const VnJobIdList& ids, const QString& user, uint32_t right,
                      Act act)
{
    VnResult result;
    QSet<int32_t> seen;
    int listed = 0;
    int refused = 0;
    for (const VnJobId* id : ids) {
        // A repeated id is skipped before it is counted. Otherwise a bump listing job 7 twice
        // would move it two steps, and refused could not be compared with listed.
        if (seen.contains(id->id()))
            continue;
        seen.insert(id->id());
        ++listed;
        VnJob* job = model.job(id->id());
        // A missing job counts as listed but not as refused. With one missing and one refused id,
        // listed is 2 and refused is 1, so the result has two faults but no overall error.
        if (!job) {
            addFault(result, JobActions::kJobsNotFound, id->id());
            continue;
        }
        if (!mayAct(model.users(), *job, user, right)) {
            addFault(result, JobActions::kAccessDenied, id->id());
            ++refused;
            continue;
        }
        // A job the action leaves alone, such as an already pending one in an unblock, is neither
        // marked nor listed, and it yields no fault either.
        if (act(*job)) {
            model.markJob(id->id());
            result.jobIdList().append(new VnJobId(id->id()));
        }
    }
    // Without the first test an empty id list would give 0 == 0 and be reported as access denied.
    if (listed > 0 && refused == listed)
        result.error().setNumber(JobActions::kAccessDenied);
    return result;
}

void setStatus(VnSubjob& instance, int32_t status, const VnTime& time)
{
    RecordFields::assign(instance, SubjobNumbers::kStatus, VnStatus(status));
    RecordFields::assign(instance, SubjobNumbers::kLastUpdate, time);
}

void setStatus(VnWork& item, int32_t status, const VnTime& time)
{
    RecordFields::assign(item, WorkNumbers::kStatus, VnStatus(status));
    RecordFields::assign(item, WorkNumbers::kLastUpdate, time);
}

bool kill(VnJob& job, const VnTime& time)
{
    // Taken before anything is altered. A finished job still counts as changed if a running
    // instance or an unfinished item is found below.
    bool changed = !job.status().isFinished();
    // Running instances exit first; the next tick finds them killed.
    for (VnSubjob* instance : job.subjobs()) {
        if (instance->status().value() == VnStatus::Running) {
            setStatus(*instance, VnStatus::Exiting, time);
            changed = true;
        }
    }
    // Items are closed at once, without waiting for the instances that work on them to exit.
    for (VnWork* item : job.agenda()) {
        if (!item->isFinished()) {
            setStatus(*item, VnStatus::Killed, time);
            changed = true;
        }
    }
    // A job that had already finished keeps the status it finished with, even when leftover
    // instances or items were stopped above.
    if (!job.status().isFinished())
        job.status().setValue(VnStatus::Killed);
    return changed;
}

bool retry(VnJob& job, const VnTime& time)
{
    const int32_t jobStatus = job.status().value();
    // The job's own status is enough to make it count as changed, so a killed job with no failed
    // or killed items still goes back to pending.
    bool changed = jobStatus == VnStatus::Failed || jobStatus == VnStatus::Killed;
    for (VnWork* item : job.agenda()) {
        const int32_t status = item->status().value();
        if (status == VnStatus::Failed || status == VnStatus::Killed) {
            setStatus(*item, VnStatus::Pending, time);
            // The count starts again from 0, so earlier attempts do not weigh on the retried item.
            RecordFields::assign(*item, WorkNumbers::kRetry, int32_t(0));
            changed = true;
        }
    }
    // One failed or killed item is enough to send the job back to pending, whatever status the job
    // itself had.
    if (changed)
        job.status().setValue(VnStatus::Pending);
    return changed;
}

// pending <-> blocked and running <-> suspended; other statuses stay, and the job does not
// count as affected.
bool switchStatus(VnJob& job, int32_t from, int32_t to)
{
    // The status must match exactly: suspending a pending job, for example, does nothing and
    // returns false, so no history entry is written for it.
    if (job.status().value() != from)
        return false;
    job.status().setValue(to);
    return true;
}

// Columns the farm keeps itself: what names and owns a job, where it stands, what is counted
// from its frames and instances, and its times.
bool isReadOnly(int column)
{
    using J = JobNumbers;
    static const QSet<int> readOnly = {
        J::kId,           J::kPid,          J::kUser,       J::kStatus,    J::kSubjobs,
        J::kAgenda,       J::kCallbacks,    J::kTodo,       J::kCpusTally, J::kTodoTally,
        J::kTimeSubmit,   J::kTimeComplete, J::kTimeStart,  J::kServerId,  J::kLastUpdate,
        J::kAgendaStatus, J::kSubjobStatus, J::kSourceHost, J::kEta};
    return readOnly.contains(column);
}

// Texts longer than this are refused; no column of a job needs more.
constexpr int kLongestText = 64 * 1024;

// Why a modification of column to the template's value is refused, or an empty text.
QString modifyProblem(const VnJob& values, int column, const QString& name)
{
    // Checked first, so a column kept by the farm is refused whatever value the template holds.
    if (isReadOnly(column))
        return QStringLiteral("%1 is kept by the farm and cannot be modified").arg(name);
    const FieldValue value = RecordFields::read(values, column);
    // The length limit applies to texts only; numbers are brought into range later by
    // clampModified.
    if (!value.isNumber() && value.toText().size() > kLongestText)
        return QStringLiteral("%1 is longer than %2 characters").arg(name).arg(kLongestText);
    // Trimmed first, so a name made only of blanks is refused too.
    if (column == JobNumbers::kName && value.toText().trimmed().isEmpty())
        return QStringLiteral("a job needs a name");
    // Refused rather than clamped. At submission a pgrp below 1 is replaced by the job's own id,
    // but a modification has no such default for its listed jobs.
    if (column == JobNumbers::kPgrp && value.toNumber() < 1)
        return QStringLiteral("pgrp must name a job (1 or more)");
    return QString();
}

// Brings a modified number into its range, as the sender's own form would.
void clampModified(VnJob& job, int column)
{
    const qint64 value = RecordFields::read(job, column).toNumber();
    // The widest bounds stand for an open side: cpus gets a lowest value of 1 and no upper limit.
    qint64 lowest = LLONG_MIN;
    qint64 highest = LLONG_MAX;
    switch (column) {
    case JobNumbers::kPriority:
        lowest = kLowestPriority;
        highest = kHighestPriority;
        break;
    case JobNumbers::kCpus:
        lowest = 1;
        break;
    case JobNumbers::kMaxCpus:
    case JobNumbers::kRetryWork:
    case JobNumbers::kTimeout:
    case JobNumbers::kAgendaTimeout:
        lowest = -1; // unset
        break;
    case JobNumbers::kRetryworkDelay:
        lowest = 0;
        break;
    default:
        return;
    }
    // A value inside the range is not written again. One outside becomes the nearer bound:
    // priority 12000 turns into 9999, cpus 0 into 1. An open side can't be crossed, so the bound
    // that gets cast always fits 32 bits.
    if (value < lowest || value > highest)
        RecordFields::assign(job, column, int32_t(qBound(lowest, value, highest)));
}

} // namespace

int32_t JobActions::enter(Model& model, const VnJob& submitted, const QString& owner,
                          const VnTime& time, const QString& logRoot)
{
    // addJob stores the job and gives its id; submit gets the id from takeJob instead, and both
    // then share file.
    return file(model, model.addJob(submitted), owner, time, logRoot);
}

int32_t JobActions::file(Model& model, int32_t id, const QString& owner, const VnTime& time,
                         const QString& logRoot)
{
    // The id must already be in the model, since the pointer is used without a test.
    VnJob& job = *model.job(id);
    // A job that names no group leads its own.
    if (job.pgrp() < 1)
        job.setPgrp(id);
    RecordFields::assign(job, JobNumbers::kUser, toWire(owner));
    // Blocked is the one submitted status that survives, so a job can be handed in on hold; any
    // other, such as running or complete, becomes pending.
    job.status().setValue(job.status().value() == VnStatus::Blocked ? VnStatus::Blocked
                                                                    : VnStatus::Pending);
    job.timeSubmit() = time;
    job.lastUpdate() = time;
    // Start and completion times sent by the client are dropped, because this job has not run yet.
    job.timeStart() = VnTime();
    job.timeComplete() = VnTime();
    job.subjobs().clear(); // a new job has run nowhere yet
    int32_t order = 0;
    for (VnWork* item : job.agenda()) {
        RecordFields::assign(*item, WorkNumbers::kId, ++order);
        RecordFields::assign(*item, WorkNumbers::kPid, id);
        // -1 means that no instance holds the item.
        RecordFields::assign(*item, WorkNumbers::kSubId, int32_t(-1));
        RecordFields::assign(*item, WorkNumbers::kRetry, int32_t(0));
        setStatus(*item, VnStatus::Pending, time);
    }
    RecordFields::assign(job, JobNumbers::kTodo, order);
    // Counted now, not at the next tick: a client polling right away sees the frames.
    job.todoTally() = FarmEvents::tallyOf(job.agenda());
    job.cpusTally() = VnStatusTally();
    job.eta() = VnTime();
    int32_t callbackId = 0;
    for (VnCallback* callback : job.callbacks()) {
        // Callback ids start at 0, unlike item ids, because the increment comes after the use.
        RecordFields::assign(*callback, CallbackNumbers::kId, callbackId++);
        RecordFields::assign(*callback, CallbackNumbers::kPid, id);
    }
    if (job.reservations().isEmpty())
        job.setReservations(kDefaultReservation);
    // mkpath also creates missing parent folders, so logRoot itself need not exist beforehand.
    if (!logRoot.isEmpty())
        QDir().mkpath(fromWire(vn_job_log_directory(toWire(logRoot), id)));
    return id;
}

bool JobActions::acts(int32_t code)
{
    return ruleOf(code) != nullptr;
}

VnResult JobActions::command(Model& model, int32_t code, const VnCommand& command,
                             const QString& user)
{
    const CommandRule* rule = ruleOf(code);
    if (!rule)
        return VnResult();
    const VnTime time = now(model);
    // One text serves all the listed jobs, and it names the user who sent the command, not the
    // job's owner.
    const QString entry = QStringLiteral("%1 by %2").arg(QLatin1String(rule->name), user);
    VnResult result = onListedJobs(model, command.jobIdList(), user, rule->right, [&](VnJob& job) {
        bool changed = true;
        switch (code) {
        case Kill:
            changed = kill(job, time);
            break;
        case Retry:
            changed = retry(job, time);
            break;
        case Block:
            changed = switchStatus(job, VnStatus::Pending, VnStatus::Blocked);
            break;
        case Unblock:
            changed = switchStatus(job, VnStatus::Blocked, VnStatus::Pending);
            break;
        case Suspend:
            changed = switchStatus(job, VnStatus::Running, VnStatus::Suspended);
            break;
        case Resume:
            changed = switchStatus(job, VnStatus::Suspended, VnStatus::Running);
            break;
        case Shove:
            // The job's status stays as it is; the command only leaves the id in the model's set
            // of shoved jobs.
            model.shovedJobs().insert(job.id());
            break;
        // Remove lands here with changed still true, so it gets its history entry and a place in
        // the result before the job is deleted further down.
        default:
            break;
        }
        if (!changed)
            return false;
        job.lastUpdate() = time;
        model.history().add(job.id(), -1, entry);
        return true;
    });
    // Deletion waits until onListedJobs is done, because the loop works on a reference to the
    // stored job. Only ids in the result are removed, so refused jobs stay.
    if (code == Remove) {
        // The log folder and the history stay.
        for (const VnJobId* id : result.jobIdList())
            model.removeJob(id->id());
    }
    return result;
}

VnResult JobActions::modify(Model& model, const VnModifyCommand& command, const QString& user,
                            QString* refused)
{
    QStringList names;
    QList<int> columns;
    const VnJob& values = command.job();
    // The first pass only checks and collects; no job is touched until the whole field list has
    // passed. The values come from one template, so checking them once covers all the listed jobs.
    for (const VnField* field : command.fieldList()) {
        const QString name = fromWire(field->name());
        // Unknown names are skipped without an error, and a column named twice is applied and
        // logged once.
        const int column = JobColumns::number(name);
        // The id names the job; it is never changed.
        if (column < 0 || column == JobColumns::kId || columns.contains(column))
            continue;
        const QString problem = modifyProblem(values, column, name);
        if (!problem.isEmpty()) {
            // Nothing changes: a half-done modification would be worse than none.
            VnResult result;
            result.error().setNumber(kModifyRefused);
            if (refused)
                *refused = problem;
            return result;
        }
        names.append(name);
        columns.append(column);
    }
    const VnTime time = now(model);
    const QString entry =
        QStringLiteral("modified: %1 by %2").arg(names.join(QLatin1Char(',')), user);
    return onListedJobs(model, command.jobIdList(), user, Users::kModify, [&](VnJob& job) {
        for (int column : columns) {
            if (column == JobNumbers::kEnv) {
                // Variable by variable: the others stay.
                const VnEnv& env = values.env();
                // Keys and values are paired by position, and the loop ends with the shorter list,
                // so a key without a value is ignored.
                for (int i = 0; i < env.keys().count() && i < env.values().count(); ++i)
                    job.env().set(*env.keys().at(i), *env.values().at(i));
                continue;
            }
            // The predicate lets a single column through, so the template's other fields, which
            // the command did not name, never reach the job.
            RecordFields::copy(job, values, [column](int number) { return number == column; });
            // Clamping comes after the copy because it reads and corrects the value now stored in
            // the job.
            clampModified(job, column);
        }
        job.lastUpdate() = time;
        model.history().add(job.id(), -1, entry);
        return true;
    });
}

int32_t JobActions::bumpedPriority(int32_t priority, int32_t diff, int32_t direction)
{
    // An out-of-range step counts as 1 and is not cut to the limit: a diff of 0, -5 or 20000 moves
    // the priority by one.
    const int32_t step = diff >= 1 && diff <= kLargestBump ? diff : 1;
    // Summed in 64 bits, so a priority near the 32-bit limit can't overflow before it is clamped.
    int64_t bumped = priority;
    if (direction == VnBumpCommand::Up)
        bumped += step;
    else if (direction == VnBumpCommand::Down)
        bumped -= step;
    else
        return priority;
    // Priority 9990 raised by 20 gives 10010 and ends at 9999. With any other direction the
    // function has already returned the priority as it was, unclamped.
    return int32_t(std::clamp<int64_t>(bumped, kLowestPriority, kHighestPriority));
}

VnResult JobActions::bump(Model& model, const VnBumpCommand& command, const QString& user)
{
    const VnTime time = now(model);
    const QString entry = QStringLiteral("bump by %1").arg(user);
    return onListedJobs(model, command.jobIdList(), user, Users::kBump, [&](VnJob& job) {
        // A job already at the limit still counts as changed and gets its history entry, since
        // this action always returns true.
        job.setPriority(bumpedPriority(job.priority(), command.diff(), command.direction()));
        job.lastUpdate() = time;
        model.history().add(job.id(), -1, entry);
        return true;
    });
}

VnResult JobActions::submit(Model& model, VnJobList& jobs, const QString& user,
                            const QString& logRoot)
{
    VnResult result;
    // The right is tested before the list, so a user without it gets kSubmitDenied even for an
    // empty submission.
    if (!model.users().has(user, Users::kSubmitJob)) {
        result.error().setNumber(kSubmitDenied);
        return result;
    }
    if (jobs.isEmpty()) {
        result.error().setNumber(kNoJobsToSubmit);
        return result;
    }
    // Tested for the whole batch before the first job is taken, so a batch is not stored in part.
    // The sum is made in 64 bits because it could overflow 32.
    if (qint64(model.nextJobId()) + jobs.count() > Model::kHighestJobId) {
        // Ids would run past what the wire's 32-bit ids hold.
        result.error().setNumber(kSubmitDenied);
        return result;
    }
    const bool impersonates = model.users().has(user, Users::kImpersonate);
    const VnTime time = now(model);
    for (VnJob* submitted : jobs) {
        // Without the impersonate right, a user named in the job is silently replaced by the
        // sender. The name is read before takeJob moves parts of the submitted job into the model.
        const QString owner =
            impersonates && !submitted->user().isEmpty() ? fromWire(submitted->user()) : user;
        const int32_t id = file(model, model.takeJob(*submitted), owner, time, logRoot);
        // The entry names the sender, so an impersonated submission can still be traced to who
        // made it.
        model.history().add(id, -1, QStringLiteral("submitted by %1").arg(user), QString(),
                            time.value());
        // Ids are appended in submission order, so the client can match them to its jobs by
        // position.
        result.jobIdList().append(new VnJobId(id));
    }
    return result;
}

} // namespace vornfarm
