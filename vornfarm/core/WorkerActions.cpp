/*
 * Applies bans and worker orders to the workers held in the model, and steps their restarts
 * forward. An order passes a check of the user's right first; then its filters choose the workers,
 * and each chosen one is changed, marked in the model and reported by host name in the result.
 * Reboot and shutdown share one path, which fails the running instances on a worker before taking
 * it down, and they differ in the tick count alone. A separate call on each tick moves restarting
 * workers on.
 */
#include "WorkerActions.h"

#include "Model.h"
#include "RecordFields.h"
#include "RecordNumbers.h"

#include "VnOrder.h"
#include "VnStringList.h"

#include <QStringList>

#include <vector>

namespace vornfarm {

namespace {

const QString kLockItemPrefix = QStringLiteral("host.processor_");

// A filter name other than these three matches no worker. The comparisons are exact, so a name has
// to agree in case and length.
bool workerMatches(const Worker& worker, const QString& filterName, const VnString& value)
{
    if (filterName == QLatin1String("name"))
        return worker.name() == fromWire(value);
    // The text is tested first, so a malformed address counts as no match and is not parsed.
    if (filterName == QLatin1String("macaddress"))
        return VnMacAddress::isValidText(value) &&
               worker.macText() == fromWire(VnMacAddress(value).value());
    if (filterName == QLatin1String("address")) {
        bool ok = false;
        const qulonglong address = fromWire(value).toULongLong(&ok);
        return ok && address == worker.address();
    }
    return false;
}

// The worker passes the filter when it matches one of its values.
bool workerPasses(const Worker& worker, const VnFilter& filter)
{
    const QString name = fromWire(filter.name());
    bool any = false;
    for (const VnField* value : filter.values())
        any = any || workerMatches(worker, name, value->name());
    // Negation applies to the combined result: a negated filter with the values "a" and "b" passes
    // the workers that are neither.
    return filter.isNegated() ? !any : any;
}

// Changes carry the farm clock, as the ticks' changes do.
VnTime timeNow(const Model& model)
{
    VnTime time;
    time.setValue(model.now());
    return time;
}

} // namespace

// A worker has to pass all filters, while within one filter a single matching value is enough. The
// pointers refer to the model's own workers, so they are to be used before that collection
// changes.
QVector<Worker*> WorkerActions::picked(Model& model, const VnOrder& order)
{
    QVector<Worker*> workers;
    bool anyValue = false;
    for (const VnFilter* filter : order.filterList())
        anyValue = anyValue || !filter->values().isEmpty();
    // Without this test a negated filter with an empty value list would pass every worker in the
    // loop below.
    if (!anyValue)
        return workers; // never "all"
    for (Worker& worker : model.workers()) {
        bool passes = true;
        for (const VnFilter* filter : order.filterList())
            passes = passes && workerPasses(worker, *filter);
        if (passes)
            workers.append(&worker);
    }
    return workers;
}

void WorkerActions::ban(Model& model, const VnStringList& names)
{
    for (const VnString* name : names) {
        // Names the model does not know are skipped without an error.
        Worker* worker = model.worker(fromWire(*name));
        if (worker) {
            worker->ban();
            model.markWorker(worker->name());
        }
    }
}

// The processor index is not looked at. With 4 cores,
// "host.processor_0=1,host.processor_1=0,host.processor_2=1" gives 2; with 1 core the same text is
// clamped to 1. The clamp also bounds repeated items.
int WorkerActions::lockedCount(const QString& lockText, int cores)
{
    int locked = 0;
    for (const QString& item : lockText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int equals = item.indexOf(QLatin1Char('='));
        if (equals > 0 && item.startsWith(kLockItemPrefix) && item.mid(equals + 1) == "1")
            ++locked;
    }
    return qBound(0, locked, cores);
}

VnResult WorkerActions::lock(Model& model, const VnOrder& order, const QString& user)
{
    VnResult result;
    // A refused order returns before any worker is touched, with an empty host list.
    if (!model.users().has(user, Users::kLockHost)) {
        result.error().setNumber(kAccessDenied);
        return result;
    }
    const QString text = fromWire(order.text());
    // One item per processor: longer texts are no lock order, and they are kept and served.
    if (text.size() > kLongestLockText) {
        result.error().setNumber(kLockRefused);
        return result;
    }
    for (Worker* worker : picked(model, order)) {
        // The text is stored as given, but the count is worked out per worker, because the same
        // text may name more processors than a smaller worker has.
        worker->setLocks(text, lockedCount(text, worker->cores()));
        model.markWorker(worker->name());
        result.hostnameList().append(new VnHostname(worker->host().name()));
    }
    return result;
}

VnResult WorkerActions::restart(Model& model, const VnOrder& order, const QString& user,
                                int ticksDown)
{
    VnResult result;
    if (!model.users().has(user, Users::kLockHost)) {
        result.error().setNumber(kAccessDenied);
        return result;
    }
    for (Worker* worker : picked(model, order)) {
        failInstances(model, *worker);
        worker->goDown(ticksDown);
        model.markWorker(worker->name());
        result.hostnameList().append(new VnHostname(worker->host().name()));
    }
    return result;
}

// With 5 ticks down, the count handed on is 6.
VnResult WorkerActions::reboot(Model& model, const VnOrder& order, const QString& user)
{
    // The last tick of the restart is spent registering.
    return restart(model, order, user, kRebootTicksDown + 1);
}

// Zero ticks stands for a worker that stays down instead of coming back through advance.
VnResult WorkerActions::shutdown(Model& model, const VnOrder& order, const QString& user)
{
    return restart(model, order, user, 0);
}

void WorkerActions::failInstances(Model& model, const Worker& worker)
{
    const VnString& host = worker.host().name();
    // One time is read for the whole call, so the instances, frames and jobs changed here carry
    // the same stamp.
    const VnTime time = timeNow(model);
    // Only jobs the tick walks can have a running instance.
    const std::vector<int32_t> live(model.liveJobs().begin(), model.liveJobs().end());
    // The loop walks a copy of the ids, so a change to the model's live set on the way cannot
    // upset the iteration.
    for (int32_t id : live) {
        if (!model.job(id))
            continue;
        VnJob& job = *model.job(id);
        for (VnSubjob* instance : job.subjobs()) {
            // Instances are tied to the worker by host name. Those in another state keep their
            // status and completion time.
            if (instance->status().value() != VnStatus::Running || instance->host() != host)
                continue;
            RecordFields::assign(*instance, SubjobNumbers::kStatus, VnStatus(VnStatus::Failed));
            RecordFields::assign(*instance, SubjobNumbers::kTimeComplete, time);
            RecordFields::assign(*instance, SubjobNumbers::kLastUpdate, time);
            // Its frames go back to pending, with the retry counted.
            for (VnWork* item : job.agenda()) {
                // Frames of other instances, and frames that are not running, are left alone.
                if (item->subId() != instance->id() || item->status().value() != VnStatus::Running)
                    continue;
                RecordFields::assign(*item, WorkNumbers::kStatus, VnStatus(VnStatus::Pending));
                const qint64 retries = RecordFields::read(*item, WorkNumbers::kRetry).toNumber();
                RecordFields::assign(*item, WorkNumbers::kRetry, int32_t(retries + 1));
                RecordFields::assign(*item, WorkNumbers::kLastUpdate, time);
            }
            // This is reached once per failed instance, so jobs without one on this host are
            // neither stamped nor marked.
            job.lastUpdate() = time;
            model.markJob(job.id());
            model.history().add(
                job.id(), instance->id(),
                QStringLiteral("instance %1.%2 exited failed").arg(job.id()).arg(instance->id()));
        }
    }
    // The parameter is const, so the worker is looked up again by name to empty its own instance
    // list and free its processors.
    Worker* own = model.worker(worker.name());
    if (own) {
        own->host().subjobs().clear();
        own->setProcessorsInUse(0);
    }
}

// The loop does not stop at the first change, because each worker needs its tick.
bool WorkerActions::advance(Model& model)
{
    bool changed = false;
    for (Worker& worker : model.workers()) {
        if (worker.advanceRestart()) {
            model.markWorker(worker.name());
            changed = true;
        }
    }
    return changed;
}

} // namespace vornfarm
