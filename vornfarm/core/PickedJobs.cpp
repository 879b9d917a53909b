#include "PickedJobs.h"

#include <QReadLocker>
#include <QtGlobal>

namespace vornfarm {

namespace {

// Field numbers of the list record (the count, then one object per job).
constexpr int kCountField = 1;
constexpr int kJobField = 10;
constexpr int kSampledJobs = 32;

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
    // A sample of the whole list would write every job twice, a long job's agenda with it:
    // such a list grows its buffer as it is written.
    if (count() <= kSampledJobs)
        return 0;
    const int sampled = kSampledJobs;
    int64_t bytes = 0;
    for (int i = 0; i < sampled; ++i) {
        // Spread over the list: ids rise, and so may the jobs' sizes.
        PickedJob picked(*m_jobs[size_t(qint64(i) * count() / sampled)], m_wanted);
        picked.encode();
        bytes += picked.size() + 12; // the object field's header, class id and length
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
