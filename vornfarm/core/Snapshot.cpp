#include "Snapshot.h"

#include "Model.h"
#include "WireText.h"

#include "VnHistory.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnLimits.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace vornfarm {

namespace {

const QByteArray kMagic = QByteArrayLiteral("vornfarm snapshot 2\n");
constexpr int kHashSize = 32;  // SHA-256
constexpr int kPartHeader = 5; // kind, then the length as a big-endian uint32
// A list encoding starts with the version word and the count field (header and value).
constexpr int kListPrefix = 12;
// Records encoded under one hold of the read lock.
constexpr int kJobsPerSlice = 500;
constexpr int kHistoryPerSlice = 5000;
// Bounds past this are no bounds: a part's length is a 32-bit count.
constexpr qint64 kLargestBound = qint64(1) << 30;

std::atomic<qint64> g_partBytes{0};
std::atomic<qint64> g_readBytes{0};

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

    bool ok() const { return m_ok; }
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void write(const char* bytes, qint64 size)
    {
        if (m_ok && m_file.write(bytes, size) != size)
            m_ok = false;
        addToHash(m_hash, bytes, size);
    }
    void part(char kind, VnPack& list)
    {
        list.encode();
        part(kind, list.data(), list.size());
        list.releaseBuffer();
    }
    void part(char kind, const char* bytes, qint64 size)
    {
        partHeader(kind, size);
        write(bytes, size);
    }
    void partHeader(char kind, qint64 size)
    {
        char header[kPartHeader] = {kind};
        const uint32_t length = __builtin_bswap32(uint32_t(size));
        std::memcpy(header + 1, &length, 4);
        write(header, kPartHeader);
    }
    static void addToHash(QCryptographicHash& hash, const char* bytes, qint64 size)
    {
        for (qint64 done = 0; done < size;) {
            const int n = int(std::min<qint64>(size - done, kLargestBound));
            hash.addData(bytes + done, n);
            done += n;
        }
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

// The jobs of one part, each encoded on its own and kept until the part is written, so that a
// part is bounded by its bytes whatever its jobs hold (long agendas, large packages).
class JobPart
{
public:
    JobPart(DurableWriter& out, qint64 limit)
        : m_out(out)
        , m_limit(limit)
    {
    }

    // Adds a job: the part is written first when the job would take it past its bound, and a
    // job larger than the bound is a part of its own. The bytes the job took.
    qint64 add(VnJob& job)
    {
        BorrowedList<VnJobList, VnJob> one;
        one.items.append(&job);
        one.encode();
        const qint64 field = one.size() - kListPrefix;
        if (m_count > 0 && qint64(m_fields.size()) + field > m_limit)
            flush();
        if (field > m_limit) {
            m_out.part(kJobs, one.data(), one.size());
            return field;
        }
        if (m_count == 0)
            m_prefix.assign(one.data(), kListPrefix);
        m_fields.append(one.data() + kListPrefix, size_t(field));
        ++m_count;
        return field;
    }

    // Writes what was added as one list: the prefix of a list of one with the count patched,
    // then the jobs, as encoding them together would give.
    void flush()
    {
        if (m_count == 0)
            return;
        const uint32_t count = __builtin_bswap32(uint32_t(m_count));
        std::memcpy(&m_prefix[kListPrefix - 4], &count, 4);
        m_out.partHeader(kJobs, kListPrefix + qint64(m_fields.size()));
        m_out.write(m_prefix.data(), kListPrefix);
        m_out.write(m_fields.data(), qint64(m_fields.size()));
        m_fields.clear();
        m_count = 0;
    }

private:
    DurableWriter& m_out;
    const qint64 m_limit;
    std::string m_prefix;
    std::string m_fields;
    int m_count = 0;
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

// What reading a snapshot found: nothing wrong, a damaged file, or a whole file that this
// process could not take in (memory, a read error).
struct ReadProblem
{
    QString text;
    bool damaged = false;
};

// Decodes one part; a part cut by its budget comes back false with *cut set. The file is the
// farm's own and bounded by its parts, so the budget follows the part's size without the
// ceiling that bounds what peers send.
bool decodeList(const char* bytes, int size, VnPack& list, bool* cut)
{
    const int result = list.decode(bytes, size, vn_proportional_decode_budget(size));
    *cut = result == VnDecodeCut;
    return result == VnDecodeOk || result == VnDecodeEmptyBody;
}

// Reads the bytes before the trailing hash, at most a bound at a time, hashing them.
class PartReader
{
public:
    PartReader(QFile& file, qint64 left, qint64 readBytes)
        : m_file(file)
        , m_left(left)
        , m_readBytes(readBytes)
    {
    }

    qint64 left() const { return m_left; }
    bool read(char* to, qint64 n)
    {
        if (n > m_left)
            return false;
        for (qint64 done = 0; done < n;) {
            const qint64 chunk = std::min(n - done, m_readBytes);
            if (m_file.read(to + done, chunk) != chunk)
                return false;
            DurableWriter::addToHash(m_hash, to + done, chunk);
            done += chunk;
            m_left -= chunk;
        }
        return true;
    }
    // Hashes what is left unread, so that the checksum decides whether the file is whole.
    bool skipRest()
    {
        const qint64 size = std::min<qint64>(m_readBytes, qint64(1) << 20);
        std::unique_ptr<char[]> buffer(new char[size_t(size)]);
        while (m_left > 0) {
            if (!read(buffer.get(), std::min(m_left, size)))
                return false;
        }
        return true;
    }
    void addMagic(const QByteArray& magic) { m_hash.addData(magic); }
    QByteArray result() const { return m_hash.result(); }

private:
    QFile& m_file;
    qint64 m_left;
    const qint64 m_readBytes;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// Reads and decodes the parts of an open snapshot one at a time; nothing of the file is held
// but the part being decoded and what the parts decoded to.
ReadProblem readContents(QFile& in, qint64 readBytes, Contents* contents)
{
    const qint64 size = in.size();
    if (size == 0)
        return {QStringLiteral("it is empty"), true};
    const QByteArray head = in.read(kMagic.size());
    if (head != kMagic)
        return {QStringLiteral("it is not of this farm's form"), true};
    if (size < kMagic.size() + kHashSize)
        return {QStringLiteral("it is cut short"), true};
    PartReader reader(in, size - kMagic.size() - kHashSize, readBytes);
    reader.addMagic(kMagic);

    // A part that breaks the form or does not decode ends the decoding; the checksum then
    // tells a damaged file from one this process could not take in.
    QString problem;
    bool damaged = true;
    bool haveSettings = false;
    bool haveHosts = false;
    while (problem.isEmpty() && reader.left() > 0) {
        char header[kPartHeader];
        if (reader.left() < kPartHeader || !reader.read(header, kPartHeader)) {
            problem = QStringLiteral("a part is cut short");
            break;
        }
        const char kind = header[0];
        uint32_t length = 0;
        std::memcpy(&length, header + 1, 4);
        length = __builtin_bswap32(length);
        if (qint64(length) > reader.left() || length > uint32_t(INT32_MAX)) {
            problem = QStringLiteral("a part is cut short");
            break;
        }
        std::unique_ptr<char[]> data(new (std::nothrow) char[std::max<size_t>(length, 1)]);
        if (!data) {
            problem = QStringLiteral("there is not enough memory to read a part of %1 bytes")
                          .arg(length);
            damaged = false;
            break;
        }
        if (!reader.read(data.get(), length)) {
            problem = QStringLiteral("it cannot be read: %1").arg(in.errorString());
            damaged = false;
            break;
        }
        bool decoded = true;
        bool cut = false;
        switch (kind) {
        case kSettings: {
            QJsonParseError parseError;
            contents->settings =
                QJsonDocument::fromJson(QByteArray(data.get(), int(length)), &parseError)
                    .object();
            decoded = parseError.error == QJsonParseError::NoError;
            haveSettings = true;
            break;
        }
        case kJobs:
            contents->jobs.append(std::make_shared<VnJobList>());
            decoded = decodeList(data.get(), int(length), *contents->jobs.last(), &cut);
            break;
        case kHosts:
            decoded = decodeList(data.get(), int(length), contents->hosts, &cut);
            haveHosts = true;
            break;
        case kHistory:
            contents->history.append(std::make_shared<VnHistoryList>());
            decoded = decodeList(data.get(), int(length), *contents->history.last(), &cut);
            break;
        default:
            problem = QStringLiteral("it holds a part of unknown kind");
            break;
        }
        if (!decoded && cut) {
            // An intact part needs no more than its budget, so either memory ran out or the
            // part is not what was written; the checksum tells which.
            problem = QStringLiteral("a part of %1 bytes could not be decoded whole").arg(length);
            damaged = false;
        } else if (!decoded) {
            problem = QStringLiteral("a part does not decode");
        }
    }
    const bool readToEnd = reader.skipRest();
    const QByteArray stored = readToEnd ? in.read(kHashSize) : QByteArray();
    if (!readToEnd || stored.size() != kHashSize)
        return {QStringLiteral("it cannot be read: %1").arg(in.errorString()), false};
    if (stored != reader.result())
        return {QStringLiteral("its checksum does not match (cut short or altered)"), true};
    if (!problem.isEmpty())
        return {problem, damaged};
    if (!haveSettings || !haveHosts)
        return {QStringLiteral("a part is missing"), true};
    const qint64 nextId =
        contents->settings.value(QStringLiteral("next_id")).toVariant().toLongLong();
    if (nextId < 1 || nextId > Model::kHighestJobId)
        return {QStringLiteral("its next job id %1 is out of range").arg(nextId), true};
    return {};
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

Snapshot::Bounds Snapshot::bounds()
{
    const Bounds defaults;
    const qint64 part = g_partBytes;
    const qint64 read = g_readBytes;
    Bounds bounds;
    bounds.partBytes = part > 0 ? part : defaults.partBytes;
    bounds.readBytes = read > 0 ? read : defaults.readBytes;
    return bounds;
}

void Snapshot::setBounds(const Bounds& bounds)
{
    g_partBytes = std::min(bounds.partBytes, kLargestBound);
    g_readBytes = std::min(bounds.readBytes, kLargestBound);
}

namespace {

// The body of Snapshot::save, which may run out of memory anywhere: the writer's temporary
// file goes with it, and the previous snapshot stays.
bool writeSnapshot(Model& model, const QString& stateDir, int randomSeed, QString* error)
{
    const Snapshot::Bounds bounds = Snapshot::bounds();
    DurableWriter out(Snapshot::snapshotFile(stateDir));
    out.write(kMagic);

    JobPart part(out, bounds.partBytes);
    for (int32_t after = INT32_MIN; out.ok();) {
        QReadLocker locker(&model.lock());
        int taken = 0;
        qint64 bytes = 0;
        for (auto it = model.jobs().upper_bound(after); it != model.jobs().end() &&
                                                        taken < kJobsPerSlice &&
                                                        bytes < bounds.partBytes;
             ++it) {
            bytes += part.add(it->second);
            after = it->first;
            ++taken;
        }
        if (taken == 0)
            break;
    }
    part.flush();
    for (int from = 0; out.ok(); from += kHistoryPerSlice) {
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

    DurableWriter readable(Snapshot::settingsFile(stateDir));
    readable.write(json);
    return readable.commit(error);
}

} // namespace

bool Snapshot::save(const Model& constModel, const QString& stateDir, int randomSeed,
                    QString* error)
{
    // Encoding only reads the records it writes (replies may write the same ones meanwhile);
    // the borrowed lists want them as modifiable ones.
    Model& model = const_cast<Model&>(constModel);
    bool saved = false;
    try {
        saved = writeSnapshot(model, stateDir, randomSeed, error);
    } catch (const std::bad_alloc&) {
        failWith(error, QStringLiteral("not enough memory to write %1").arg(snapshotFile(stateDir)));
    } catch (const std::exception& e) {
        failWith(error, QStringLiteral("cannot write %1: %2")
                            .arg(snapshotFile(stateDir), QString::fromLocal8Bit(e.what())));
    }
    if (!saved && error)
        *error += QStringLiteral("; the previous snapshot is kept");
    return saved;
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
    ReadProblem problem;
    try {
        problem = readContents(in, bounds().readBytes, &contents);
    } catch (const std::bad_alloc&) {
        problem = {QStringLiteral("there is not enough memory to read it"), false};
    }
    if (!problem.text.isEmpty()) {
        if (damaged)
            *damaged = problem.damaged;
        return failWith(error, problem.damaged ? QStringLiteral("%1 is damaged: %2")
                                                     .arg(in.fileName(), problem.text)
                                               : QStringLiteral("cannot load %1: %2")
                                                     .arg(in.fileName(), problem.text));
    }

    model.jobs().clear();
    model.jobStates().clear();
    model.history().clear();
    int32_t highest = 0;
    for (auto& chunk : contents.jobs) {
        for (VnJob* job : *chunk) {
            // The lists move; each part is freed once taken, so a large farm is not held twice.
            VnJob& kept = model.jobs()[job->id()];
            VnWorkList agenda;
            VnSubjobList subjobs;
            VnCallbackList callbacks;
            job->agenda().moveTo(agenda);
            job->subjobs().moveTo(subjobs);
            job->callbacks().moveTo(callbacks);
            kept = *job;
            agenda.moveTo(kept.agenda());
            subjobs.moveTo(kept.subjobs());
            callbacks.moveTo(kept.callbacks());
            highest = qMax(highest, job->id());
        }
        chunk.reset();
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
