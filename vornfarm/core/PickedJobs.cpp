#include "PickedJobs.h"

#include <QtGlobal>

namespace vornfarm {

namespace {

// Field numbers of the list record (the count, then one object per job).
constexpr int kCountField = 1;
constexpr int kJobField = 10;

// One job written field by field from the record's own table, the wanted fields only.
class PickedJob : public VnPack
{
public:
    PickedJob(VnJob& job, const std::vector<bool>& wanted)
        : m_job(job)
        , m_wanted(wanted)
    {
    }

    int classId() const override { return VnJob::kClassId; }
    void encodeBinary() override
    {
        char* base = reinterpret_cast<char*>(static_cast<VnPack*>(&m_job));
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
    VnJob& m_job;
    const std::vector<bool>& m_wanted;
};

} // namespace

PickedJobs::PickedJobs(std::function<bool(int number)> wanted)
{
    int highest = 0;
    for (const VnFieldInfo& f : VnJob::fieldTable().fields)
        highest = qMax(highest, int(f.number));
    m_wanted.resize(size_t(highest) + 1);
    for (int number = 0; number <= highest; ++number)
        m_wanted[size_t(number)] = wanted(number);
}

void PickedJobs::encodeBinary()
{
    writeInt(kCountField, count());
    for (const auto& job : m_jobs) {
        PickedJob picked(*job, m_wanted);
        writeObject(kJobField, picked);
    }
}

} // namespace vornfarm
