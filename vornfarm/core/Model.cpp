#include "Model.h"

#include "JobColumns.h"
#include "RecordFields.h"
#include "WireFields.h"
#include "WireText.h"

#include "VnEncryption.h"

namespace vornfarm {

int32_t Model::addJob(const VnJob& job)
{
    const int32_t id = m_nextJobId++;
    VnJob& stored = m_jobs[id];
    stored = job;
    RecordFields::assign(stored, JobColumns::kId, id);
    return id;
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

const QVector<VnHistory>& Model::history(int32_t jobId) const
{
    static const QVector<VnHistory> kNone;
    const auto found = m_history.find(jobId);
    return found == m_history.end() ? kNone : found->second;
}

void Model::addHistory(int32_t jobId, int32_t subId, const QString& work, const QString& comment,
                       int32_t stamp)
{
    VnHistory entry;
    RecordFields::put(entry, HistoryField::kJobId, jobId);
    RecordFields::put(entry, HistoryField::kSubId, subId);
    VnTime time;
    time.setValue(stamp);
    RecordFields::put(entry, HistoryField::kStamp, time);
    RecordFields::put(entry, HistoryField::kComment, toWire(comment));
    RecordFields::put(entry, HistoryField::kWorkId, toWire(work));
    addHistory(entry);
}

void Model::addHistory(const VnHistory& entry)
{
    QVector<VnHistory>& entries = m_history[entry.jobId()];
    // Entries arrive in stamp order but for replays of the past; keep the order by stamp.
    int at = entries.size();
    while (at > 0 && entries[at - 1].stamp().value() > entry.stamp().value())
        --at;
    entries.insert(at, entry);
}

int32_t Model::now() const
{
    VnTime real;
    real.setNow();
    return qMax(m_clock, real.value());
}

void Model::advanceClock()
{
    VnTime real;
    real.setNow();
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
    return user + QLatin1Char('\n') + domain;
}

void Model::setPassword(const QString& user, const QString& domain, const QString& secret)
{
    const QByteArray clear = secret.toUtf8();
    const VnString encrypted = encryptText(VnEncryptionKey::current(), VnString(clear.constData()));
    m_encryptedPasswords.insert(passwordKey(user, domain),
                                QByteArray(encrypted.constData(), encrypted.length()));
}

bool Model::passwordMatches(const QString& user, const QString& domain,
                            const QByteArray& encrypted) const
{
    const auto known = m_encryptedPasswords.constFind(passwordKey(user, domain));
    return known != m_encryptedPasswords.constEnd() && !encrypted.isEmpty() &&
           known.value() == encrypted;
}

} // namespace vornfarm
