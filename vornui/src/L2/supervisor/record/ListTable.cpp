/*
 * Turns job and worker records into what the lists show. Two constant tables, one for jobs and one
 * for workers, pair each column number with a title and a function that reads the cell from a
 * record; titles, single cells and whole rows are all taken from them. Single cells are looked up
 * by position, so a table's order must match its column numbers. The remaining functions format
 * derived texts, estimate the remaining time and merge a job's list fields into a record that is
 * already held.
 */
#include "supervisor/record/ListTable.h"

#include "supervisor/record/TextPool.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <array>
#include <iterator>

namespace type::list {

namespace {

// A cell is a plain function pointer, so its lambda can't capture anything: whatever it shows must
// come from the record alone.
template<typename Record> struct ColumnSpec
{
    // Repeats the row's position in the table, which lets inColumnOrder() check it.
    int column;
    const char* title;
    QVariant (*cell)(const Record&);
};

using JobSpec = ColumnSpec<VornJob>;
using WorkerSpec = ColumnSpec<VornWorker>;

// One row per column, in column order.
constexpr std::array<JobSpec, JobColumnCount> kJobTable{{
    {JobId, "ID",
     [](const VornJob& j) {
         return QVariant(j.numericId);
     }},
    {JobProgress, "Progress",
     [](const VornJob& j) {
         return QVariant(progressText(j));
     }},
    {JobStatus, "Status",
     [](const VornJob& j) {
         return QVariant(j.status);
     }},
    {JobName, "Name",
     [](const VornJob& j) {
         return QVariant(j.name);
     }},
    {JobPriority, "Priority",
     [](const VornJob& j) {
         return QVariant(j.priority);
     }},
    {JobUser, "User",
     [](const VornJob& j) {
         return QVariant(j.user);
     }},
    {JobEta, "ETA",
     [](const VornJob& j) {
         // Returned unwrapped because the field is a QVariant already. A lambda converts to the
         // cell pointer only if it returns exactly QVariant, hence the explicit wrapping in other
         // rows.
         return j.eta;
     }},
    {JobSubmitted, "Submitted",
     [](const VornJob& j) {
         return QVariant(j.timeSubmit);
     }},
    {JobStarted, "Started",
     [](const VornJob& j) {
         return j.timeStart;
     }},
    // Filled in by the dock once the job's average is known.
    {JobAverage, "Average",
     [](const VornJob&) {
         return QVariant(kUnsetText);
     }},
    {JobComplete, "Complete",
     [](const VornJob& j) {
         return j.timeComplete;
     }},
    {JobSlots, "Slots",
     [](const VornJob& j) {
         return QVariant(jobSlotsText(j));
     }},
}};

constexpr std::array<WorkerSpec, WorkerColumnCount> kWorkerTable{{
    {WorkerName, "Name",
     [](const VornWorker& w) {
         return QVariant(w.name);
     }},
    {WorkerState, "State",
     [](const VornWorker& w) {
         return QVariant(w.state);
     }},
    {WorkerSlots, "Slots",
     [](const VornWorker& w) {
         return QVariant(w.slot);
     }},
    {WorkerMemory, "Memory",
     [](const VornWorker& w) {
         return QVariant(workerMemoryText(w));
     }},
    {WorkerOs, "OS",
     [](const VornWorker& w) {
         return QVariant(w.os);
     }},
    {WorkerCluster, "Cluster",
     [](const VornWorker& w) {
         return QVariant(w.cluster);
     }},
    {WorkerGroups, "Groups",
     [](const VornWorker& w) {
         return QVariant(w.groups);
     }},
    {WorkerVersion, "Version",
     [](const VornWorker& w) {
         return QVariant(w.version);
     }},
    {WorkerRunningJobs, "Running Jobs",
     [](const VornWorker& w) {
         return QVariant(w.runningJobs);
     }},
    {WorkerAddress, "Address",
     [](const VornWorker& w) {
         return QVariant(w.address);
     }},
    {WorkerMacAddress, "MAC Address",
     [](const VornWorker& w) {
         return QVariant(w.macAddress);
     }},
}};

// jobCell() and workerCell() use the column number as an index; a row out of place would show
// another column's value under a title.
template<typename Table> constexpr bool inColumnOrder(const Table& table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].column != int(i))
            return false;
    }
    return true;
}

