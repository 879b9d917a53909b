#include "supervisor/JobRecordReply.h"

#include "supervisor/RecordConversion.h"
#include "supervisor/record/TextPool.h"

#include "VnJob.h"
#include "VnQuery.h"
#include "VnRequests.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <array>

namespace util {

namespace {

// Wire numbers of the job fields the records hold (the client library's job record lists
// them all).
enum JobField : int {
    Id = 1,
    Priority = 4,
    Pgrp = 3,
    User = 5,
    Status = 6,
    Subjobs = 7,
    Name = 8,
    Cluster = 9,
    Agenda = 11,
    Cpus = 12,
    Callbacks = 13,
    Requirements = 14,
    Data = 15,
    Prototype = 16,
    Reason = 18,
    Todo = 20,
    CpusTally = 21,
    TodoTally = 22,
    TimeSubmit = 23,
    TimeComplete = 24,
    Reservations = 30,
    Restrictions = 34,
    Groups = 36,
    Hosts = 37,
    TimeStart = 39,
    LastUpdate = 43,
    OmitHosts = 53,
    OmitGroups = 60,
    Eta = 63,
    Range = 64,
    ProdShow = 71,
    ProdShot = 72,
    ProdSeq = 73,
    ProdClient = 74,
    ProdDept = 75,
    ProdCustom1 = 76,
    ProdCustom5 = 80,
    MaxCpus = 85,
};

// What the client library's job decoding expects in each object field, by field number (0 for
// none): a field of another class ends the job's body there, in both decodings.
struct ObjectClasses
{
    std::array<int, 128> byNumber{};
};

const ObjectClasses& objectClasses()
{
    static const ObjectClasses classes = [] {
        ObjectClasses table;
        VnJob prototype;
        const char* base = reinterpret_cast<const char*>(static_cast<const VnPack*>(&prototype));
        for (const VnFieldInfo& field : VnJob::fieldTable().fields) {
            if (field.kind != VnFieldKind::Object || field.number < 0 ||
                field.number >= int(table.byNumber.size()))
                continue;
            const auto* member = reinterpret_cast<const VnPack*>(base + field.offset);
            table.byNumber[size_t(field.number)] = member->classId();
        }
        return table;
    }();
    return classes;
}

// The record of a job whose body holds nothing: the client library's defaults, converted.
const type::VornJob& emptyRecord()
{
    static const type::VornJob record = [] {
        VnJob empty;
        return *toVornJob(&empty);
    }();
    return record;
}

// A job's agenda, element by element as the client library's list reads it, each item
// converted as soon as it is read: a long agenda never holds the library's items all at once.
class AgendaReader final : public VnPack
{
public:
    explicit AgendaReader(QVector<type::VornWork>& works)
        : m_works(works)
    {
    }

    int classId() const override { return VnWorkList::kClassId; }
    void encodeBinary() override {}
    void encodeText() override {}
    void decodeText() override {}

    void decodeBinaryField() override
    {
        int32_t expected = 0;
        readInt(1, expected);
        if (expected <= 0)
            return;
        // Room for no more items than the bytes left can hold (a header, class and length each),
        // and no more than the longest agenda a job may have: the count comes from the peer.
        constexpr int kLeastItemBytes = 12;
        constexpr int kMostReserved = 1 << 20;
        m_works.reserve(m_works.size() +
                        qMin(qMin(expected, bytesLeft() / kLeastItemBytes), kMostReserved));
        skipField();
        while (readFieldHeader()) {
            if (!chargeDecode(VnWorkList::kElementCost))
                break;
            VnWork item;
            readObject(10, item);
            m_works.append(m_converter.convert(item));
            skipField();
        }
    }

private:
    QVector<type::VornWork>& m_works;
    WorkConverter m_converter;
};

// One job's body, read field by field as the client library's job reads it; the nested
// records it needs are decoded with the library's own classes and converted at the end.
class JobReader final : public VnPack
{
public:
    explicit JobReader(VnString& scratch)
        : m_scratch(scratch)
        , m_job(std::make_shared<type::VornJob>(emptyRecord()))
        , m_record(*m_job)
        , m_agenda(m_record.agenda)
    {
    }

    int classId() const override { return VnJob::kClassId; }
    void encodeBinary() override {}
    void encodeText() override {}
    void decodeText() override {}

