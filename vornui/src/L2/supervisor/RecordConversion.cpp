/*
 * Converts the client library's jobs, hosts, subjobs, work items, callbacks and packages into the
 * front end's own records. toVornJob and toVornWorker handle whole objects and call the smaller
 * conversions for the nested lists. The helpers for times, reasons, lists and tallies are shared
 * with the direct decoding in JobRecordReply.cpp, so both paths treat a value alike. Texts go
 * through TextPool, either interned or just converted. HostNumberTable keeps a process-wide map
 * under a mutex, while a WorkConverter carries its last values from one item to the next.
 */
#include "supervisor/RecordConversion.h"

#include "supervisor/record/TextPool.h"
#include "util/StringConversion.h"
#include "util/TimeText.h"

#include "VnCallback.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnPackage.h"
#include "VnStatusTally.h"
#include "VnSubjob.h"
#include "VnWork.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstring>

namespace util {

namespace {

const QString kUnsetTimeText = QStringLiteral("--");

// An empty text allocates nothing; texts that many records repeat come from the pool.
QString text(const VnString& value)
{
    return type::TextPool::fromUtf8(value.constData(), value.length());
}

QString pooled(const VnString& value)
{
    return type::TextPool::internUtf8(value.constData(), value.length());
}

// Takes off one full stop at most: "Failed.." becomes "Failed.", and an empty reason stays empty.
QString withoutTrailingStop(QString reason)
{
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// Gives local time, Qt's default for this call. An unset time is not recognised here and becomes
// an ordinary date.
QDateTime dateTime(const VnTime& time)
{
    return QDateTime::fromSecsSinceEpoch(time.unixTime());
}

// Job start, completion and estimate: the text "--" when the farm never set them.
QVariant dateTimeOrUnset(const VnTime& time)
{
    // Seen before any local-time conversion, which costs more than the rest of a job.
    if (time.unixTime() == FARM_UNSET_TIME)
        return kUnsetTimeText;
    const QDateTime converted = dateTime(time);
    if (isUnsetFarmTime(converted))
        return kUnsetTimeText;
    return converted;
}

// Splits a used/total pair: "2/8" gives "2" and "8". A text without a slash gives a single part,
// so callers check the size before they read the second.
QStringList partsOf(const QString& value)
{
    return value.split(QLatin1Char('/'));
}

// The fields a work item carries as plain values, alike in every conversion of it.
void takePlainFields(const VnWork& work, type::VornWork& w)
{
    w.id = work.id();
    w.pid = work.pid();
    w.subId = work.subId();
    w.timeCumulative = work.timeCumulative();
    w.done = work.isFinished();
    w.complete = work.isComplete();
}

} // namespace

// Gives JobRecordReply.cpp the very conversion toVornJob uses, as do the two functions below; a
// change to the inner helper reaches both paths.
QDateTime farmDateTime(const VnTime& time)
{
    return dateTime(time);
}

QVariant farmDateTimeOrUnset(const VnTime& time)
{
    return dateTimeOrUnset(time);
}

QString farmReasonText(QString reason)
{
    return withoutTrailingStop(std::move(reason));
}

// Validity is tested first because the seconds of an invalid date are unspecified; such a date
// does not count as unset.
bool isUnsetFarmTime(const QDateTime& dateTime)
{
    return dateTime.isValid() && dateTime.toSecsSinceEpoch() == FARM_UNSET_TIME;
}

// Reads "a=1,b=2" into two entries. A part without "=" gets an empty value, "a=b=c" keeps only
// "b", and the last of several equal keys wins. Spaces are not trimmed.
QMap<QString, QString> parseKeyValueList(const QString& text)
{
    QMap<QString, QString> map;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList keyValue = part.split(QLatin1Char('='));
        const QString& key = keyValue.first();
        // An empty text still splits into one empty part, which is dropped here, so it gives an
        // empty map.
        if (key.isEmpty() || key == QLatin1String("host.vorn_class"))
            continue;
        map.insert(key, keyValue.value(1));
    }
    return map;
}

// Drops every space, also those inside a name, so "a, b" gives "a" and "b". Empty parts between
// separators are kept: "a,,b" gives three parts.
QStringList splitClientList(const QString& text, const QString& separator)
{
    QString bare = text;
    bare.remove(QLatin1Char(' '));
    QStringList parts = bare.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // Splitting an empty text yields one empty part; without this, a job with no hosts would seem
    // to have one with no name.
    if (parts.size() == 1 && parts.first().isEmpty())
        parts.clear();
    // Host and group names repeat across jobs.
    for (QString& part : parts)
        part = type::TextPool::intern(part);
    return parts;
}

// Divides "active" further by the used/total slot pair: "0/8" is idle and "2/8" is running. "0/0"
// is locked, because the total is tested before the used count. Any other state, or a pair with
// fewer than two parts, leaves the state as it was.
QString refineWorkerState(const QStringList& slotParts, const QString& state)
{
    if (state != QLatin1String("active") || slotParts.size() < 2)
        return state;
    if (slotParts.at(1) == QLatin1String("0"))
        return QStringLiteral("locked");
    if (slotParts.at(0) == QLatin1String("0"))
        return QStringLiteral("idle");
    return QStringLiteral("running");
}

// The first address given for a name stays its number for the life of the process, even if the
// host later reports another address. One lock spans the search and the insertion, so two threads
// cannot end up with different numbers for the same name.
int HostNumberTable::numberFor(const QString& name, int address)
{
    static QMutex mutex;
    static QHash<QString, int> numbers;
    QMutexLocker locker(&mutex);
    const auto found = numbers.constFind(name);
    if (found != numbers.constEnd())
        return found.value();
    numbers.insert(name, address);
    return address;
}

// The total is computed here, not read from the library: 3 complete, 1 failed and 2 running, with
// the other states at zero, give 6, whatever assigned, active and done say.
type::VornStatusTally toVornStatusTally(const VnStatusTally& tally)
{
    type::VornStatusTally t;
    t.assigned = tally.assigned();
    t.active = tally.active();
    t.done = tally.done();
    t.complete = tally.complete();
    t.failed = tally.failed();
    t.killed = tally.killed();
    t.blocked = tally.blocked();
    t.waiting = tally.waiting();
    t.suspended = tally.suspended();
    t.pending = tally.pending();
    t.running = tally.running();
    t.warning = tally.warning();
    t.badlogin = tally.badlogin();
    t.unknown = tally.unknown();
    // The three sums above count the same items again.
    t.total = t.complete + t.failed + t.killed + t.blocked + t.waiting + t.suspended + t.pending +
              t.running + t.warning + t.badlogin + t.unknown;
    return t;
}

// Start and completion go through dateTime, so unlike those of a job they stay dates even when the
// farm never set them.
type::VornSubJob toVornSubJob(const VnSubjob& subjob)
{
    type::VornSubJob s;
    s.host = pooled(subjob.host());
    s.allocations = text(subjob.allocations());
    s.data = text(subjob.data());
    s.result = text(subjob.result());
    s.status = pooled(subjob.status().name());
    s.address = text(subjob.address().toString());
    s.macAddress = text(subjob.macAddress().value());
    s.timeStart = dateTime(subjob.timeStart());
    s.timeComplete = dateTime(subjob.timeComplete());
    s.lastUpdate = dateTime(subjob.lastUpdate());
    s.id = subjob.id();
    s.pid = subjob.pid();
    s.seq = subjob.seq();
    s.count = subjob.count();
    s.timeCumulative = subjob.timeCumulative();
    s.jobSlots = subjob.processorCount();
    s.done = subjob.isFinished();
    s.complete = subjob.isComplete();
    return s;
}

// Converts one item on its own, with nothing carried over. WorkConverter::convert fills the same
// fields by another route, so a field added here belongs there too.
type::VornWork toVornWork(const VnWork& work)
{
    type::VornWork w;
    w.name = text(work.name());
    w.host = pooled(work.host());
    w.data = text(work.data());
    w.dependency = text(work.dependency());
    w.result = text(work.result());
    w.address = text(work.address().toString());
    w.macAddress = text(work.macAddress().value());
    w.status = pooled(work.status().name());
    w.workId = text(work.fullName());
    w.timeStart = dateTime(work.timeStart());
    w.timeComplete = dateTime(work.timeComplete());
    w.lastUpdate = dateTime(work.lastUpdate());
    takePlainFields(work, w);
    return w;
}

namespace {

// The last value converted, kept for the next item that has the same one.
template<class Key, class Value> struct LastConverted
{
    // Calls convert only when the key differs from the previous one. Just one value is remembered:
    // the keys 5, 5, 7, 5 convert three times. The next miss overwrites what the returned
    // reference points to, so callers copy it at once.
    template<class Convert> const Value& get(const Key& key, Convert convert)
    {
        // The flag is needed because the first real key may equal the default one, such as 0, and
        // would otherwise return a value that was never converted.
        if (!filled || !(key == last)) {
            value = convert();
            last = key;
            filled = true;
        }
        return value;
    }
    Key last{};
    Value value{};
    bool filled = false;
};

// A text's UTF-8 bytes as a key: compared, never kept beyond the item that holds them.
struct Bytes
{
    QByteArray kept;
    bool operator==(const VnString& other) const
    {
        // The lengths are compared first, so memcmp never reads past the end of the shorter text.
        return kept.size() == other.length() &&
               std::memcmp(kept.constData(), other.constData(), size_t(kept.size())) == 0;
    }
};

// Works like LastConverted, but with the raw bytes as the key: a repeated text is recognised
// before any UTF-8 conversion or pool lookup.
template<class Convert>
const QString& lastText(Bytes& key, QString& value, bool& filled, const VnString& bytes,
                        Convert convert)
{
    if (!filled || !(key == bytes)) {
        value = convert();
        // This constructor copies the bytes, so the key stays valid after the item that supplied
        // them is gone.
        key.kept = QByteArray(bytes.constData(), bytes.length());
        filled = true;
    }
    return value;
}

} // namespace

// Equal times convert to local time once (each conversion reads the zone), equal addresses and
// pooled texts are found once.
struct WorkConverter::Last
{
    struct Text
    {
        Bytes key;
        QString value;
        bool filled = false;
    };