template<typename Table> QStringList titlesOf(const Table& table)
{
    QStringList titles;
    titles.reserve(int(table.size()));
    for (const auto& spec : table)
        titles.append(QString::fromLatin1(spec.title));
    return titles;
}

} // namespace

const QStringList& jobTitles()
{
    // Checked only in builds with assertions on, when the titles are asked for.
    Q_ASSERT(inColumnOrder(kJobTable));
    static const QStringList titles = titlesOf(kJobTable);
    return titles;
}

const QStringList& workerTitles()
{
    Q_ASSERT(inColumnOrder(kWorkerTable));
    static const QStringList titles = titlesOf(kWorkerTable);
    return titles;
}

QList<int> searchColumns(Kind kind)
{
    // The last column searched, inclusive. Jobs stop at the user, columns 0 to 5, which leaves out
    // times and slots; workers are searched in all columns.
    const int last = kind == JobKind ? int(JobUser) : int(WorkerColumnCount) - 1;
    QList<int> columns;
    for (int column = 0; column <= last; ++column)
        columns.append(column);
    return columns;
}

QString progressText(const VornJob& job)
{
    // Rows share one text per percent rather than a text each.
    static const QVector<QString> percents = [] {
        QVector<QString> texts;
        // Index and percent are the same number, 0 to 100.
        for (int percent = 0; percent <= 100; ++percent)
            texts.append(QString::number(percent) + QLatin1Char('%'));
        return texts;
    }();
    // Nothing to do counts as finished; this also keeps the division below from a zero divisor.
    if (job.todoTally.total <= 0 || job.todo <= 0)
        return percents.at(100);
    // The cast cuts the fraction off: 199 of 200 gives 99.5 and shows 99%, so rounding never shows
    // 100% early.
    const qint64 percent = qint64(double(job.todoTally.complete) / double(job.todo) * 100.0);
    if (percent >= 0 && percent <= 100)
        return percents.at(int(percent));
    // Counts that disagree can leave the range, such as 3 complete of 2 to do, 150%; such a text
    // is built on its own.
    return QString::number(percent) + QLatin1Char('%');
}

// Shares the remaining items among the running ones, each taking the average time: total 10, done
// 4, running 2 and average 30 give 6 / 2 * 30 = 90. With none running, or a result not above zero,
// the unset text is returned instead of a number.
QVariant etaOf(const VornJob& job)
{
    const VornStatusTally& tally = job.todoTally;
    const double remaining = double(tally.total) - double(tally.done);
    const double seconds = tally.running == 0 ? 0.0 : remaining / tally.running * job.averageTime;
    return seconds > 0 ? QVariant(seconds) : QVariant(kUnsetText);
}

QString jobSlotsText(const VornJob& job)
{
    return TextPool::intern(QString::number(job.todoTally.running) + QLatin1Char('/') +
                            QString::number(job.cpus));
}

bool hasDetails(const VornJob& job)
{
    // Packages come with the list's own fields (the job's data), so they tell nothing.
    return !job.agenda.isEmpty() || !job.callbacks.isEmpty();
}