    void decodeBinaryField() override
    {
        const int number = fieldNumber();
        switch (number) {
        case Id:
            readInt(number, m_id);
            return;
        case Priority:
            readInt(number, m_priority);
            return;
        case Pgrp:
            readInt(number, m_pgrp);
            return;
        case Cpus:
            readInt(number, m_cpus);
            return;
        case MaxCpus:
            readInt(number, m_maxCpus);
            return;
        case Todo:
            readInt(number, m_todo);
            return;
        case Status:
            readObject(number, m_status);
            return;
        case CpusTally:
            readObject(number, m_cpusTally);
            return;
        case TodoTally:
            readObject(number, m_todoTally);
            return;
        case TimeSubmit:
            readObject(number, m_timeSubmit);
            return;
        case TimeStart:
            readObject(number, m_timeStart);
            return;
        case TimeComplete:
            readObject(number, m_timeComplete);
            return;
        case LastUpdate:
            readObject(number, m_lastUpdate);
            return;
        case Eta:
            readObject(number, m_eta);
            return;
        case Subjobs:
            readObject(number, m_subjobs);
            return;
        case Agenda:
            readObject(number, m_agenda);
            return;
        case Callbacks:
            readObject(number, m_callbacks);
            return;
        case Data:
            readString(number, m_data);
            return;
        default:
            break;
        }
        if (fieldType() == VnWireString) {
            readText(number);
            return;
        }
        // An object the records do not use: skipped, unless its class ends the body.
        if (fieldType() == VnWireObject && number >= 0 &&
            number < int(objectClasses().byNumber.size())) {
            const int expected = objectClasses().byNumber[size_t(number)];
            if (expected != 0 && peekObjectClassId() != expected)
                dropBody();
        }
    }

    std::shared_ptr<type::VornJob> finish()
    {
        std::shared_ptr<type::VornJob> j = std::move(m_job);
        j->numericId = m_id;
        j->pgrp = m_pgrp;
        j->priority = m_priority;
        j->cpus = m_cpus;
        j->maxCpus = m_maxCpus;
        j->todo = m_todo;
        j->status =
            type::TextPool::internUtf8(m_status.name().constData(), m_status.name().length());
        j->todoTally = toVornStatusTally(m_todoTally);
        j->cpusTally = toVornStatusTally(m_cpusTally);
        j->timeSubmit = farmDateTime(m_timeSubmit);
        j->lastUpdate = farmDateTime(m_lastUpdate);
        j->timeStart = farmDateTimeOrUnset(m_timeStart);
        j->timeComplete = farmDateTimeOrUnset(m_timeComplete);
        j->eta = farmDateTimeOrUnset(m_eta);
        for (const VnSubjob* subjob : m_subjobs)
            j->subJobs.append(subjob ? toVornSubJob(*subjob) : type::VornSubJob());
        for (const VnCallback* callback : m_callbacks)
            j->callbacks.append(toVornCallback(callback));
        if (!m_data.isEmpty()) {
            VnPackage package;
            package.parse(m_data);
            appendVornPackages(package, j->packages);
        }
        return j;
    }

private:
    // A string field: as the library's reader, an empty one leaves what an earlier one set.
    void readText(int number)
    {
        m_scratch.clear();
        readString(number, m_scratch);
        if (!fieldConsumed() || m_scratch.isEmpty())
            return;
        const char* bytes = m_scratch.constData();
        const int length = m_scratch.length();
        const auto pooled = [&] {
            return type::TextPool::internUtf8(bytes, length);
        };
        const auto plain = [&] {
            return type::TextPool::fromUtf8(bytes, length);
        };
        const QString comma = QStringLiteral(",");
        type::VornJob& r = m_record;
        switch (number) {
        case User:
            r.user = pooled();
            break;
        case Name:
            r.name = plain();
            break;
        case Cluster:
            r.cluster = pooled();
            break;
        case Requirements:
            r.requirements = pooled();
            break;
        case Prototype:
            r.prototype = pooled();
            break;
        case Reason:
            r.reason = farmReasonText(plain());
            break;
        case Reservations:
            r.reservations = parseKeyValueList(plain());
            break;
        case Restrictions:
            r.restrictions = pooled();
            break;
        case Groups:
            r.groups = splitClientList(plain(), comma);
            break;
        case Hosts:
            r.hosts = splitClientList(plain(), comma);
            break;
        case OmitHosts:
            r.omitHosts = splitClientList(plain(), comma);
            break;
        case OmitGroups:
            r.omitGroups = splitClientList(plain(), comma);
            break;
        case Range:
            r.range = pooled();
            break;
        case ProdShow:
            r.show = pooled();
            break;
        case ProdShot:
            r.shot = pooled();
            break;
        case ProdSeq:
            r.sequence = pooled();
            break;
        case ProdClient:
            r.client = pooled();
            break;
        case ProdDept:
            r.department = pooled();
            break;
        default:
            if (number >= ProdCustom1 && number <= ProdCustom5) {
                QString* customs[] = {&r.custom1, &r.custom2, &r.custom3, &r.custom4, &r.custom5};
                *customs[number - ProdCustom1] = pooled();
            }
            break;
        }
    }

