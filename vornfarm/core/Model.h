#pragma once

#include "JobState.h"
#include "Users.h"
#include "Worker.h"

#include "VnHistory.h"
#include "VnJob.h"

#include <QHash>
#include <QReadWriteLock>
#include <QVector>

#include <map>

namespace vornfarm {

// The farm's state. Readers and writers hold lock() for as long as they look at it; request
// handlers run on several threads at once.
class Model
{
public:
    QReadWriteLock& lock() const { return m_lock; }

    Users& users() { return m_users; }
    const Users& users() const { return m_users; }

    // Jobs by id.
    std::map<int32_t, VnJob>& jobs() { return m_jobs; }
    const std::map<int32_t, VnJob>& jobs() const { return m_jobs; }
    // Stores the job under the next id and returns the id.
    int32_t addJob(const VnJob& job);
    VnJob* job(int32_t id);
    const VnJob* job(int32_t id) const;
    int32_t nextJobId() const { return m_nextJobId; }
    void setNextJobId(int32_t id) { m_nextJobId = id; }

    // What the simulation keeps beside each job's record; created on first use.
    JobState& jobState(int32_t id) { return m_jobStates[id]; }
    std::map<int32_t, JobState>& jobStates() { return m_jobStates; }

    // A job's history in stamp order. Entries are stamped with the farm clock.
    const QVector<VnHistory>& history(int32_t jobId) const;
    const std::map<int32_t, QVector<VnHistory>>& histories() const { return m_history; }
    // Job level: subId -1 and no work; instance level: no work; frame level: both.
    void addHistory(int32_t jobId, int32_t subId, const QString& work, const QString& comment,
                    int32_t stamp);
    void addHistory(const VnHistory& entry);
    void clearHistory() { m_history.clear(); }

    QVector<Worker>& workers() { return m_workers; }
    const QVector<Worker>& workers() const { return m_workers; }
    Worker* worker(const QString& name);
    const Worker* worker(const QString& name) const;
    const Worker* localWorker() const;

    // Test passwords are kept only in the encrypted form the client sends.
    void setPassword(const QString& user, const QString& domain, const QString& secret);
    bool passwordMatches(const QString& user, const QString& domain,
                         const QByteArray& encrypted) const;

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
    QVector<Worker> m_workers;
    QHash<QString, QByteArray> m_encryptedPasswords;
    std::map<int32_t, JobState> m_jobStates;
    std::map<int32_t, QVector<VnHistory>> m_history;
    qint64 m_ticks = 0;
    int32_t m_clock = 0;
};

} // namespace vornfarm