// Takes over the fields of from, except that into keeps its own agenda, sub-jobs, callbacks and
// packages. Texts that changed are pooled again.
void adoptListFields(VornJob& into, const VornJob& from)
{
    // With one object on both sides, the moves below would empty the source before it is copied.
    if (&into == &from)
        return;
    // A text field not named here is still copied by the assignment, but not pooled.
    static constexpr QString VornJob::*kPooled[] = {
        &VornJob::user,    &VornJob::status,       &VornJob::cluster,      &VornJob::prototype,
        &VornJob::range,   &VornJob::requirements, &VornJob::restrictions, &VornJob::client,
        &VornJob::show,    &VornJob::sequence,     &VornJob::shot,         &VornJob::department,
        &VornJob::custom1, &VornJob::custom2,      &VornJob::custom3,      &VornJob::custom4,
        &VornJob::custom5};
    static constexpr QStringList VornJob::*kPooledLists[] = {
        &VornJob::hosts, &VornJob::groups, &VornJob::omitHosts, &VornJob::omitGroups};
    // The texts held before: an unchanged one stays as it is, already pooled.
    QString held[std::size(kPooled)];
    for (size_t i = 0; i < std::size(kPooled); ++i)
        held[i] = std::move(into.*kPooled[i]);
    QStringList heldLists[std::size(kPooledLists)];
    for (size_t i = 0; i < std::size(kPooledLists); ++i)
        heldLists[i] = std::move(into.*kPooledLists[i]);
    // Set aside before the assignment, which would overwrite them; what from holds in these four
    // is not taken over.
    QVector<VornWork> agenda = std::move(into.agenda);
    QVector<VornSubJob> subJobs = std::move(into.subJobs);
    QVector<VornCallback> callbacks = std::move(into.callbacks);
    QVector<VornPackage> packages = std::move(into.packages);
    into = from; // texts and lists are shared, not copied
    into.agenda = std::move(agenda);
    into.subJobs = std::move(subJobs);
    into.callbacks = std::move(callbacks);
    into.packages = std::move(packages);
    for (size_t i = 0; i < std::size(kPooled); ++i) {
        QString& text = into.*kPooled[i];
        // Equal texts may still be separate copies, so the held one goes back in place of the one
        // from the new record.
        text = text == held[i] ? std::move(held[i]) : TextPool::intern(text);
    }
    for (size_t i = 0; i < std::size(kPooledLists); ++i) {
        QStringList& names = into.*kPooledLists[i];
        // Lists are compared whole: one changed name sends every name through the pool.
        if (names == heldLists[i]) {
            names = std::move(heldLists[i]);
            continue;
        }
        // Writing to the names detaches the list from the one shared with from, which stays
        // unchanged.
        for (QString& name : names)
            name = TextPool::intern(name);
    }
}

QString workerMemoryText(const VornWorker& worker)
{
    return QString::number(worker.memoryUsed) + QLatin1Char('/') + QString::number(worker.memory);
}

QVariant jobCell(const VornJob& job, int column)
{
    if (column < 0 || column >= JobColumnCount)
        return QVariant();
    return kJobTable[size_t(column)].cell(job);
}

// A given runningJobs replaces the record's own value in that one column; null leaves the record's
// value.
QVariant workerCell(const VornWorker& worker, int column, const QString* runningJobs)
{
    if (column < 0 || column >= WorkerColumnCount)
        return QVariant();
    if (column == WorkerRunningJobs && runningJobs)
        return *runningJobs;
    return kWorkerTable[size_t(column)].cell(worker);
}

// The cells are read now, so later changes to the job need a new row. A null job gives a row with
// only its kind set.
VornItemData jobRow(const std::shared_ptr<VornJob>& job)
{
    VornItemData row;
    row.kind = JobKind;
    if (!job)
        return row;
    row.values.reserve(int(kJobTable.size()));
    for (const JobSpec& spec : kJobTable)
        row.values.insert(spec.column, spec.cell(*job));
    row.element = job;
    return row;
}

VornItemData workerRow(const std::shared_ptr<VornWorker>& worker, const QString* runningJobs)
{
    VornItemData row;
    row.kind = WorkerKind;
    if (!worker)
        return row;
    row.values.reserve(int(kWorkerTable.size()));
    // Goes through workerCell() rather than spec.cell, so that runningJobs takes effect here too.
    for (const WorkerSpec& spec : kWorkerTable)
        row.values.insert(spec.column, workerCell(*worker, spec.column, runningJobs));
    row.element = worker;
    return row;
}

} // namespace type::list
