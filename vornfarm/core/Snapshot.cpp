#include "Snapshot.h"

#include "Model.h"
#include "WireText.h"

#include "VnHistory.h"
#include "VnHost.h"
#include "VnJob.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace vornfarm {

namespace {

const QByteArray kMagic = QByteArrayLiteral("vornfarm snapshot 2\n");
constexpr int kHashSize = 32;  // SHA-256
constexpr int kPartHeader = 5; // kind, then the length as a big-endian uint32
// Records encoded under one hold of the read lock.
constexpr int kJobsPerSlice = 500;
// A part is decoded within a budget that follows its size only up to a ceiling: a job with a
// long agenda goes in a part of its own.
constexpr qint64 kItemsPerSlice = 100000;
constexpr int kHistoryPerSlice = 5000;

enum PartKind : char { kSettings = 'S', kJobs = 'J', kHosts = 'H', kHistory = 'Y' };

// Encodes records the model keeps, as the list class of that id would, without copying them.
template<class List, class Element> class BorrowedList : public VnPack
{
public:
    QVector<Element*> items;

    int classId() const override { return List::kClassId; }
    void encodeBinary() override
    {
        writeInt(1, items.size());
        for (Element* item : items)
            writeObject(10, *item);
    }
    // Only ever written; the loader reads the real list class.
    void decodeBinaryField() override {}
    void encodeText() override {}
    void decodeText() override {}
};

bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Writes parts to a temporary file beside the target while hashing them; commit() syncs it,
// renames it over the target and syncs the folder, so a reader sees the old file or the new
// one, never a part of either.
class DurableWriter
{
public:
    explicit DurableWriter(const QString& path)
        : m_path(path)
        , m_file(path + QStringLiteral(".tmp"))
    {
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    ~DurableWriter()
    {
        if (m_file.isOpen()) {
            m_file.close();
            m_file.remove();
        }
    }

    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void write(const char* bytes, qint64 size)
    {
        if (m_ok && m_file.write(bytes, size) != size)
            m_ok = false;
        m_hash.addData(bytes, int(size));
    }
    void part(char kind, VnPack& list)
    {
        list.encode();
        part(kind, list.data(), list.size());
        list.releaseBuffer();
    }
    void part(char kind, const char* bytes, int size)
    {
        char header[kPartHeader] = {kind};
        const uint32_t length = __builtin_bswap32(uint32_t(size));
        std::memcpy(header + 1, &length, 4);
        write(header, kPartHeader);
        write(bytes, size);
    }
    // Ends the file with the hash of what came before it.
    void seal()
    {
        const QByteArray digest = m_hash.result();
        if (m_ok && m_file.write(digest) != digest.size())
            m_ok = false;
    }
    bool commit(QString* error)
    {
        if (!m_ok || !m_file.flush() || ::fsync(m_file.handle()) != 0)
            return failWith(
                error,
                QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        m_file.close();
        if (::rename(QFile::encodeName(m_file.fileName()).constData(),
                     QFile::encodeName(m_path).constData()) != 0) {
            m_file.remove();
            return failWith(error, QStringLiteral("cannot replace %1: %2")
                                       .arg(m_path, QString::fromLocal8Bit(strerror(errno))));
        }
        const QByteArray folder = QFile::encodeName(m_path.section(QLatin1Char('/'), 0, -2));
        const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        return true;
    }

private:
    QString m_path;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    bool m_ok = false;
};

QJsonObject settingsOf(const Model& model, int randomSeed)
{
    QJsonObject users;
    const auto& entries = model.users().entries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        users.insert(it.key(), QJsonObject{{QStringLiteral("mask"), qint64(it->mask)}});
    return QJsonObject{{QStringLiteral("next_id"), model.nextJobId()},
                       {QStringLiteral("seed"), randomSeed},
                       {QStringLiteral("clock"), model.now()},
                       {QStringLiteral("users"), users}};
}

// Empty text when bytes are magic, a body and the hash of both; otherwise what is wrong.
QString sealedProblem(const QByteArray& bytes, const QByteArray& magic)
{
    if (bytes.isEmpty())
        return QStringLiteral("it is empty");
    if (!bytes.startsWith(magic))
        return QStringLiteral("it is not of this farm's form");
    if (bytes.size() < magic.size() + kHashSize)
        return QStringLiteral("it is cut short");
    const int end = bytes.size() - kHashSize;
    if (QCryptographicHash::hash(QByteArray::fromRawData(bytes.constData(), end),
                                 QCryptographicHash::Sha256) != bytes.mid(end))
        return QStringLiteral("its checksum does not match (cut short or altered)");
    return QString();
}

// The parts of a snapshot whose hash matched, decoded.
struct Contents
{
    QJsonObject settings;
    QVector<std::shared_ptr<VnJobList>> jobs;
    VnHostList hosts;
    QVector<std::shared_ptr<VnHistoryList>> history;
};

bool decodeList(const char* bytes, int size, VnPack& list)
{
    const int result = list.decode(bytes, size);
    return result == VnDecodeOk || result == VnDecodeEmptyBody;
}

// Empty text when the bytes are a whole, unaltered snapshot; otherwise what is wrong.
QString readContents(const QByteArray& bytes, Contents* contents)
{
    const QString sealed = sealedProblem(bytes, kMagic);
    if (!sealed.isEmpty())
        return sealed;
    const int end = bytes.size() - kHashSize;
    bool haveSettings = false;
    bool haveHosts = false;
    for (int at = kMagic.size(); at < end;) {
        if (end - at < kPartHeader)
            return QStringLiteral("a part is cut short");
        const char kind = bytes.at(at);
        uint32_t length = 0;
        std::memcpy(&length, bytes.constData() + at + 1, 4);
        length = __builtin_bswap32(length);
        at += kPartHeader;
        if (length > uint32_t(end - at))
            return QStringLiteral("a part is cut short");
        const char* data = bytes.constData() + at;
        bool decoded = true;
        switch (kind) {
        case kSettings: {
            QJsonParseError parseError;
            contents->settings =
                QJsonDocument::fromJson(QByteArray(data, int(length)), &parseError).object();
            decoded = parseError.error == QJsonParseError::NoError;
            haveSettings = true;
            break;
        }
        case kJobs:
            contents->jobs.append(std::make_shared<VnJobList>());
            decoded = decodeList(data, int(length), *contents->jobs.last());
            break;
        case kHosts:
            decoded = decodeList(data, int(length), contents->hosts);
            haveHosts = true;
            break;
        case kHistory:
            contents->history.append(std::make_shared<VnHistoryList>());
            decoded = decodeList(data, int(length), *contents->history.last());
            break;
        default:
            return QStringLiteral("it holds a part of unknown kind");
        }
        if (!decoded)
            return QStringLiteral("a part does not decode");
        at += int(length);
    }
    if (!haveSettings || !haveHosts)
        return QStringLiteral("a part is missing");
    const qint64 nextId =
        contents->settings.value(QStringLiteral("next_id")).toVariant().toLongLong();
    if (nextId < 1 || nextId > Model::kHighestJobId)
        return QStringLiteral("its next job id %1 is out of range").arg(nextId);
    return QString();
}

} // namespace

QString Snapshot::snapshotFile(const QString& stateDir)
{
    return stateDir + QStringLiteral("/farm.snapshot");
}

QString Snapshot::settingsFile(const QString& stateDir)
{
    return stateDir + QStringLiteral("/farm.json");
}

bool Snapshot::exists(const QString& stateDir)
{
    return QFile::exists(snapshotFile(stateDir));
}

bool Snapshot::save(const Model& constModel, const QString& stateDir, int randomSeed,
                    QString* error)
{
    // Encoding only reads the records it writes (replies may write the same ones meanwhile);
    // the borrowed lists want them as modifiable ones.
    Model& model = const_cast<Model&>(constModel);
    DurableWriter out(snapshotFile(stateDir));
    out.write(kMagic);

    for (int32_t after = INT32_MIN;;) {
        QReadLocker locker(&model.lock());
        BorrowedList<VnJobList, VnJob> jobs;
        qint64 items = 0;
        for (auto it = model.jobs().upper_bound(after);
             it != model.jobs().end() && jobs.items.size() < kJobsPerSlice; ++it) {
            const qint64 held = it->second.agenda().count() + it->second.subjobs().count();
            if (!jobs.items.isEmpty() && items + held > kItemsPerSlice)
                break;
            items += held;
            jobs.items.append(&it->second);
            after = it->first;
        }
        if (jobs.items.isEmpty())
            break;
        out.part(kJobs, jobs);
    }
    for (int from = 0;; from += kHistoryPerSlice) {
        QReadLocker locker(&model.lock());
        const QVector<VnHistory>& all = model.history().all();
        if (from >= all.size())
            break;
        BorrowedList<VnHistoryList, VnHistory> history;
        for (int i = from; i < qMin(all.size(), from + kHistoryPerSlice); ++i)
            history.items.append(const_cast<VnHistory*>(&all[i]));
        out.part(kHistory, history);
    }
    QByteArray json;
    {
        QReadLocker locker(&model.lock());
        BorrowedList<VnHostList, VnHost> hosts;
        for (Worker& worker : model.workers())
            hosts.items.append(&worker.host());
        out.part(kHosts, hosts);
        // Last, so that the next id is above every job saved before.
        json = QJsonDocument(settingsOf(model, randomSeed)).toJson();
    }
    out.part(kSettings, json.constData(), json.size());
    out.seal();
    if (!out.commit(error))
        return false;

    DurableWriter readable(settingsFile(stateDir));
    readable.write(json);
    return readable.commit(error);
}

QString Snapshot::moveAside(const QString& stateDir)
{
    return moveAsideFile(snapshotFile(stateDir));
}

bool Snapshot::writeSealed(const QString& path, const QByteArray& magic, const QByteArray& body,
                           QString* error)
{
    DurableWriter out(path);
    out.write(magic);
    out.write(body);
    out.seal();
    return out.commit(error);
}

QString Snapshot::readSealed(const QByteArray& bytes, const QByteArray& magic, QByteArray* body)
{
    const QString problem = sealedProblem(bytes, magic);
    if (problem.isEmpty())
        *body = bytes.mid(magic.size(), bytes.size() - magic.size() - kHashSize);
    return problem;
}

QString Snapshot::moveAsideFile(const QString& from)
{
    QString to = from + QStringLiteral(".damaged-") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 2; QFile::exists(to); ++n)
        to = to.section(QLatin1Char('~'), 0, 0) + QLatin1Char('~') + QString::number(n);
    return QFile::rename(from, to) ? to : QString();
}

bool Snapshot::load(Model& model, const QString& stateDir, const QString& localName, QString* error,
                    bool* damaged)
{
    if (damaged)
        *damaged = false;
    QFile in(snapshotFile(stateDir));
    if (!in.open(QIODevice::ReadOnly))
        return failWith(error,
                        QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString()));
    Contents contents;
    const QString problem = readContents(in.readAll(), &contents);
    if (!problem.isEmpty()) {
        if (damaged)
            *damaged = true;
        return failWith(error, QStringLiteral("%1 is damaged: %2").arg(in.fileName(), problem));
    }

