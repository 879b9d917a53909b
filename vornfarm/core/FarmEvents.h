#pragma once

#include "FrameImages.h"

#include "VnJob.h"
#include "VnStatusTally.h"

#include <QString>
#include <QVector>
#include <cstdint>

class VnJob;
class VnSubjob;
class VnWork;

namespace vornfarm {

class LogFolder;
class Model;
class Worker;

// What happens to a job on the farm, each event written once: into the records, the job's
// log folder, its history and the service logs, with the images of finished frames queued.
// The scheduler drives it tick by tick and the seeding replays the past through it, so both
// leave the same traces. Callers hold the model's write lock.
class FarmEvents
{
public:
    enum class Outcome { Complete, Warning, Failed };

    FarmEvents(Model& model, const LogFolder& logs, const FrameImages& images,
               const QString& stateDir, double meanFrameSeconds);

    // Quiet events change the records and the job-level history only: no log lines, frame
    // or instance history, or images (jobs seeded in bulk).
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool isQuiet() const { return m_quiet; }

    // A new instance of the job on the worker; returns its id (instances count up from 0).
    int32_t startInstance(VnJob& job, const Worker& worker, int32_t stamp);
    // The instance takes the agenda item at index.
    void startWork(VnJob& job, int32_t subId, int index, int32_t stamp);
    // The item ends. A failure within the retry budget sends it back to pending, at once or
    // after the job's retry delay.
    void finishWork(VnJob& job, int32_t subId, int index, Outcome outcome, int32_t stamp);
    // A job without an agenda: the instance's one piece of work ends.
    void finishPlainWork(VnJob& job, int32_t subId, Outcome outcome, int32_t stamp);
    // The instance exits with a finished status (complete, failed or killed).
    void endInstance(VnJob& job, int32_t subId, int status, int32_t stamp);
    // Sets the job's status on purpose (kill, block, ...), with its history entry.
    void setJobStatus(VnJob& job, int status, int32_t stamp);
    // The derived fields: status (unless killed, blocked or suspended), both tallies, start,
    // completion and eta; last_update when touched or when any of them changed. Returns
    // whether anything changed.
    bool recount(VnJob& job, int32_t stamp, bool touched);

    // Images of the frames finished since the last call.
    QVector<FrameImages::Request> takeImages();

    // The instance or agenda item, or null.
    static VnSubjob* instance(VnJob& job, int32_t subId);
    // How many agenda items are in each status.
    static VnStatusTally tallyOf(const VnWorkList& agenda);
    // Retries a failed frame gets: the job's retry_work, 3 when unset.
    static int retryBudget(const VnJob& job);
    // "host.processors=N" of the reservations; 1 without one.
    static int processorsNeeded(const VnJob& job);
    // Instances a job runs at once: cpus, capped by max_cpus when that is set.
    static int instanceLimit(const VnJob& job);
    // The process id an instance's log lines show.
    static int logPid(int32_t jobId, int32_t subId);
    // Pending, running or about to be retried.
    static bool isUnfinished(const VnJob& job, int index);
    static bool isActiveInstance(int status);

private:
    void outLine(const VnJob& job, int32_t subId, int32_t stamp, const QString& text,
                 bool alsoStderr = false);
    void errLine(const VnJob& job, int32_t subId, int32_t stamp, const QString& text);
    QString workerOf(const VnJob& job, int32_t subId) const;
    void history(const VnJob& job, int32_t subId, const QString& work, const QString& comment,
                 int32_t stamp);

    Model& m_model;
    const LogFolder& m_logs;
    const FrameImages& m_images;
    QString m_stateDir;
    double m_meanFrameSeconds;
    bool m_quiet = false;
    QVector<FrameImages::Request> m_pendingImages;
};

} // namespace vornfarm
