#pragma once

#include "History.h"
#include "JobState.h"
#include "Users.h"
#include "Worker.h"

#include "VnJob.h"

#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QVector>

#include <atomic>
#include <map>
#include <set>

namespace vornfarm {

// The farm's state. Readers and writers hold lock() for as long as they look at it; request
// handlers run on several threads at once.
class Model
{
public:
    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    QReadWriteLock& lock() const { return m_lock; }

    Users& users() { return m_users; }
    const Users& users() const { return m_users; }

    // Jobs by id.
    std::map<int32_t, VnJob>& jobs() { return m_jobs; }
    const std::map<int32_t, VnJob>& jobs() const { return m_jobs; }
    // Stores the job under the next id and returns the id.
    int32_t addJob(const VnJob& job);
    // Same, moving the job's agenda instead of copying it: a submission's job is left without
    // one, and a million frames are not built twice.
    int32_t takeJob(VnJob& job);
    // Deletes the job and what the farm keeps beside it; the feed sends its removal.
    void removeJob(int32_t id);
    // The job with this id, or null.
    VnJob* job(int32_t id);
    const VnJob* job(int32_t id) const;
    // Ids stay below this, so that the 32-bit ids of the wire never run over.
    static constexpr int32_t kHighestJobId = 0x7FFFFFFF - 1000000;
    int32_t nextJobId() const { return m_nextJobId; }
    void setNextJobId(int32_t id) { m_nextJobId = id; }

    History& history() { return m_history; }
    const History& history() const { return m_history; }

    // Jobs shoved to the front of the dispatch order, until their next dispatch.
    QSet<int32_t>& shovedJobs() { return m_shovedJobs; }
    const QSet<int32_t>& shovedJobs() const { return m_shovedJobs; }

    // What the simulation keeps beside each job's record; created on first use.
    JobState& jobState(int32_t id) { return m_jobStates[id]; }
    std::map<int32_t, JobState>& jobStates() { return m_jobStates; }

    QVector<Worker>& workers() { return m_workers; }
    const QVector<Worker>& workers() const { return m_workers; }
    Worker* worker(const QString& name);
    const Worker* worker(const QString& name) const;
    const Worker* localWorker() const;

    // Test passwords are kept only in the encrypted form the client sends.
    void setPassword(const QString& user, const QString& domain, const QString& secret);
    bool passwordMatches(const QString& user, const QString& domain,
                         const QByteArray& encrypted) const;

    // What changed since the feed last looked. Every change marks its record here, so the
    // feed sends exactly those and never looks at the rest of the farm.
    struct Changes
    {
        std::set<int32_t> jobs;
        std::set<int32_t> removedJobs;
        QSet<QString> workers;
        bool allWorkers = false;
        bool isEmpty() const
        {
            return jobs.empty() && removedJobs.empty() && workers.isEmpty() && !allWorkers;
        }
    };
    // A job changed: the feed sends it and the tick looks at it again.
    void markJob(int32_t id);
    // A job changed in a way the simulation does not care about (the feed sends it).
    void markJobSent(int32_t id);
    void markWorker(const QString& name);
    void markAllWorkers();
    // Takes the marks; thread-safe, and cheap to ask while nothing changed.
    Changes takeChanges();
    bool hasChanges() const { return m_hasChanges.load(std::memory_order_acquire); }

    // The jobs the tick walks: every job that is unfinished, has an active instance or a
    // frame waiting for its retry. A changed job joins until the tick finds it settled.
    const std::set<int32_t>& liveJobs() const { return m_liveJobs; }
    void settleJob(int32_t id) { m_liveJobs.erase(id); }
    // Looks at every job once (after a seed or a reload).
    void rescanLiveJobs();
    // Changes whenever a job is added or removed (the churn keeps its list of ids by it).
    quint64 jobSetGeneration() const { return m_jobSetGeneration; }

    qint64 ticks() const { return m_ticks; }
    void addTicks(int count) { m_ticks += count; }

    // The farm clock in farm seconds. It moves on by at least one second per tick and never
    // lags the real clock, so stamps never go back and polls by last update miss nothing.
    int32_t now() const;
    void advanceClock();
    // A saved clock: stamps go on from there even when the real clock is behind it.
    void restoreClock(int32_t clock) { m_clock = qMax(m_clock, clock); }

private:
    static QString passwordKey(const QString& user, const QString& domain);

    mutable QReadWriteLock m_lock;
    Users m_users;
    std::map<int32_t, VnJob> m_jobs;
    int32_t m_nextJobId = 1;
    History m_history;
    QSet<int32_t> m_shovedJobs;
    QVector<Worker> m_workers;
    QHash<QString, QByteArray> m_encryptedPasswords;
    std::map<int32_t, JobState> m_jobStates;
    std::set<int32_t> m_liveJobs;
    quint64 m_jobSetGeneration = 0;
    QMutex m_changesMutex;
    Changes m_changes;
    std::atomic<bool> m_hasChanges{false};
    qint64 m_ticks = 0;
    int32_t m_clock = 0;
};

} // namespace vornfarm
