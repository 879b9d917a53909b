#include "Model.h"

#include "JobColumns.h"
#include "RecordFields.h"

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
