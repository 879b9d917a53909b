/*
 * Builds one list row per job or worker by copying the wire record field by field into a fresh
 * shared record, then handing that record to the list table's row function. The small helpers in
 * front do the shared conversions: times, reasons, comma lists, key=value lists, tallies and
 * instances. A job is close to a straight copy. A worker is partly derived: its resources and
 * properties are parsed into maps first, and the memory, slot, state and version fields are then
 * read from those maps. Nothing is kept between calls, so each row depends only on its arguments.
 */
#include "FeedRecords.h"

#include "WireText.h"

#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include "VnCallback.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnPackage.h"
#include "VnStatusTally.h"
#include "VnSubjob.h"
#include "VnWork.h"

#include <QRegularExpression>

namespace vornfarm {

namespace {

// A time at exactly this Unix second counts as not set. Only timeOrUnset tests for it; plainTime
// passes it on as an ordinary date.
constexpr qint64 kFarmEpoch = 946702800;
const QString kUnset = QStringLiteral("--");

QDateTime plainTime(const VnTime& time)
{
    return QDateTime::fromSecsSinceEpoch(time.unixTime());
}

// The result holds either a QDateTime or the text "--", so whatever reads these fields must cope
// with both types.
QVariant timeOrUnset(const VnTime& time)
{
    const QDateTime value = plainTime(time);
    return value.toSecsSinceEpoch() == kFarmEpoch ? QVariant(kUnset) : QVariant(value);
}

QString reasonText(const VnString& reason)
{
    QString text = fromWire(reason);
    // Drops a single final period: "Disk full." becomes "Disk full", while "Wait..." keeps two.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QStringList listText(const VnString& value)
{
    QString text = fromWire(value);
    // Removes every space, also those inside an entry: "a, b c" gives "a" and "bc".
    text.remove(QLatin1Char(' '));
    // Splitting an empty string would give a list with one empty entry, hence the test.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

// Parses "a=1,b=2" into a map. A part without "=" gets an empty value, a part with an empty key is
// skipped, and for a repeated key the last value wins.
QMap<QString, QString> keyValues(const VnString& value)
{
    QMap<QString, QString> map;
    for (const QString& part : fromWire(value).split(QLatin1Char(','))) {
        const QStringList pair = part.split(QLatin1Char('='));
        if (!pair.first().isEmpty() && pair.first() != QLatin1String("host.vorn_class"))
            map.insert(pair.first(), pair.value(1));
    }
    return map;
}

type::VornStatusTally tally(const VnStatusTally& t)
{
    type::VornStatusTally r;
    r.assigned = t.assigned();
    r.active = t.active();
    r.done = t.done();
    r.complete = t.complete();
    r.failed = t.failed();
    r.killed = t.killed();
    r.blocked = t.blocked();
    r.waiting = t.waiting();
    r.suspended = t.suspended();
    r.pending = t.pending();
    r.running = t.running();
    r.warning = t.warning();
    r.badlogin = t.badlogin();
    r.unknown = t.unknown();
    // Summed here from the individual statuses; assigned, active and done are copied above but do
    // not enter the sum.
    r.total = r.complete + r.failed + r.killed + r.blocked + r.waiting + r.suspended + r.pending +
              r.running + r.warning + r.badlogin + r.unknown;
    return r;
}

type::VornSubJob instance(const VnSubjob& s)
{
    type::VornSubJob r;
    r.host = fromWire(s.host());
    r.allocations = fromWire(s.allocations());
    r.status = fromWire(s.status().name());
    // Both times stay plain dates here, so an instance never shows "--" the way a job's start or
    // completion can.
    r.timeStart = plainTime(s.timeStart());
    r.timeComplete = plainTime(s.timeComplete());
    r.id = s.id();
    r.done = s.isFinished();
    r.complete = s.isComplete();
    return r;
}

// Takes the direct children only; a child that has children of its own is listed by its name,
// value and type without descending into it.
void addPackages(const VnPackage& package, QVector<type::VornPackage>& packages)
{
    for (int i = 0; i < package.childCount(); ++i) {
        if (const VnPackage* child = package.child(i))
            packages.append(
                {{}, fromWire(child->name()), fromWire(child->value()), child->objectType()});
    }
}

} // namespace

type::VornItemData FeedRecords::job(const VnJob& job)
{
    auto j = std::make_shared<type::VornJob>();
    j->numericId = job.id();
    // The agenda does not travel: one frame's change would resend every frame of the job (tens
    // of megabytes for a long one, to every client, at every tick). The front end takes a job's
    // frames from the job's full record when it shows them; todo still counts them.
    for (const VnSubjob* subjob : job.subjobs())
        j->subJobs.append(subjob ? instance(*subjob) : type::VornSubJob());
    // A null callback still adds a default entry, as a null instance does above, so positions
    // match those in the wire record.
    for (const VnCallback* callback : job.callbacks()) {
        type::VornCallback c;
        if (callback) {
            c.ready = fromWire(callback->ready());
            c.triggers = fromWire(callback->triggers());
            c.code = fromWire(callback->code());
            c.languageString = fromWire(callback->languageName());
            c.id = callback->id();
            c.count = callback->count();
        }
        j->callbacks.append(c);
    }
    j->reservations = keyValues(job.reservations());
    addPackages(job.package(), j->packages);
    j->hosts = listText(job.hosts());
    j->groups = listText(job.groups());
    j->omitHosts = listText(job.omitHosts());
    j->omitGroups = listText(job.omitGroups());
    j->name = fromWire(job.name());
    j->user = fromWire(job.user());
    j->reason = reasonText(job.reason());
    j->range = fromWire(job.range());
    j->prototype = fromWire(job.prototype());
    j->cluster = fromWire(job.cluster());
    j->status = fromWire(job.status().name());
    j->client = fromWire(job.prodClient());
    j->show = fromWire(job.prodShow());
    j->sequence = fromWire(job.prodSeq());
    j->shot = fromWire(job.prodShot());
    j->department = fromWire(job.prodDept());
    j->custom1 = fromWire(job.prodCustom1());
    j->custom2 = fromWire(job.prodCustom2());
    j->custom3 = fromWire(job.prodCustom3());
    j->custom4 = fromWire(job.prodCustom4());
    j->custom5 = fromWire(job.prodCustom5());
    j->requirements = fromWire(job.requirements());
    j->restrictions = fromWire(job.restrictions());
    j->todoTally = tally(job.todoTally());
    j->cpusTally = tally(job.cpusTally());
    j->timeSubmit = plainTime(job.timeSubmit());
    j->lastUpdate = plainTime(job.lastUpdate());
    // These three can be unset and then read "--"; the submit and update times above are always
    // dates.
    j->timeStart = timeOrUnset(job.timeStart());
    j->timeComplete = timeOrUnset(job.timeComplete());
    j->eta = timeOrUnset(job.eta());
    j->pgrp = job.pgrp();
    j->priority = job.priority();
    j->cpus = job.cpus();
    j->maxCpus = job.maxCpus();
    j->todo = job.todo();

    return type::list::jobRow(j);
}

type::VornItemData FeedRecords::worker(const VnHost& host, const RunningInstances& running)
{
    auto w = std::make_shared<type::VornWorker>();
    w->name = fromWire(host.name());
    for (const VnSubjob* subjob : host.subjobs())
        w->subJobs.append(subjob ? instance(*subjob) : type::VornSubJob());
    w->resources = keyValues(host.resources());
    w->properties = keyValues(host.properties());
    w->jobTypes = listText(host.jobTypes());
    w->state = fromWire(host.state().name());
    // The value has the form "used/total": "2000/16000" gives 2000 used of 16000. With the key
    // missing, the split yields one empty part and both fields keep their defaults.
    const QStringList memory = w->resources.value(QStringLiteral("host.memory")).split('/');
    if (memory.size() >= 2) {
        w->memoryUsed = memory.at(0).toInt();
        w->memory = memory.at(1).toInt();
    }
    const QStringList slotParts = w->resources.value(QStringLiteral("host.processors")).split('/');
    const QStringList cores = w->resources.value(QStringLiteral("host.cores")).split('/');
    if (slotParts.size() >= 2) {
        w->processors = slotParts.at(1).toInt();
        // Only an active worker is refined; other states pass through unchanged. The total is
        // tested before the used count, so "0/0" is locked, "0/8" idle and "3/8" running.
        if (w->state == QLatin1String("active"))
            w->state = slotParts.at(1) == QLatin1String("0")   ? QStringLiteral("locked")
                       : slotParts.at(0) == QLatin1String("0") ? QStringLiteral("idle")
                                                               : QStringLiteral("running");
        // Used processors are shown against the core total when there is one: processors "3/8"
        // with cores "4/16" give "3/16", and without cores "3/8".
        w->slot = cores.size() >= 2 ? slotParts.at(0) + QLatin1Char('/') + cores.at(1)
                                    : slotParts.join(QLatin1Char('/'));
    } else if (w->resources.contains(QStringLiteral("host.cores"))) {
        // Without a processors pair the cores text is shown as it came, and the state is left as
        // reported.
        w->slot = cores.join(QLatin1Char('/'));
    }
    if (cores.size() >= 2)
        w->cores = cores.at(1).toInt();
    w->os = w->properties.value(QStringLiteral("host.os"));
    w->description = fromWire(host.description());
    w->cluster = fromWire(host.cluster());
    w->groups = fromWire(host.groups());
    w->restrictions = fromWire(host.restrictions());
    w->locks = fromWire(host.locks());
    w->reason = reasonText(host.reason());
    w->statistics = fromWire(host.stats());
    w->address = fromWire(host.address().toString());
    w->macAddress = fromWire(host.macAddress().value());
    w->flags = fromWire(host.flagsText());
    // Placeholders that stand when the version property is missing. The patch version keeps its
    // placeholder in every case.
    w->version = QStringLiteral("Unknown");
    w->patchVersion = QStringLiteral("Unknown");
    w->pointVersion = QStringLiteral("0");
    const auto version = w->properties.constFind(QStringLiteral("host.vorn_version"));
    if (version != w->properties.constEnd()) {
        w->version = *version;
        // Splits "7.5-2a" into major 7, minor 5 and point "2a". Text that does not match, such as
        // "7.5", still becomes the full version, but the point version stays "0" and major and
        // minor keep their defaults.
        static const QRegularExpression parts(QStringLiteral("^(\\d+)\\D(\\d+)-(\\d+.*)$"));
        const QRegularExpressionMatch match = parts.match(*version);
        if (match.hasMatch()) {
            w->majorVersion = match.captured(1).toInt();
            w->minorVersion = match.captured(2).toInt();
            w->pointVersion = match.captured(3);
        }
    }

    // Only the farm knows what runs where; the record's own field stays empty, as the
    // front end's conversion leaves it.
    const QString runningJobs = running.value(w->name).join(QLatin1Char(','));
    // The lookup needs the map's keys spelled exactly like the worker's name; a worker not in it
    // gets an empty text. The pointer refers to a local string and is valid only for the duration
    // of this call.
    return type::list::workerRow(w, &runningJobs);
}

} // namespace vornfarm
