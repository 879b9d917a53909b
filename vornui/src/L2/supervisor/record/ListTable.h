#pragma once

#include "supervisor/record/VornItemData.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace type {

class VornJob;
class VornWorker;

// The job and worker lists' one column table: every place that builds a row, reads a cell by
// its column or names a list's columns goes through here. A new column is one enumerator
// below and one row (title and cell) in the table in ListTable.cpp.
namespace list {

// Which record body a row or a feed entry carries.
enum Kind : int { JobKind = 0, WorkerKind = 2 };

enum JobColumn : int {
    JobId,
    JobProgress,
    JobStatus,
    JobName,
    JobPriority,
    JobUser,
    JobEta,
    JobSubmitted,
    JobStarted,
    JobAverage,
    JobComplete,
    JobSlots,
    JobColumnCount
};

enum WorkerColumn : int {
    WorkerName,
    WorkerState,
    WorkerSlots,
    WorkerMemory,
    WorkerOs,
    WorkerCluster,
    WorkerGroups,
    WorkerVersion,
    WorkerRunningJobs,
    WorkerAddress,
    WorkerMacAddress,
    WorkerColumnCount
};

// The columns the list docks treat specially.
constexpr int kJobStatusColumn = JobStatus;
constexpr int kWorkerStatusColumn = WorkerState;
// The column the "my jobs" filter compares with the account name.
constexpr int kJobUserColumn = JobUser;
constexpr int kJobEtaColumn = JobEta;
constexpr int kJobAverageColumn = JobAverage;

// Dock kinds, model names and the main docks' titles.
inline const QString kJobKindName = QStringLiteral("job");
inline const QString kWorkerKindName = QStringLiteral("worker");
inline const QString kJobModelName = QStringLiteral("JobModel");
inline const QString kWorkerModelName = QStringLiteral("WorkerModel");
inline const QString kJobDockName = QStringLiteral("Jobs");
inline const QString kWorkerDockName = QStringLiteral("Workers");

// A time or duration cell without a value.
inline const QString kUnsetText = QStringLiteral("--");

const QStringList& jobTitles();
const QStringList& workerTitles();
inline int statusColumn(Kind kind)
{
    return kind == JobKind ? kJobStatusColumn : kWorkerStatusColumn;
}
// The columns the search field matches: a job's from its id to its user, all of a worker's.
QList<int> searchColumns(Kind kind);

// "100%" when the job has nothing to do (its tally's total or its to-do count is 0),
// otherwise the whole percent of complete items among the to-do count.
QString progressText(const VornJob& job);
// The job's ETA as the lists and panes keep it: the seconds its unfinished items take at its
// running count and average item time, or "--" when that cannot be told. It reads as
// model::etaText has it.
QVariant etaOf(const VornJob& job);
QString jobSlotsText(const VornJob& job);
QString workerMemoryText(const VornWorker& worker);

QVariant jobCell(const VornJob& job, int column);
// The running-jobs cell is the record's own unless the caller knows better (the farm).
QVariant workerCell(const VornWorker& worker, int column, const QString* runningJobs = nullptr);

// Whether a job record carries what only a job's full record holds (work items, callbacks):
// the selected job's, loaded for its detail panes.
bool hasDetails(const VornJob& job);
// Everything the lists show, sort, group and filter by, copied from one record into another:
// into keeps its own work items, instances, callbacks and packages. Repeated texts are pooled.
void adoptListFields(VornJob& into, const VornJob& from);

// The row of a record (an empty row for a null record).
VornItemData jobRow(const std::shared_ptr<VornJob>& job);
VornItemData workerRow(const std::shared_ptr<VornWorker>& worker,
                       const QString* runningJobs = nullptr);

} // namespace list

} // namespace type