    model.jobs().clear();
    model.jobStates().clear();
    model.history().clear();
    int32_t highest = 0;
    for (const auto& chunk : contents.jobs) {
        for (VnJob* job : *chunk) {
            model.jobs()[job->id()] = *job;
            highest = qMax(highest, job->id());
        }
    }
    const QJsonObject& settings = contents.settings;
    model.setNextJobId(qMax(highest + 1, settings.value(QStringLiteral("next_id")).toInt()));
    for (const auto& chunk : contents.history) {
        for (VnHistory* entry : *chunk)
            model.history().add(*entry);
    }

    const Worker* local = model.localWorker();
    const Worker localCopy = local ? *local : Worker();
    const bool haveLocal = local != nullptr;
    model.workers().clear();
    for (VnHost* host : contents.hosts)
        model.workers().append(Worker::fromRecord(*host, fromWire(host->name()) == localName));
    if (haveLocal && !model.localWorker())
        model.workers().prepend(localCopy);

    const QJsonObject users = settings.value(QStringLiteral("users")).toObject();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it)
        model.users().setMask(
            it.key(),
            uint32_t(it.value().toObject().value(QStringLiteral("mask")).toVariant().toLongLong()));
    model.restoreClock(settings.value(QStringLiteral("clock")).toInt());
    return true;
}

} // namespace vornfarm
