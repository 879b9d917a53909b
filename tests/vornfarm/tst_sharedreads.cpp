// A long job modified and read from several clients at once while the farm takes snapshots: the
// replies and the snapshot write the same job from different threads, and each must come out
// whole. A modification the farm acknowledged is in the model and in the next snapshot.
//   VORN_TEST_LONG_JOB_FRAMES   frames of the long job (default 20000)
#include "ClientFixture.h"
#include "FarmFixture.h"
#include "JobActions.h"
#include "Snapshot.h"

#include "VnModifyCommand.h"
#include "VnQuery.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>

using namespace farmtest;

namespace {

constexpr int kSubmitTag = 200;
constexpr int kClients = 4;
constexpr int kRoundsPerClient = 8;
// Priorities the clients set: client c, round r sets kBase + c * kStride + r.
constexpr int kBase = 100;
constexpr int kStride = 1000;

int framesOfLongJob()
{
    const int asked = qEnvironmentVariableIntValue("VORN_TEST_LONG_JOB_FRAMES");
    return asked > 0 ? asked : 20000;
}

// A request and its reply, waiting as long as a reply of a long job may take to come on a
// loaded machine; null when none came or it does not decode.
std::unique_ptr<VnMessage> ask(quint16 port, int tag, VnPack* content, const char* user = "")
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(30000))
        return nullptr;
    socket.write(vornfarm::FrameCodec::encodeFrame(requestPayload(tag, content, user)));
    QByteArray bytes;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(300000))
        bytes += socket.readAll();
    bytes += socket.readAll();
    return decodeReply(bytes);
}

bool isClientPriority(int priority)
{
    const int client = (priority - kBase) / kStride;
    const int round = (priority - kBase) % kStride;
    return priority >= kBase && client < kClients && round < kRoundsPerClient;
}

// What is wrong with a job as the farm sent or saved it; empty when it is whole.
QString problemOf(const VnJob& job, int id, int frames, const std::function<bool(int)>& priorityOk)
{
    if (job.id() != id)
        return QStringLiteral("job %1 instead of %2").arg(job.id()).arg(id);
    if (!priorityOk(job.priority()))
        return QStringLiteral("priority %1").arg(job.priority());
    if (job.agenda().count() != frames)
        return QStringLiteral("%1 agenda items of %2").arg(job.agenda().count()).arg(frames);
    for (int i = 0; i < frames; ++i) {
        const QByteArray name = text(job.agenda().at(i)->name());
        if (name != QByteArray::number(i + 1))
            return QStringLiteral("agenda item %1 named \"%2\"").arg(i).arg(QString::fromUtf8(name.left(40)));
    }
    return QString();
}

} // namespace

