/*
 * Applies the events in a simulated job's life to its records and writes the log lines, history
 * entries and image requests that go with them. An instance has to be started before work can be
 * given to it; finished work then settles as complete, warning, failed or due for a retry, and
 * ending the instance closes its record. None of these steps updates the job's own tallies, so
 * recount() has to follow them to derive job status, ETA and completion time from the items.
 * Frames to be drawn collect in a pending list until takeImages() hands it over. In quiet mode the
 * records still change, but log lines and image requests are dropped.
 */
#include "FarmEvents.h"

#include "FrameOutput.h"
#include "LogFolder.h"
#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"
#include "WireText.h"
#include "Worker.h"

#include "VnJob.h"
#include "VnLog.h"

namespace vornfarm {

namespace {

constexpr int kDefaultRetries = 3;
// Sets only how many progress lines a frame gets in the log; the image request covers the whole
// frame.
constexpr int kTiles = 4;

VnTime farmTime(int32_t stamp)
{
    VnTime time;
    time.setValue(stamp);
    return time;
}

// Status and update time are written together, here and in setInstanceStatus(), so that no status
// change leaves an old update time behind.
void setWorkStatus(VnWork& work, int status, int32_t stamp)
{
    RecordFields::put(work, WorkNumbers::kStatus, VnStatus(status));
    RecordFields::put(work, WorkNumbers::kLastUpdate, farmTime(stamp));
}

void setInstanceStatus(VnSubjob& instance, int status, int32_t stamp)
{
    RecordFields::put(instance, SubjobNumbers::kStatus, VnStatus(status));
    RecordFields::put(instance, SubjobNumbers::kLastUpdate, farmTime(stamp));
}

QString statusName(int status)
{
    return fromWire(VnStatus::nameOf(status));
}

// The tally counter a status counts in (11 counters, "unknown" for the rest).
int tallyField(int status)
{
    switch (status) {
    case VnStatus::Running:
        return 0;
    case VnStatus::Blocked:
        return 1;
    case VnStatus::Complete:
        return 2;
    case VnStatus::Pending:
        return 3;
    case VnStatus::Suspended:
        return 4;
    case VnStatus::Failed:
        return 5;
    case VnStatus::Killed:
        return 6;
    case VnStatus::Waiting:
        return 7;
    case VnStatus::Warning:
        return 9;
    case VnStatus::Badlogin:
        return 10;
    default:
        // Codes without a counter of their own land here, so no item drops out of the tally.
        return 8;
    }
}

// Works on agenda items and instances alike, as both have a status(). It counts afresh from the
// items, so the result can't drift from them the way a running count could.
template<class List> VnStatusTally countStatuses(const List& items)
{
    VnStatusTally tally;
    for (const auto* item : items)
        ++RecordFields::member<int32_t>(tally, tallyField(item->status().value()));
    return tally;
}

// Compares all eleven counters, fields 0 to 10, the range tallyField() can return. A counter added
// there needs this bound raised, or recount() would miss its changes.
bool sameTally(const VnStatusTally& a, const VnStatusTally& b)
{
    for (int field = 0; field <= 10; ++field) {
        if (RecordFields::get<int32_t>(a, field) != RecordFields::get<int32_t>(b, field))
            return false;
    }
    return true;
}

} // namespace

// meanFrameSeconds is the frame time recount() projects with until the job has a completed item of
// its own to measure.
FarmEvents::FarmEvents(Model& model, const LogFolder& logs, const FrameImages& images,
                       const QString& stateDir, double meanFrameSeconds)
    : m_model(model)
    , m_logs(logs)
    , m_images(images)
    , m_stateDir(stateDir)
    , m_meanFrameSeconds(meanFrameSeconds)
{
}

// startInstance() uses the list position as the id, so the lookup by index normally hits at once.
// The scan covers lists where id and position differ; null means the job has no such instance.
VnSubjob* FarmEvents::instance(VnJob& job, int32_t subId)
{
    VnSubjob* atIndex = job.subjobs().at(subId);
    if (atIndex && atIndex->id() == subId)
        return atIndex;
    for (VnSubjob* candidate : job.subjobs()) {
        if (candidate->id() == subId)
            return candidate;
    }
    return nullptr;
}

// A negative field means the job doesn't say, and the default of 3 applies. Zero is a real
// setting: the first failure is final.
int FarmEvents::retryBudget(const VnJob& job)
{
    const int32_t retries = RecordFields::get<int32_t>(job, JobNumbers::kRetryWork);
    return retries < 0 ? kDefaultRetries : retries;
}

// Reads the first host.processors entry of the comma-separated reservations: "host.memory=512,
// host.processors=4" gives 4. A missing entry, a value that isn't a plain number, zero or a
// negative count all give 1, so an instance takes up at least one processor.
int FarmEvents::processorsNeeded(const VnJob& job)
{
    for (const QString& item : fromWire(job.reservations()).split(QLatin1Char(','))) {
        const int equals = item.indexOf(QLatin1Char('='));
        if (equals > 0 && item.left(equals).trimmed() == QLatin1String("host.processors")) {
            bool ok = false;
            const int count = item.mid(equals + 1).trimmed().toInt(&ok);
            return ok && count > 0 ? count : 1;
        }
    }
    return 1;
}

// At least one instance is allowed even when cpus is 0, and a maxCpus of 0 or less means no cap.
// With cpus 8 and maxCpus 4 the limit is 4.
int FarmEvents::instanceLimit(const VnJob& job)
{
    const int cpus = qMax(1, job.cpus());
    return job.maxCpus() > 0 ? qMin(cpus, job.maxCpus()) : cpus;
}

// Derived from the ids, so every line of one instance shows the same process id without it being
// stored. Job 10, instance 1: 2000 + (1310 + 17) % 60000 = 3327. The product is taken in 64 bits
// because a large job id times 131 would overflow 32.
int FarmEvents::logPid(int32_t jobId, int32_t subId)
{
    return 2000 + int((qint64(jobId) * 131 + subId * 17) % 60000);
}

bool FarmEvents::isActiveInstance(int status)
{
    return !VnStatus::isFinishedCode(status);
}

// Goes by the item's own status and doesn't look at retryAt; recount() adds the failed items that
// wait for a retry. A missing item counts as nothing left to do.
bool FarmEvents::isUnfinished(const VnJob& job, int index)
{
    const VnWork* work = job.agenda().at(index);
    return work && !work->isFinished();
}

// The cast is only there because instance() hands out a record that can be changed; it is just
// read here. An unknown instance gives an empty name.
QString FarmEvents::workerOf(const VnJob& job, int32_t subId) const
{
    const VnSubjob* found = instance(const_cast<VnJob&>(job), subId);
    return found ? fromWire(found->host()) : QString();
}

void FarmEvents::outLine(const VnJob& job, int32_t subId, int32_t stamp, const QString& text,
                         bool alsoStderr)
{
    if (m_quiet)
        return;
    const QString worker = workerOf(job, subId);
    const int pid = logPid(job.id(), subId);
    m_logs.instanceLine(job.id(), subId, VnLog::StandardOutput, stamp, worker, pid, text);
    // Standard error carries the same work markers, so it cuts into frames the same way.
    if (alsoStderr)
        m_logs.instanceLine(job.id(), subId, VnLog::StandardError, stamp, worker, pid, text);
}

void FarmEvents::errLine(const VnJob& job, int32_t subId, int32_t stamp, const QString& text)
{
    if (m_quiet)
        return;
    m_logs.instanceLine(job.id(), subId, VnLog::StandardError, stamp, workerOf(job, subId),
                        logPid(job.id(), subId), text);
}

void FarmEvents::history(const VnJob& job, int32_t subId, const QString& work,
                         const QString& comment, int32_t stamp)
{
    if (!m_quiet)
        m_model.history().add(job.id(), subId, comment, work, stamp);
}

int32_t FarmEvents::startInstance(VnJob& job, const Worker& worker, int32_t stamp)
{
    m_model.markJob(job.id());
    // Taken before the append, so the first instance is 0 and the id equals the position that
    // instance() tries first.
    const int32_t subId = job.subjobs().count();
    auto* created = new VnSubjob;
    RecordFields::put(*created, SubjobNumbers::kId, subId);
    RecordFields::put(*created, SubjobNumbers::kPid, job.id());
    RecordFields::put(*created, SubjobNumbers::kHost, toWire(worker.name()));
    RecordFields::put(*created, SubjobNumbers::kAddress, worker.host().address());
    RecordFields::put(*created, SubjobNumbers::kMacAddress, worker.host().macAddress());
    RecordFields::put(*created, SubjobNumbers::kTimeStart, farmTime(stamp));
    RecordFields::put(*created, SubjobNumbers::kAllocations,
                      toWire(QStringLiteral("host.processors=%1").arg(processorsNeeded(job))));
    setInstanceStatus(*created, VnStatus::Running, stamp);
    // Has to come before the log lines below: outLine() finds the worker's name by looking the
    // instance up in this list.
    job.subjobs().append(created);
    // Only the first instance sets the job's start; later ones, also after a retry, leave it
    // alone.
    if (job.timeStart().value() == 0)
        job.timeStart() = farmTime(stamp);

    const QString name = QStringLiteral("%1.%2").arg(job.id()).arg(subId);
    outLine(job, subId, stamp, QStringLiteral("requesting work for: ") + name, true);
    history(job, subId, QString(),
            QStringLiteral("instance %1 started on %2").arg(name, worker.name()), stamp);
    if (!m_quiet) {
        m_logs.workerLine(stamp, worker.name(), QStringLiteral("instance %1 started").arg(name));
        m_logs.supervisorLine(stamp,
                              QStringLiteral("instance %1 started on %2").arg(name, worker.name()));
    }
    return subId;
}

void FarmEvents::startWork(VnJob& job, int32_t subId, int index, int32_t stamp)
{
    VnWork* work = job.agenda().at(index);
    const VnSubjob* on = instance(job, subId);
    // Checked before anything is written, so a bad index or an unknown instance leaves the item as
    // it was.
    if (!work || !on)
        return;
    m_model.markJob(job.id());
    RecordFields::put(*work, WorkNumbers::kSubId, subId);
    RecordFields::put(*work, WorkNumbers::kHost, on->host());
    RecordFields::put(*work, WorkNumbers::kAddress, on->address());
    RecordFields::put(*work, WorkNumbers::kMacAddress,
                      RecordFields::get<VnMacAddress>(*on, SubjobNumbers::kMacAddress));
    RecordFields::put(*work, WorkNumbers::kTimeStart, farmTime(stamp));
    // The item may have run before: the completion time and result of that attempt are cleared so
    // they don't show beside a running status.
    RecordFields::put(*work, WorkNumbers::kTimeComplete, VnTime());
    RecordFields::put(*work, WorkNumbers::kResult, VnString());
    setWorkStatus(*work, VnStatus::Running, stamp);
    // The attempt starting now uses up the scheduled retry. Left in place, the entry would make
    // recount() count the item as unfinished even after it completes.
    m_model.jobState(job.id()).retryAt.erase(index);

    if (m_quiet)
        return;
    const QString name = fromWire(work->name());
    outLine(job, subId, stamp, QStringLiteral("got work: %1:%2 - running").arg(job.id()).arg(name),
            true);
    history(job, subId, name,
            QStringLiteral("running subjob: %1.%2 on %3")
                .arg(job.id())
                .arg(subId)
                .arg(fromWire(on->host())),
            stamp);
    m_logs.writeMap(job);
}

void FarmEvents::finishWork(VnJob& job, int32_t subId, int index, Outcome outcome, int32_t stamp)
{
    VnWork* work = job.agenda().at(index);
    if (!work)
        return;
    m_model.markJob(job.id());
    const QString name = fromWire(work->name());
    const QVector<int> frames = FrameOutput::frames(name, work->id());
    RecordFields::put(*work, WorkNumbers::kTimeComplete, farmTime(stamp));

    if (outcome == Outcome::Failed) {
        int32_t& retry = RecordFields::member<int32_t>(*work, WorkNumbers::kRetry);
        const int budget = retryBudget(job);
        // With a budget of 3, the first three failures raise the counter to 1, 2 and 3 and the
        // item runs again; the fourth finds 3 < 3 false and stays failed.
        const bool again = retry < budget;
        if (again)
            ++retry;
        const int32_t delay = RecordFields::get<int32_t>(job, JobNumbers::kRetryworkDelay);
        // Without a delay the item is pending again at once. With one it shows as failed until its
        // retry is due: failing at 1000 with a delay of 30 records 1030 in retryAt.
        if (again && delay <= 0) {
            setWorkStatus(*work, VnStatus::Pending, stamp);
        } else {
            setWorkStatus(*work, VnStatus::Failed, stamp);
            if (again)
                m_model.jobState(job.id()).retryAt[index] = stamp + delay;
        }
        const QString worker = workerOf(job, subId);
        for (int frame : frames) {
            outLine(job, subId, stamp, QStringLiteral("frame %1: render failed").arg(frame));
            errLine(job, subId, stamp,
                    QStringLiteral("ERROR: frame %1 failed: simulated failure").arg(frame));
        }
        history(job, subId, name,
                QStringLiteral("failed: simulated error (retry %1 of %2)").arg(retry).arg(budget),
                stamp);
        if (!m_quiet) {
            m_logs.workerLine(
                stamp, worker,
                QStringLiteral("ERROR: job %1 frame %2 failed").arg(job.id()).arg(name));
            m_logs.supervisorLine(stamp, QStringLiteral("ERROR: job %1 frame %2 failed on %3")
                                             .arg(job.id())
                                             .arg(name, worker));
        }
    } else {
        const QStringList patterns =
            FrameOutput::patterns(job, m_stateDir, m_images.defaultExtension());
        const bool alpha = FrameOutput::packageValue(job, QStringLiteral("channels"))
                               .compare(QLatin1String("rgba"), Qt::CaseInsensitive) == 0;
        QStringList paths;
        for (int frame : frames) {
            for (int tile = 1; tile <= kTiles; ++tile)
                outLine(job, subId, stamp,
                        QStringLiteral("frame %1: rendering tile %2/%3")
                            .arg(frame)
                            .arg(tile)
                            .arg(kTiles));
            // Every frame is written once per pattern, so an item of 2 frames with 2 patterns
            // yields 4 paths and 4 image requests. The paths go into the item's result even in
            // quiet mode, when no image is requested.
            for (const QString& pattern : patterns) {
                const QString path = FrameOutput::path(pattern, frame);
                paths.append(path);
                outLine(job, subId, stamp, QStringLiteral("frame %1: wrote ").arg(frame) + path);
                if (!m_quiet)
                    m_pendingImages.append({path, job.id(), frame, alpha});
            }
            if (outcome == Outcome::Warning)
                errLine(job, subId, stamp,
                        QStringLiteral("WARNING: frame %1: simulated warning").arg(frame));
        }
        RecordFields::put(*work, WorkNumbers::kResult, toWire(FrameOutput::resultText(paths)));
        setWorkStatus(*work, outcome == Outcome::Warning ? VnStatus::Warning : VnStatus::Complete,
                      stamp);
        history(job, subId, name, QStringLiteral("complete"), stamp);
    }
    outLine(job, subId, stamp,
            QStringLiteral("requesting work for: %1.%2").arg(job.id()).arg(subId), true);
}

// For instances that run a plain command instead of agenda items. The outcome goes straight into
// the instance, which ends here; a warning shows only on standard error, as the instance still
// ends complete.
void FarmEvents::finishPlainWork(VnJob& job, int32_t subId, Outcome outcome, int32_t stamp)
{
    if (outcome == Outcome::Failed) {
        outLine(job, subId, stamp, QStringLiteral("command failed"));
        errLine(job, subId, stamp, QStringLiteral("ERROR: command failed: simulated failure"));
    } else {
        outLine(job, subId, stamp, QStringLiteral("command finished"));
        if (outcome == Outcome::Warning)
            errLine(job, subId, stamp, QStringLiteral("WARNING: command: simulated warning"));
    }
    endInstance(job, subId, outcome == Outcome::Failed ? VnStatus::Failed : VnStatus::Complete,
                stamp);
}

void FarmEvents::endInstance(VnJob& job, int32_t subId, int status, int32_t stamp)
{
    VnSubjob* ended = instance(job, subId);
    if (!ended)
        return;
    m_model.markJob(job.id());
    setInstanceStatus(*ended, status, stamp);
    RecordFields::put(*ended, SubjobNumbers::kTimeComplete, farmTime(stamp));
    // Drops the run kept for this instance. The instance record itself stays in the job, so ids
    // handed out by count are not reused.
    m_model.jobState(job.id()).runs.erase(subId);

    const QString name = QStringLiteral("%1.%2").arg(job.id()).arg(subId);
    const QString worker = fromWire(ended->host());
    outLine(job, subId, stamp,
            status == VnStatus::Killed ? QStringLiteral("killed, exiting")
                                       : QStringLiteral("no more work for %1, exiting").arg(name));
    const QString exited = QStringLiteral("instance %1 exited %2").arg(name, statusName(status));
    history(job, subId, QString(), exited, stamp);
    if (!m_quiet) {
        m_logs.workerLine(stamp, worker, exited);
        m_logs.supervisorLine(stamp, exited);
    }
}

void FarmEvents::setJobStatus(VnJob& job, int status, int32_t stamp)
{
    // An unchanged status returns early, so the history and the supervisor log get one entry per
    // real change.
    if (job.status().value() == status)
        return;
    m_model.markJob(job.id());
    job.status() = VnStatus(status);
    job.lastUpdate() = farmTime(stamp);
    // The -1 stands in for an instance id, since the entry concerns the whole job. It goes to the
    // model directly, not through history(), so status changes are recorded in quiet mode too.
    m_model.history().add(job.id(), -1, QStringLiteral("status ") + statusName(status), QString(),
                          stamp);
    if (!m_quiet)
        m_logs.supervisorLine(
            stamp, QStringLiteral("job %1 status %2").arg(job.id()).arg(statusName(status)));
}

bool FarmEvents::recount(VnJob& job, int32_t stamp, bool touched)
{
    const JobState& state = m_model.jobState(job.id());
    const VnStatusTally todo = countStatuses(job.agenda());
    const VnStatusTally cpus = countStatuses(job.subjobs());

    int running = 0;
    for (const VnSubjob* each : job.subjobs()) {
        const int status = each->status().value();
        // Instances that are on their way out still count as running, so the job doesn't leave the
        // running state before they have ended.
        if (status == VnStatus::Running || status == VnStatus::Exiting || status == VnStatus::Dying)
            ++running;
    }
    int unfinished = 0;
    int meanCount = 0;
    double meanSum = 0;
    for (int i = 0; i < job.agenda().count(); ++i) {
        const VnWork* work = job.agenda().at(i);
        // A failed item with a retry ahead is finished by its status but not for the job; counting
        // it here keeps the job pending instead of failed during the delay.
        if (!work->isFinished() || state.retryAt.count(i) > 0)
            ++unfinished;
        if (work->status().value() == VnStatus::Complete ||
            work->status().value() == VnStatus::Warning) {
            meanSum += work->timeComplete().value() - work->timeStart().value();
            ++meanCount;
        }
    }

    int status = job.status().value();
    // These three states are not worked out from the items, so a recount never lifts them; that
    // takes a call of setJobStatus().
    const bool held =
        status == VnStatus::Killed || status == VnStatus::Blocked || status == VnStatus::Suspended;
    if (!held) {
        // The order decides: running instances come first, then work left to do, then the worst
        // result, failed before killed before warning. A job without an agenda has work left while
        // it has had fewer instances than its limit.
        if (running > 0)
            status = VnStatus::Running;
        else if (job.agenda().count() > 0 ? unfinished > 0
                                          : job.subjobs().count() < instanceLimit(job))
            status = VnStatus::Pending;
        else if (todo.failed() > 0 || (job.agenda().count() == 0 && cpus.failed() > 0))
            status = VnStatus::Failed;
        else if (todo.killed() > 0)
            status = VnStatus::Killed;
        else if (todo.warning() > 0)
            status = VnStatus::Warning;
        else
            status = VnStatus::Complete;
    }

    VnTime eta;
    if (status == VnStatus::Running && running > 0 && unfinished > 0) {
        // The projection stands until the counts change or the clock passes it; moved on
        // every tick, it would send every running job every second for nothing new.
        const bool countsKept = status == job.status().value() &&
                                sameTally(todo, job.todoTally()) &&
                                sameTally(cpus, job.cpusTally());
        if (countsKept && job.eta().value() >= stamp) {
            eta = job.eta();
        } else {
            const double mean = meanCount > 0 ? meanSum / meanCount : m_meanFrameSeconds;
            // Work left, shared among the running instances: at 1000, with 10 items of 30 s left
            // on 4 instances, the ETA is 1000 + 75 = 1075. Fractions of a second are cut off.
            eta.setValue(stamp + int32_t(unfinished * mean / running));
        }
    }
    VnTime complete = job.timeComplete();
    if (VnStatus::isFinishedCode(status)) {
        // The first completion time is kept through later recounts. A job that becomes unfinished
        // again has it reset to 0, so its next finish gets a new time.
        if (complete.value() == 0)
            complete.setValue(stamp);
    } else {
        complete.setValue(0);
    }

    // Has to be worked out before the job is written to below, since it compares the new values
    // with the ones the job still holds.
    const bool changed = !sameTally(todo, job.todoTally()) || !sameTally(cpus, job.cpusTally()) ||
                         eta.value() != job.eta().value() ||
                         complete.value() != job.timeComplete().value() ||
                         status != job.status().value();
    if (status != job.status().value())
        setJobStatus(job, status, stamp);
    job.todoTally() = todo;
    job.cpusTally() = cpus;
    job.eta() = eta;
    job.timeComplete() = complete;
    // touched lets a caller that changed something the tallies don't show have the job marked as
    // updated. The return value leaves it out and reports only differences found here.
    if (changed || touched) {
        job.lastUpdate() = farmTime(stamp);
        m_model.markJob(job.id());
    }
    return changed;
}

VnStatusTally FarmEvents::tallyOf(const VnWorkList& agenda)
{
    return countStatuses(agenda);
}

// The swap leaves the pending list empty, so each request is handed out once.
QVector<FrameImages::Request> FarmEvents::takeImages()
{
    QVector<FrameImages::Request> taken;
    taken.swap(m_pendingImages);
    return taken;
}

} // namespace vornfarm
