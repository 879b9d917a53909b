#pragma once

#include <QString>
#include <QStringList>

namespace plugin::integration {

// The folder of a job's logs under the job-log root: root/job/<id rounded down to 1000>/<id>.
QString jobLogDirectory(const QString& root, int jobId);
// The job-log root of the client configuration, read once per run.
QString jobLogRoot();

// The partial-lock text of a worker with `cores` slots of which `locked` are locked; the count
// is clamped to the worker's own slots.
QString partialLockText(int cores, int locked);

// Host order requests; each reports (in a warning box) hosts the farm did not report as done.
bool rebootHosts(const QStringList& names);
bool shutDownHosts(const QStringList& names);
bool banHosts(const QStringList& names);

// The Prioritize action on these job ids (asks for the value).
void prioritizeJobs(const QStringList& ids);
// Archives a job's log directory as <desktop>/<id>_logs.zip; false when Python failed.
bool zipJobLogDirectory(const QString& logDirectory, const QString& desktop, int jobId);

} // namespace plugin::integration