    VnString& m_scratch;
    std::shared_ptr<type::VornJob> m_job;
    type::VornJob& m_record;
    VnString m_data;
    VnStatus m_status;
    VnStatusTally m_todoTally;
    VnStatusTally m_cpusTally;
    VnTime m_timeSubmit;
    VnTime m_timeStart;
    VnTime m_timeComplete;
    VnTime m_lastUpdate;
    VnTime m_eta;
    VnSubjobList m_subjobs;
    AgendaReader m_agenda;
    VnCallbackList m_callbacks;
    int32_t m_id = emptyRecord().numericId;
    int32_t m_priority = emptyRecord().priority;
    int32_t m_pgrp = emptyRecord().pgrp;
    int32_t m_cpus = emptyRecord().cpus;
    int32_t m_maxCpus = emptyRecord().maxCpus;
    int32_t m_todo = emptyRecord().todo;
};

// The job list's body, element by element as the client library's list reads it: every
// element field yields a record, a default one when it holds no job.
class JobListReader final : public VnPack
{
public:
    explicit JobListReader(QVector<std::shared_ptr<type::VornJob>>& records)
        : m_records(records)
    {
    }

    int classId() const override { return VnJobList::kClassId; }
    void encodeBinary() override {}
    void encodeText() override {}
    void decodeText() override {}

    void decodeBinaryField() override
    {
        int32_t expected = 0;
        readInt(1, expected);
        if (expected <= 0)
            return;
        m_records.reserve(expected < (1 << 20) ? expected : (1 << 20));
        skipField();
        VnString scratch;
        while (readFieldHeader()) {
            if (!chargeDecode(VnJobList::kElementCost))
                break;
            JobReader job(scratch);
            readObject(10, job);
            m_records.append(job.finish());
            skipField();
        }
    }

private:
    QVector<std::shared_ptr<type::VornJob>>& m_records;
};

struct LargestReply
{
    QMutex mutex;
    int records = -1;
    qint64 receivedMs = 0;
    qint64 decodeMs = 0;
};

LargestReply& largestReply()
{
    static LargestReply largest;
    return largest;
}

// What the library's message books for creating its content.
constexpr int64_t kContentCost = 4096;

} // namespace

void JobRecordReply::decodeContent(int field, VnPack*& content)
{
    if (!headerIs(field, VnWireObject) || peekObjectClassId() != VnJobList::kClassId) {
        // Another content replaces a job list read before, as in the library's message.
        if (headerIs(field, VnWireObject)) {
            m_records.clear();
            m_jobList = false;
        }
        VnMessage::decodeContent(field, content);
        return;
    }
    int32_t id = 0;
    if (!takeInt32(id))
        return;
    deleteContent();
    m_records.clear();
    m_jobList = false;
    if (!chargeDecode(kContentCost))
        return;
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
    JobListReader list(m_records);
    m_jobList = readNestedBody(list);
    if (!m_jobList) {
        m_records.clear();
        return;
    }
    LargestReply& largest = largestReply();
    QMutexLocker locker(&largest.mutex);
    if (m_records.size() > largest.records) {
        largest.records = m_records.size();
        largest.receivedMs = receivedMs;
        largest.decodeMs = QDateTime::currentMSecsSinceEpoch() - receivedMs;
    }
}

qint64 JobRecordReply::largestReplyDecodeMs()
{
    LargestReply& largest = largestReply();
    QMutexLocker locker(&largest.mutex);
    return largest.decodeMs;
}

qint64 JobRecordReply::largestReplyReceivedMs()
{
    LargestReply& largest = largestReply();
    QMutexLocker locker(&largest.mutex);
    return largest.receivedMs;
}

bool JobRecordReply::request(VnQuery& query, QVector<std::shared_ptr<type::VornJob>>& records)
{
    records.clear();
    JobRecordReply reply;
    if (!vn_request_jobs_into(query, reply))
        return false;
    // As the library's list reply: the content type must name a job list.
    if (!reply.hasJobList() || reply.contentType() != VnJobList::kClassId)
        return false;
    records = std::move(reply.m_records);
    return true;
}

} // namespace util
