#pragma once

#include "VnJob.h"

#include <functional>
#include <memory>
#include <vector>

namespace vornfarm {

// A job-list reply that carries only the columns asked for. A job record written whole sends
// every field, set or not, so five columns of 50 000 jobs would weigh as much as all of them;
// here a field that is not wanted is left off the wire and the client keeps its default.
class PickedJobs : public VnPack
{
public:
    explicit PickedJobs(std::function<bool(int number)> wanted);

    // Takes the job (its wanted fields are read when the reply is encoded).
    void append(std::unique_ptr<VnJob> job) { m_jobs.push_back(std::move(job)); }
    int count() const { return int(m_jobs.size()); }

    int classId() const override { return VnJobList::kClassId; }
    void encodeBinary() override;
    // Only ever written; clients read a real job list.
    void decodeBinaryField() override {}
    void encodeText() override {}
    void decodeText() override {}

private:
    std::vector<std::unique_ptr<VnJob>> m_jobs;
    std::vector<bool> m_wanted; // by field number
};

} // namespace vornfarm