class TestSharedReads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_user;

    vornfarm::Options optionsIn(const QString& state) const
    {
        vornfarm::Options options = testOptions();
        options.frames = QStringLiteral("off");
        // The feed writes no wire records; off, it does not slow the modifications down.
        options.proxyPort = -1;
        options.stateDir = state;
        // The test takes the snapshots; two saves at once would write one temporary file.
        options.saveIntervalMs = 24 * 3600 * 1000;
        return options;
    }

    // The acknowledged job ids of a modify of the priority.
    QList<int> setPriority(quint16 port, int id, int priority) const
    {
        VnJob values;
        values.setPriority(priority);
        VnModifyCommand command;
        command.setJob(values);
        command.jobIdList().append(new VnJobId(id));
        command.fieldList().append(new VnField("priority"));
        const QByteArray user = m_user.toUtf8();
        const auto message = ask(port, vornfarm::JobActions::Modify, &command, user.constData());
        const auto* reply = message ? dynamic_cast<VnResult*>(message->content()) : nullptr;
        return reply ? idsOf(reply->jobIdList()) : QList<int>{-1};
    }

    // The job with its priority and agenda as a client asks for it; a problem, or empty.
    static QString readJob(quint16 port, int id, int frames, VnJob* job)
    {
        VnQuery query;
        query.fieldList().append(new VnField("priority"));
        query.fieldList().append(new VnField("work"));
        query.filterList().append(new VnFilter("id", VnString(QByteArray::number(id).constData())));
        const auto reply = ask(port, 100, &query);
        if (!reply)
            return QStringLiteral("no reply, or one that does not decode");
        auto* jobs = dynamic_cast<VnJobList*>(reply->content());
        if (!jobs || jobs->count() != 1)
            return QStringLiteral("no job list of one job");
        *job = *jobs->at(0);
        return problemOf(*job, id, frames, isClientPriority);
    }

    // The long job as a farm started from the snapshot file finds it.
    VnJob jobInSnapshot(const QString& snapshotFile, int id)
    {
        const QString state = m_dir.filePath(QStringLiteral("copy%1").arg(++m_copies));
        if (!QDir().mkpath(state) ||
            !QFile::copy(snapshotFile, vornfarm::Snapshot::snapshotFile(state)))
            return VnJob();
        auto farm = startFarm(optionsIn(state));
        if (!farm->isRunning() || !farm->damagedSnapshot().isEmpty())
            return VnJob();
        QReadLocker locker(&farm->model().lock());
        const VnJob* job = farm->model().job(id);
        return job ? *job : VnJob();
    }
    int m_copies = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_user = me();
    }

    void longJobModifiedAndReadWhileSnapshotsAreTaken()
    {
        const int frames = framesOfLongJob();
        const QString state = m_dir.filePath(QStringLiteral("farm"));
        auto farm = startFarm(optionsIn(state));
        QVERIFY(farm->isRunning());
        const quint16 port = quint16(farm->ports().supervisor);

        QStringList names;
        for (int frame = 1; frame <= frames; ++frame)
            names << QString::number(frame);
        VnJobList submission;
        submission.append(new VnJob(newJob("long", names)));
        const QByteArray user = m_user.toUtf8();
        const auto submitted = ask(port, kSubmitTag, &submission, user.constData());
        const auto* result = submitted ? dynamic_cast<VnResult*>(submitted->content()) : nullptr;
        QVERIFY(result);
        QCOMPARE(result->jobIdList().count(), 1);
        const int id = result->jobIdList().at(0)->id();

        // Snapshots one after another for as long as the clients run.
        std::atomic<bool> clientsDone{false};
        std::atomic<int> snapshots{0};
        QString saveError;
        std::unique_ptr<QThread> saver(QThread::create([&] {
            while (!clientsDone) {
                if (!farm->save(&saveError))
                    return;
                ++snapshots;
            }
        }));

        QMutex problemsMutex;
        QStringList problems;
        std::vector<std::unique_ptr<QThread>> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back(QThread::create([&, c] {
                for (int round = 0; round < kRoundsPerClient; ++round) {
                    QString problem;
                    const int priority = kBase + c * kStride + round;
                    const QList<int> acknowledged = setPriority(port, id, priority);
                    VnJob job;
                    if (acknowledged != QList<int>{id})
                        problem = QStringLiteral("modify not acknowledged");
                    else
                        problem = readJob(port, id, frames, &job);
                    if (!problem.isEmpty()) {
                        QMutexLocker locker(&problemsMutex);
                        problems << QStringLiteral("client %1 round %2: %3").arg(c).arg(round).arg(problem);
                        return;
                    }
                }
            }));
        }
        saver->start();
        for (auto& client : clients)
            client->start();
        for (auto& client : clients)
            QVERIFY(client->wait(600000));
        clientsDone = true;
        QVERIFY(saver->wait(600000));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
        QVERIFY(snapshots > 0);

        // The snapshot written while the clients read is whole, with a priority one of them set.
        const QString snapshot = vornfarm::Snapshot::snapshotFile(state);
        const VnJob saved = jobInSnapshot(snapshot, id);
        const QString savedProblem = problemOf(saved, id, frames, isClientPriority);
        QVERIFY2(savedProblem.isEmpty(), qPrintable(savedProblem));

        // An acknowledged change is in the model at once, and in the next snapshot.
        constexpr int kLast = 4321;
        QCOMPARE(setPriority(port, id, kLast), QList<int>{id});
        {
            QReadLocker locker(&farm->model().lock());
            QVERIFY(farm->model().job(id));
            QCOMPARE(farm->model().job(id)->priority(), kLast);
        }
        QVERIFY(farm->save());
        const VnJob after = jobInSnapshot(snapshot, id);
        const QString afterProblem =
            problemOf(after, id, frames, [](int priority) { return priority == kLast; });
        QVERIFY2(afterProblem.isEmpty(), qPrintable(afterProblem));
    }
};

QTEST_GUILESS_MAIN(TestSharedReads)
#include "tst_sharedreads.moc"