    // The pool flag matters only on a miss; a hit returns the text made earlier.
    static const QString& textOf(Text& last, const VnString& bytes, bool pool)
    {
        return lastText(last.key, last.value, last.filled, bytes,
                        [&] { return pool ? pooled(bytes) : text(bytes); });
    }

    LastConverted<uint32_t, QString> address;
    Text host;
    Text mac;
    Text status;
    // Each time has a memory of its own. A single one for all three would be overwritten within
    // every item whose times differ, and would save nothing.
    LastConverted<int32_t, QDateTime> timeStart;
    LastConverted<int32_t, QDateTime> timeComplete;
    LastConverted<int32_t, QDateTime> lastUpdate;
};

WorkConverter::WorkConverter()
    : m_last(std::make_unique<Last>())
{
}

// Defined here, where Last is a complete type, because unique_ptr cannot delete one that is only
// declared.
WorkConverter::~WorkConverter() = default;

// Reuses values left by the previous item and stores its own in m_last, so one converter must not
// serve two threads at once.
type::VornWork WorkConverter::convert(const VnWork& work)
{
    Last& last = *m_last;
    type::VornWork w;
    w.name = text(work.name());
    w.host = Last::textOf(last.host, work.host(), true);
    w.data = text(work.data());
    w.dependency = text(work.dependency());
    w.result = text(work.result());
    const VnAddress address = work.address();
    w.address = last.address.get(address.value(), [&] { return text(address.toString()); });
    w.macAddress = Last::textOf(last.mac, work.macAddress().value(), false);
    w.status = Last::textOf(last.status, work.status().name(), true);
    // "pid:name", as the library's full name writes it.
    w.workId = QString::number(work.pid()) + QLatin1Char(':') + w.name;
    w.timeStart =
        last.timeStart.get(work.timeStart().value(), [&] { return dateTime(work.timeStart()); });
    w.timeComplete = last.timeComplete.get(work.timeComplete().value(),
                                           [&] { return dateTime(work.timeComplete()); });
    w.lastUpdate = last.lastUpdate.get(work.lastUpdate().value(),
                                       [&] { return dateTime(work.lastUpdate()); });
    takePlainFields(work, w);
    return w;
}

// Adds to what works already holds. A null entry becomes a default record, so the positions still
// match those in the agenda.
void appendVornWorks(const VnWorkList& agenda, QVector<type::VornWork>& works)
{
    works.reserve(works.size() + agenda.count());
    // One converter serves the whole list; made inside the loop, it would have nothing to reuse.
    WorkConverter converter;
    for (const VnWork* work : agenda)
        works.append(work ? converter.convert(*work) : type::VornWork());
}

// A null callback gives a default record, so the job's list keeps its length.
type::VornCallback toVornCallback(const VnCallback* callback)
{
    type::VornCallback c;
    if (!callback)
        return c;
    c.ready = text(callback->ready());
    c.triggers = text(callback->triggers());
    c.code = text(callback->code());
    c.languageString = pooled(callback->languageName());
    c.id = callback->id();
    c.count = callback->count();
    return c;
}

// Copies the children, not the package itself, and repeats this for each child until one has no
// children. A null child is left out without a gap, unlike a null subjob or callback.
void appendVornPackages(const VnPackage& package, QVector<type::VornPackage>& packages)
{
    for (int i = 0; i < package.childCount(); ++i) {
        const VnPackage* child = package.child(i);
        if (!child)
            continue;
        // Package names and values (plugin names, submit types) repeat across jobs.
        packages.append({{}, pooled(child->name()), pooled(child->value()), child->objectType()});
        // Must follow the append, since last() then names the record just added. The recursion
        // grows only that record's own vector, so the reference stays valid.
        appendVornPackages(*child, packages.last().packages);
    }
}

// Never returns null: a null job gives a default record. A field added here must also be read by
// JobReader in JobRecordReply.cpp, whose records have to equal these.
std::shared_ptr<type::VornJob> toVornJob(const VnJob* job)
{
    auto j = std::make_shared<type::VornJob>();
    if (!job)
        return j;
    j->name = text(job->name());
    j->user = pooled(job->user());
    j->range = pooled(job->range());
    j->prototype = pooled(job->prototype());
    j->cluster = pooled(job->cluster());
    j->requirements = pooled(job->requirements());
    j->restrictions = pooled(job->restrictions());
    j->reason = withoutTrailingStop(text(job->reason()));
    const QString comma = QStringLiteral(",");
    j->hosts = splitClientList(text(job->hosts()), comma);
    j->groups = splitClientList(text(job->groups()), comma);
    j->omitHosts = splitClientList(text(job->omitHosts()), comma);
    j->omitGroups = splitClientList(text(job->omitGroups()), comma);
    j->reservations = parseKeyValueList(text(job->reservations()));
    j->todoTally = toVornStatusTally(job->todoTally());
    j->cpusTally = toVornStatusTally(job->cpusTally());
    j->status = pooled(job->status().name());
    j->timeSubmit = dateTime(job->timeSubmit());
    j->lastUpdate = dateTime(job->lastUpdate());
    // These three hold either a date or the text "--", so code that reads them must check which
    // one the QVariant carries.
    j->timeStart = dateTimeOrUnset(job->timeStart());
    j->timeComplete = dateTimeOrUnset(job->timeComplete());
    j->eta = dateTimeOrUnset(job->eta());
    j->show = pooled(job->prodShow());
    j->sequence = pooled(job->prodSeq());
    j->shot = pooled(job->prodShot());
    j->department = pooled(job->prodDept());
    j->client = pooled(job->prodClient());
    j->custom1 = pooled(job->prodCustom1());
    j->custom2 = pooled(job->prodCustom2());
    j->custom3 = pooled(job->prodCustom3());
    j->custom4 = pooled(job->prodCustom4());
    j->custom5 = pooled(job->prodCustom5());
    j->numericId = job->id();
    j->pgrp = job->pgrp();
    j->priority = job->priority();
    j->cpus = job->cpus();
    j->maxCpus = job->maxCpus();
    j->todo = job->todo();
    appendVornWorks(job->agenda(), j->agenda);
    // A null subjob still takes its place as a default record.
    for (const VnSubjob* subjob : job->subjobs())
        j->subJobs.append(subjob ? toVornSubJob(*subjob) : type::VornSubJob());
    for (const VnCallback* callback : job->callbacks())
        j->callbacks.append(toVornCallback(callback));
    appendVornPackages(job->package(), j->packages);
    return j;
}

// Copies the plain fields and derives slots, memory, state and version from the host's key=value
// lists. The resources must be parsed before the memory, processor and core lookups, and the
// properties before those for the system and version.
std::shared_ptr<type::VornWorker> toVornWorker(const VnHost* host)
{
    auto w = std::make_shared<type::VornWorker>();
    // Set before the null test, so a null host, or one that reports no version, still has these
    // texts.
    w->version = QStringLiteral("Unknown");
    w->patchVersion = QStringLiteral("Unknown");
    w->pointVersion = QStringLiteral("0");
    if (!host)
        return w;
    w->name = text(host->name());
    // The name is the table's key and must be filled in first. An address value above INT_MAX
    // turns negative in the cast.
    w->numericId = HostNumberTable::numberFor(w->name, int(host->address().value()));
    w->resources = parseKeyValueList(text(host->resources()));
    const auto memory = w->resources.constFind(QStringLiteral("host.memory"));
    if (memory != w->resources.constEnd()) {
        const QStringList parts = partsOf(memory.value());
        // "512/2048" means 512 used of 2048. Without a slash both numbers keep their defaults, and
        // a part that is not a whole number gives 0.
        if (parts.size() >= 2) {
            w->memoryUsed = parts.at(0).toInt();
            w->memory = parts.at(1).toInt();
        }
    }
    // The state as reported; the processor slots below may refine it, so this has to come first.
    w->state = pooled(host->state().name());
    const auto processors = w->resources.constFind(QStringLiteral("host.processors"));
    if (processors != w->resources.constEnd()) {
        w->slot = processors.value();
        const QStringList parts = partsOf(w->slot);
        if (parts.size() >= 2) {
            w->processors = parts.at(1).toInt();
            w->state = refineWorkerState(parts, w->state);
        }
    }
    const auto cores = w->resources.constFind(QStringLiteral("host.cores"));
    if (cores != w->resources.constEnd()) {
        const QStringList coreParts = partsOf(cores.value());
        // With processors "2/16" and cores "4/8" the slot text becomes "2/8". Without a processor
        // entry the core text is taken whole, and the state is then not refined.
        if (w->slot.isEmpty()) {
            w->slot = cores.value();
        } else {
            const QStringList slotParts = partsOf(w->slot);
            // slots in use against the cores in total
            if (slotParts.size() >= 2 && coreParts.size() >= 2)
                w->slot = QStringLiteral("%1/%2").arg(slotParts.at(0), coreParts.at(1));
        }
        if (coreParts.size() >= 2)
            w->cores = coreParts.at(1).toInt();
    }
    w->properties = parseKeyValueList(text(host->properties()));
    const auto os = w->properties.constFind(QStringLiteral("host.os"));
    if (os != w->properties.constEnd())
        w->os = os.value();
    w->description = pooled(host->description());
    w->cluster = pooled(host->cluster());
    w->groups = pooled(host->groups());
    w->restrictions = pooled(host->restrictions());
    w->locks = pooled(host->locks());
    w->statistics = text(host->stats());
    w->jobTypes = splitClientList(text(host->jobTypes()), QStringLiteral(","));
    w->reason = withoutTrailingStop(text(host->reason()));
    w->address = text(host->address().toString());
    w->macAddress = text(host->macAddress().value());
    w->flags = text(host->flagsText());
    const auto version = w->properties.constFind(QStringLiteral("host.vorn_version"));
    if (version != w->properties.constEnd()) {
        w->version = version.value();
        // Takes "7.5-2a" apart into major 7, minor 5 and point "2a". The pattern must fit the
        // whole text; if it does not, the version text is still kept and the parts keep their
        // earlier values. Being static, it is built only once.
        static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)\\D(\\d+)-(\\d+.*)")),
            QRegularExpression::UseUnicodePropertiesOption |
                QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = pattern.match(w->version);
        if (match.hasMatch()) {
            w->majorVersion = match.captured(1).toInt();
            w->minorVersion = match.captured(2).toInt();
            w->pointVersion = match.captured(3);
        }
    }
    w->lastUpdate = dateTime(host->lastUpdate());
    for (const VnSubjob* subjob : host->subjobs())
        w->subJobs.append(subjob ? toVornSubJob(*subjob) : type::VornSubJob());
    return w;
}

} // namespace util
