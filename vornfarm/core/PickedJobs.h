#pragma once

#include "VnJob.h"

#include <QReadWriteLock>

#include <functional>
#include <memory>
#include <vector>

class QReadLocker;

namespace vornfarm {

// A job-list reply that carries only the columns asked for. A job record written whole sends
// every field, set or not, so five columns of 50 000 jobs would weigh as much as all of them;
// here a field that is not wanted is left off the wire and the client keeps its default.
//
// The jobs are written straight from the model, not copied: the reply holds the model's read
// lock from its creation until it is encoded (or dropped), so the model must not be locked
// again by the same thread meanwhile.
class PickedJobs : public VnPack
{
public:
    PickedJobs(std::function<bool(int number)> wanted, QReadWriteLock& modelLock);
    ~PickedJobs() override;

    // The job stays the model's; it is read when the reply is encoded.
    void append(const VnJob* job) { m_jobs.push_back(job); }
    int count() const { return int(m_jobs.size()); }

    int classId() const override { return VnJobList::kClassId; }
    // Writes the jobs and lets go of the model.
    void encodeBinary() override;
    // Only ever written; clients read a real job list.
    void decodeBinaryField() override {}
    void encodeText() override {}
    void decodeText() override {}

private:
    // The bytes the jobs will take, from a few of them.
    int64_t estimatedSize();

    std::vector<const VnJob*> m_jobs;
    std::vector<bool> m_wanted; // by field number
    std::unique_ptr<QReadLocker> m_modelLock;
};

} // namespace vornfarm
