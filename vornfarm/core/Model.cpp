/*
 * Holds the farm's jobs, workers, passwords and clock, and gathers what has changed until someone
 * collects it. The mark methods and removeJob() record changes under a mutex of their own and
 * raise an atomic flag; takeChanges() hands over the whole batch and lowers it. A separate set of
 * live jobs is kept beside this: markJob() adds to it, removeJob() takes away from it, and
 * rescanLiveJobs() rebuilds it from the records.
 */
#include "Model.h"

#include "JobColumns.h"
#include "RecordFields.h"

#include "FarmEvents.h"

#include "VnEncryption.h"
#include "VnSubjob.h"

#include <QMutexLocker>

namespace vornfarm {

int32_t Model::addJob(const VnJob& job)
{
    const int32_t id = m_nextJobId++;
    VnJob& stored = m_jobs[id];
    stored = job;
    // Has to follow the copy, which brings along whatever id the caller's record carried.
    RecordFields::assign(stored, JobColumns::kId, id);
    ++m_jobSetGeneration;
    markJob(id);
    return id;
}

int32_t Model::takeJob(VnJob& job)
{
    VnWorkList agenda;
    // The agenda is set aside so that addJob() copies the record without it, then moved into the
    // stored job. The caller's job is left without its agenda.
    job.agenda().moveTo(agenda);
    const int32_t id = addJob(job);
    agenda.moveTo(m_jobs[id].agenda());
    return id;
}

void Model::removeJob(int32_t id)
{
    // An unknown id changes nothing and reports no removal.
    if (m_jobs.erase(id) == 0)
        return;
    m_jobStates.erase(id);
    m_shovedJobs.remove(id);
    m_liveJobs.erase(id);
    ++m_jobSetGeneration;
    QMutexLocker locker(&m_changesMutex);
    // A job changed and then removed within one batch is reported only as removed.
    m_changes.jobs.erase(id);
    m_changes.removedJobs.insert(id);
    m_hasChanges.store(true, std::memory_order_release);
}

void Model::markJob(int32_t id)
{
    m_liveJobs.insert(id);
    // The two calls differ in one point: markJobSent() alone reports the change without making the
    // job live.
    markJobSent(id);
}

void Model::markJobSent(int32_t id)
{
    QMutexLocker locker(&m_changesMutex);
    m_changes.jobs.insert(id);
    m_hasChanges.store(true, std::memory_order_release);
}

void Model::markWorker(const QString& name)
{
    QMutexLocker locker(&m_changesMutex);
    m_changes.workers.insert(name);
    m_hasChanges.store(true, std::memory_order_release);
}

void Model::markAllWorkers()
{
    QMutexLocker locker(&m_changesMutex);
    m_changes.allWorkers = true;
    m_hasChanges.store(true, std::memory_order_release);
}

Model::Changes Model::takeChanges()
{
    QMutexLocker locker(&m_changesMutex);
    Changes taken;
    std::swap(taken, m_changes);
    // Lowered under the same lock as the swap, so a mark made right afterwards raises the flag
    // again and is not lost.
    m_hasChanges.store(false, std::memory_order_release);
    return taken;
}

void Model::rescanLiveJobs()
{
    m_liveJobs.clear();
    for (const auto& entry : m_jobs) {
        const VnJob& job = entry.second;
        // A finished job still counts as live while one of its instances is active or a failed
        // frame waits for its retry.
        bool live = !job.status().isFinished();
        for (const VnSubjob* instance : job.subjobs())
            live = live || FarmEvents::isActiveInstance(instance->status().value());
        const auto state = m_jobStates.find(entry.first);
        live = live || (state != m_jobStates.end() && !state->second.retryAt.empty());
        if (live)
            m_liveJobs.insert(entry.first);
    }
}

VnJob* Model::job(int32_t id)
{
    const auto found = m_jobs.find(id);
    return found == m_jobs.end() ? nullptr : &found->second;
}

const VnJob* Model::job(int32_t id) const
{
    return const_cast<Model*>(this)->job(id);
}

Model::Model()
{
    // History entries carry the farm clock like every other stamp.
    m_history.setClock([this] { return now(); });
}

int32_t Model::now() const
{
    VnTime real;
    real.setNow();
    // The farm clock may run ahead of real time, but the time given out is not behind it.
    return qMax(m_clock, real.value());
}

void Model::advanceClock()
{
    VnTime real;
    real.setNow();
    // Moves on by at least one second per call, even if the system time stands still. With real
    // time 1000, a clock of 0 becomes 1001 and then 1002; once real time is 1500, it jumps to
    // 1500.
    m_clock = qMax((m_clock == 0 ? real.value() : m_clock) + 1, real.value());
}

Worker* Model::worker(const QString& name)
{
    for (Worker& candidate : m_workers) {
        if (candidate.name() == name)
            return &candidate;
    }
    return nullptr;
}

const Worker* Model::worker(const QString& name) const
{
    return const_cast<Model*>(this)->worker(name);
}

const Worker* Model::localWorker() const
{
    for (const Worker& candidate : m_workers) {
        if (candidate.isLocal())
            return &candidate;
    }
    return nullptr;
}

QString Model::passwordKey(const QString& user, const QString& domain)
{
    // The line feed keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise share a
    // key.
    return user + QLatin1Char('\n') + domain;
}

void Model::setPassword(const QString& user, const QString& domain, const QString& secret)
{
    const QByteArray clear = secret.toUtf8();
    const VnString encrypted = encryptText(VnEncryptionKey::current(), VnString(clear.constData()));
    // Setting a password again replaces the earlier one for the same user and domain.
    m_encryptedPasswords.insert(passwordKey(user, domain),
                                QByteArray(encrypted.constData(), encrypted.length()));
}

bool Model::passwordMatches(const QString& user, const QString& domain,
                            const QByteArray& encrypted) const
{
    const auto known = m_encryptedPasswords.constFind(passwordKey(user, domain));
    // Encrypted bytes are compared as they are, so the caller passes the password already
    // encrypted. An unknown user or an empty value does not match.
    return known != m_encryptedPasswords.constEnd() && !encrypted.isEmpty() &&
           known.value() == encrypted;
}

} // namespace vornfarm
