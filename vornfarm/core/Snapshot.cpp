#include "Snapshot.h"

#include "Model.h"
#include "WireText.h"

#include "VnHistory.h"
#include "VnHost.h"
#include "VnJob.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstring>

namespace vornfarm {

namespace {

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

QByteArray encodedPart(VnPack& list)
{
    list.encode();
    QByteArray part(4, '\0');
    const uint32_t length = __builtin_bswap32(uint32_t(list.size()));
    std::memcpy(part.data(), &length, 4);
    part.append(list.data(), list.size());
    list.releaseBuffer();
    return part;
}

bool decodedPart(const QByteArray& bytes, int* at, VnPack& list)
{
    if (*at + 4 > bytes.size())
        return false;
    uint32_t length = 0;
    std::memcpy(&length, bytes.constData() + *at, 4);
    length = __builtin_bswap32(length);
    *at += 4;
    if (length > uint32_t(bytes.size() - *at))
        return false;
    const int result = list.decode(bytes.constData() + *at, int(length));
    *at += int(length);
    return result == VnDecodeOk || result == VnDecodeEmptyBody;
}

bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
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
    return QFile::exists(snapshotFile(stateDir)) && QFile::exists(settingsFile(stateDir));
}

bool Snapshot::save(const Model& constModel, const QString& stateDir, int randomSeed,
                    QString* error)
{
    // Encoding parks a cursor in each record while it writes; the values stay untouched.
    Model& model = const_cast<Model&>(constModel);
    BorrowedList<VnJobList, VnJob> jobs;
    for (auto& entry : model.jobs())
        jobs.items.append(&entry.second);
    BorrowedList<VnHostList, VnHost> hosts;
    for (Worker& worker : model.workers())
        hosts.items.append(&worker.host());
    BorrowedList<VnHistoryList, VnHistory> history;
    for (const VnHistory& item : model.history().all())
        history.items.append(const_cast<VnHistory*>(&item));
    const QByteArray snapshot = encodedPart(jobs) + encodedPart(hosts) + encodedPart(history);

    QJsonObject users;
    const auto& entries = model.users().entries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        users.insert(it.key(), QJsonObject{{QStringLiteral("mask"), qint64(it->mask)}});
    }
    const QJsonObject settings{{QStringLiteral("next_id"), model.nextJobId()},
                               {QStringLiteral("seed"), randomSeed},
                               {QStringLiteral("clock"), model.now()},
                               {QStringLiteral("users"), users}};
    const QByteArray json = QJsonDocument(settings).toJson();

    for (const auto& file :
         {qMakePair(snapshotFile(stateDir), snapshot), qMakePair(settingsFile(stateDir), json)}) {
        QSaveFile out(file.first);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size() ||
            !out.commit())
            return failWith(
                error, QStringLiteral("cannot write %1: %2").arg(file.first, out.errorString()));
    }
    return true;
}

bool Snapshot::load(Model& model, const QString& stateDir, const QString& localName, QString* error)
{
    QFile snapshotIn(snapshotFile(stateDir));
    QFile settingsIn(settingsFile(stateDir));
    if (!snapshotIn.open(QIODevice::ReadOnly) || !settingsIn.open(QIODevice::ReadOnly))
        return failWith(error, QStringLiteral("cannot read the snapshot in %1").arg(stateDir));
    const QByteArray bytes = snapshotIn.readAll();
    VnJobList jobs;
    VnHostList hosts;
    VnHistoryList history;
    int at = 0;
    if (!decodedPart(bytes, &at, jobs) || !decodedPart(bytes, &at, hosts) ||
        !decodedPart(bytes, &at, history))
        return failWith(error, QStringLiteral("%1 is damaged").arg(snapshotFile(stateDir)));
    QJsonParseError parseError;
    const QJsonObject settings =
        QJsonDocument::fromJson(settingsIn.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        return failWith(
            error, QStringLiteral("%1: %2").arg(settingsFile(stateDir), parseError.errorString()));

    model.jobs().clear();
    model.jobStates().clear();
    model.history().clear();
    int32_t highest = 0;
    for (VnJob* job : jobs) {
        model.jobs()[job->id()] = *job;
        highest = qMax(highest, job->id());
    }
    model.setNextJobId(qMax(highest + 1, settings.value(QStringLiteral("next_id")).toInt()));
    for (VnHistory* entry : history)
        model.history().add(*entry);

    const Worker* local = model.localWorker();
    const Worker localCopy = local ? *local : Worker();
    const bool haveLocal = local != nullptr;
    model.workers().clear();
    for (VnHost* host : hosts)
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
