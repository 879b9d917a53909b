#include "PickedJobs.h"

#include "JobColumns.h"

#include <QReadLocker>
#include <QtGlobal>

namespace vornfarm {

namespace {

// Field numbers of the list record (the count, then one object per job).
constexpr int kCountField = 1;
constexpr int kJobField = 10;
constexpr int kSampledJobs = 32;
constexpr int kSampledItems = 64;
// A nested object's field header, class id and length.
constexpr int kObjectOverhead = 12;

// The bytes a list field of a job takes, from a few of its elements: a long agenda is not
// written twice to learn its size.
template<class List> int64_t sampledListBytes(const List& list)
{
    const int count = list.count();
    const int sampled = qMin(count, kSampledItems);
    int64_t bytes = 0;
    for (int i = 0; i < sampled; ++i) {
        const auto* element = list.at(int(qint64(i) * count / sampled));
        if (!element)
            continue;
        // A copy: encoding writes the record's own buffer, and the model's is shared.
        auto copy = *element;
        copy.encode();
        bytes += copy.size() + kObjectOverhead;
    }
    return (sampled > 0 ? bytes * count / sampled : 0) + 2 * kObjectOverhead;
}

// One job written field by field from the record's own table, the wanted fields only.
class PickedJob : public VnPack
{
public:
    PickedJob(const VnJob& job, const std::vector<bool>& wanted)
        : m_job(job)
        , m_wanted(wanted)
    {
    }

    int classId() const override { return VnJob::kClassId; }
    void encodeBinary() override
    {
        // The record is only read; the writers take nested records as modifiable ones.
        char* base = reinterpret_cast<char*>(static_cast<VnPack*>(const_cast<VnJob*>(&m_job)));
        for (const VnFieldInfo& f : VnJob::fieldTable().fields) {
            if (f.number < 0 || size_t(f.number) >= m_wanted.size() || !m_wanted[size_t(f.number)])
                continue;
            void* member = base + f.offset;
            switch (f.kind) {
            case VnFieldKind::Int32:
                writeInt(f.number, *static_cast<int32_t*>(member));
                break;
            case VnFieldKind::Int64:
                writeInt64(f.number, *static_cast<int64_t*>(member));
                break;
            case VnFieldKind::Bool:
                writeChar(f.number, *static_cast<bool*>(member) ? 1 : 0);
                break;
            case VnFieldKind::String:
                writeString(f.number, *static_cast<VnString*>(member));
                break;
            case VnFieldKind::Object:
                writeObject(f.number, *static_cast<VnPack*>(member));
                break;
            case VnFieldKind::SecretString:
                break; // never sent
            }
        }
    }
    void decodeBinaryField() override {}
    void encodeText() override {}
    void decodeText() override {}

private:
    const VnJob& m_job;
    const std::vector<bool>& m_wanted;
};

} // namespace

PickedJobs::PickedJobs(std::function<bool(int number)> wanted, QReadWriteLock& modelLock)
    : m_modelLock(std::make_unique<QReadLocker>(&modelLock))
{
    int highest = 0;
    for (const VnFieldInfo& f : VnJob::fieldTable().fields)
        highest = qMax(highest, int(f.number));
    m_wanted.resize(size_t(highest) + 1);
    for (int number = 0; number <= highest; ++number)
        m_wanted[size_t(number)] = wanted(number);
}

PickedJobs::~PickedJobs() = default;

int64_t PickedJobs::estimatedSize()
{
    const int sampled = qMin(count(), kSampledJobs);
    if (sampled == 0)
        return 0;
    int64_t bytes = 0;
    // The job's own fields written, its lists sampled.
    std::vector<bool> withoutLists = m_wanted;
    const int lists[] = {JobColumns::kWork, JobColumns::kSubjobs, JobColumns::kCallbacks};
    for (int number : lists) {
        if (size_t(number) < withoutLists.size())
            withoutLists[size_t(number)] = false;
    }
    const auto wanted = [this](int number) {
        return size_t(number) < m_wanted.size() && m_wanted[size_t(number)];
    };
    for (int i = 0; i < sampled; ++i) {
        // Spread over the list: ids rise, and so may the jobs' sizes.
        const VnJob& job = *m_jobs[size_t(qint64(i) * count() / sampled)];
        PickedJob picked(job, withoutLists);
        picked.encode();
        bytes += picked.size() + kObjectOverhead;
        if (wanted(JobColumns::kWork))
            bytes += sampledListBytes(job.agenda());
        if (wanted(JobColumns::kSubjobs))
            bytes += sampledListBytes(job.subjobs());
        if (wanted(JobColumns::kCallbacks))
            bytes += sampledListBytes(job.callbacks());
    }
    // A little over the average, so that the buffer is grown once at most.
    return bytes * count() / sampled * 9 / 8 + 64;
}

void PickedJobs::encodeBinary()
{
    // Other replies and the snapshot may write the same jobs meanwhile: encoding only reads them.
    reserveEncoding(int(qMin<int64_t>(estimatedSize(), INT32_MAX / 2)));
    writeInt(kCountField, count());
    for (const VnJob* job : m_jobs) {
        PickedJob picked(*job, m_wanted);
        writeObject(kJobField, picked);
    }
    // Written: the model is free for the tick while the reply is compressed and sent.
    m_jobs.clear();
    m_modelLock.reset();
}

} // namespace vornfarm
