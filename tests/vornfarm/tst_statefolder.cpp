// The state folder under careless use: damaged snapshots, a reset, two farms on one folder,
// and output paths that point elsewhere.
#include "FarmFixture.h"
#include "FrameOutput.h"
#include "RecordFields.h"
#include "Snapshot.h"

#include "VnLimits.h"
#include "VnWork.h"

#include <QDir>
#include <QMap>
#include <QtEndian>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace farmtest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

int jobCount(vornfarm::Farm& farm)
{
    QReadLocker locker(&farm.model().lock());
    return int(farm.model().jobs().size());
}

// Snapshot bounds for the length of a test.
struct BoundsScope
{
    BoundsScope(qint64 partBytes, qint64 readBytes)
    {
        vornfarm::Snapshot::Bounds bounds;
        bounds.partBytes = partBytes;
        bounds.readBytes = readBytes;
        vornfarm::Snapshot::setBounds(bounds);
    }
    ~BoundsScope() { vornfarm::Snapshot::setBounds({0, 0}); }
};

// A resource limit of this process for the length of a scope; a write past a file-size
// limit then fails instead of raising a signal.
struct ResourceLimit
{
    ResourceLimit(int resource, qint64 soft)
        : m_resource(resource)
    {
        ::getrlimit(m_resource, &m_saved);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(soft);
        ::setrlimit(m_resource, &lowered);
    }
    ~ResourceLimit() { ::setrlimit(m_resource, &m_saved); }
    int m_resource;
    rlimit m_saved{};
};

// The address space this process holds now (bytes).
qint64 addressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The parts of a snapshot file: kind, length, and for parts of jobs their count.
struct Part
{
    char kind = 0;
    qint64 length = 0;
    int jobs = 0;
};

QVector<Part> partsOf(const QByteArray& file)
{
    QVector<Part> parts;
    const int end = file.size() - 32;
    for (int at = file.indexOf('\n') + 1; at + 5 <= end;) {
        Part part;
        part.kind = file.at(at);
        part.length = qFromBigEndian<quint32>(file.constData() + at + 1);
        if (part.kind == 'J')
            part.jobs = qFromBigEndian<qint32>(file.constData() + at + 5 + 8);
        parts.append(part);
        at += 5 + int(part.length);
    }
    return parts;
}

} // namespace

class TestStateFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_case = 0;

    // Demo options on a state folder of its own.
    vornfarm::Options demoIn(const QString& state) const
    {
        vornfarm::Options options = testOptions();
        options.seed = vornfarm::Options::Seed::Demo;
        options.frames = QStringLiteral("off");
        options.stateDir = state;
        return options;
    }

    // A state folder holding the demo after a few ticks, saved at stop.
    QString savedDemo()
    {
        const QString state = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
        auto farm = startFarm(demoIn(state));
        if (!farm->isRunning())
            return QString();
        farm->tick(5);
        farm.reset();
        return state;
    }

private slots:
    void damagedSnapshotIsMovedAsideAndKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << "empty";
        QTest::newRow("cut in half") << "truncate";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("eight flipped bytes") << "flip";
        QTest::newRow("older form without checksum") << "unsealed";
    }

    void damagedSnapshotIsMovedAsideAndKept()
    {
        QFETCH(QString, damage);
        const QString state = savedDemo();
        QVERIFY(!state.isEmpty());
        const QString file = vornfarm::Snapshot::snapshotFile(state);
        QByteArray bytes = readAll(file);
        QVERIFY(bytes.size() > 1000);
        if (damage == "empty")
            bytes.clear();
        else if (damage == "truncate")
            bytes.truncate(bytes.size() / 2);
        else if (damage == "garbage")
            bytes = QByteArray(4096, '\x5a');
        else if (damage == "flip")
            for (int i = 0; i < 8; ++i)
                bytes[bytes.size() / 3 + i * 97] = char(bytes[bytes.size() / 3 + i * 97] ^ 0x10);
        else
            bytes = bytes.mid(bytes.indexOf('\n') + 1); // no header: not of this form
        writeAll(file, bytes);

        auto farm = startFarm(demoIn(state));
        QVERIFY(farm->isRunning());
        // Started afresh from the seed, and says where the damaged file went.
        QCOMPARE(jobCount(*farm), 36);
        const QString aside = farm->damagedSnapshot();
        QVERIFY(aside.startsWith(file + ".damaged-"));
        QCOMPARE(readAll(aside), bytes);
        QVERIFY(farm->startNotes().join('\n').contains(aside));
        // The next save writes a new snapshot beside the kept one.
        QVERIFY(farm->save());
        QCOMPARE(readAll(aside), bytes);
        QVERIFY(QDir(state).entryList({"*.tmp"}).isEmpty());
    }

    // A part of the snapshot is decoded within a budget that follows its size only up to a
    // ceiling: jobs with long agendas, saved in one part, came back cut short or not at all.
    // Here the ceiling is lowered so that two jobs of 60 000 frames meet it, as a few jobs of
    // a million frames meet the default one.
    void longJobsComeBackWhole()
    {
        const QString state = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
        vornfarm::Options options = testOptions();
        options.frames = QStringLiteral("off");
        options.stateDir = state;
        constexpr int kFrames = 60000;
        {
            auto farm = startFarm(options);
            QVERIFY(farm->isRunning());
            QWriteLocker locker(&farm->model().lock());
            for (const char* name : {"long one", "long two"}) {
                VnJob job;
                job.setName(name);
                for (int frame = 1; frame <= kFrames; ++frame) {
                    auto* item = new VnWork;
                    vornfarm::RecordFields::assign(*item, 1, VnString(QByteArray::number(frame).constData()));
                    job.agenda().append(item);
                }
                farm->model().takeJob(job);
            }
        }
        vn_set_decode_ceiling(qint64(48) << 20);
        auto farm = startFarm(options);
        vn_set_decode_ceiling(0);
        QVERIFY(farm->isRunning());
        QReadLocker locker(&farm->model().lock());
        QCOMPARE(int(farm->model().jobs().size()), 2);
        for (const auto& [id, job] : farm->model().jobs())
            QCOMPARE(job.agenda().count(), kFrames);
    }

    // Parts are bounded by bytes, whatever the jobs hold: big packages and long agendas, with
    // small jobs between them, all come back whole, also where the decode ceiling is far below
    // what the jobs take together (as a few jobs of 240 MiB packages are above the default
    // one). The bounds are lowered so that small data meets them.
    void bigJobsComeBackWhole_data()
    {
        QTest::addColumn<qint64>("partBytes");
        QTest::addColumn<qint64>("readBytes");
        QTest::newRow("parts of 256 KiB, reads of 4 KiB") << qint64(256 << 10) << qint64(4 << 10);
        QTest::newRow("parts of 8 MiB, reads of 1 MiB") << qint64(8 << 20) << qint64(1 << 20);
    }

    void bigJobsComeBackWhole()
    {
        QFETCH(qint64, partBytes);
        QFETCH(qint64, readBytes);
        const QString state = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
        vornfarm::Options options = testOptions();
        options.frames = QStringLiteral("off");
        options.stateDir = state;
        constexpr int kPackage = 3 << 20;
        constexpr int kFrames = 20000;
        QMap<int, QPair<int, int>> expected; // id: package length, agenda items
        BoundsScope bounds(partBytes, readBytes);
        {
            auto farm = startFarm(options);
            QVERIFY(farm->isRunning());
            QWriteLocker locker(&farm->model().lock());
            for (int i = 0; i < 12; ++i) {
                VnJob job;
                job.setName(QByteArray::number(i).constData());
                const int package = i % 4 == 0 ? kPackage + i : 100;
                const int frames = i % 4 == 1 ? kFrames : 3;
                vornfarm::RecordFields::assign(
                    job, 15, VnString(QByteArray(package, char('a' + i)).constData()));
                for (int frame = 1; frame <= frames; ++frame) {
                    auto* item = new VnWork;
                    vornfarm::RecordFields::assign(
                        *item, 1, VnString(QByteArray::number(frame).constData()));
                    job.agenda().append(item);
                }
                expected.insert(farm->model().takeJob(job), {package, frames});
            }
        }
        const QByteArray file = readAll(vornfarm::Snapshot::snapshotFile(state));
        QVERIFY(file.size() > 4 * kPackage);
        QVERIFY(file.size() > 4 * readBytes);
        // a part of several jobs stays within its bound
        const QVector<Part> parts = partsOf(file);
        QVERIFY(parts.size() > 1);
        for (const Part& part : parts)
            QVERIFY2(part.kind != 'J' || part.jobs == 1 || part.length <= partBytes + 12,
                     QByteArray::number(part.length));

        vn_set_decode_ceiling(qint64(4) << 20);
        auto farm = startFarm(options);
        vn_set_decode_ceiling(0);
        QVERIFY(farm->isRunning());
        QVERIFY(farm->damagedSnapshot().isEmpty());
        QReadLocker locker(&farm->model().lock());
        QCOMPARE(int(farm->model().jobs().size()), expected.size());
        for (const auto& [id, job] : farm->model().jobs()) {
            QVERIFY(expected.contains(id));
            const VnString& data = vornfarm::RecordFields::get<VnString>(job, 15);
            QCOMPARE(data.length(), expected[id].first);
            QCOMPARE(data.at(data.length() - 1), char('a' + job.name().toInt()));
            QCOMPARE(job.agenda().count(), expected[id].second);
        }
    }

    // Read a bounded piece at a time, the snapshot still tells damage from a whole file.
    void damageIsFoundWithBoundedReads()
    {
        BoundsScope bounds(64 << 10, 4 << 10);
        const QString state = savedDemo();
        QVERIFY(!state.isEmpty());
        const QString file = vornfarm::Snapshot::snapshotFile(state);
        QByteArray bytes = readAll(file);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        writeAll(file, bytes);
        auto farm = startFarm(demoIn(state));
        QVERIFY(farm->isRunning());
        QVERIFY(!farm->damagedSnapshot().isEmpty());
        QCOMPARE(readAll(farm->damagedSnapshot()), bytes);
    }

    // A save that cannot complete, for want of memory or on a write error, says so and keeps
    // the previous snapshot; the next start loads that one.
    void failedSaveKeepsThePreviousSnapshot_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("write error") << int(RLIMIT_FSIZE);
        QTest::newRow("memory runs out") << int(RLIMIT_AS);
    }

    void failedSaveKeepsThePreviousSnapshot()
    {
        QFETCH(int, limit);
        const QString state = savedDemo();
        QVERIFY(!state.isEmpty());
        const QString file = vornfarm::Snapshot::snapshotFile(state);
        const QByteArray before = readAll(file);
        auto farm = startFarm(demoIn(state));
        QVERIFY(farm->isRunning());
        {
            // a job whose encoding (grown to four times its need) is far larger than the room
            // left
            QWriteLocker locker(&farm->model().lock());
            VnJob job;
            job.setName("too large to save");
            vornfarm::RecordFields::assign(job, 15, VnString(QByteArray(48 << 20, 'x').constData()));
            farm->model().takeJob(job);
        }
        QString error;
        bool saved = true;
        {
            ResourceLimit room(limit, limit == RLIMIT_AS ? addressSpace() + (16 << 20)
                                                          : before.size() + (1 << 20));
            saved = farm->save(&error);
        }
        QVERIFY(!saved);
        QVERIFY2(error.endsWith("; the previous snapshot is kept"), qPrintable(error));
        QCOMPARE(readAll(file), before);
        QVERIFY(QDir(state).entryList({"*.tmp"}).isEmpty());

        // the farm goes on, and a later save that can complete replaces the snapshot
        QVERIFY(farm->save(&error));
        QVERIFY(readAll(file).size() > (48 << 20));
        farm.reset();
        writeAll(file, before);
        auto restarted = startFarm(demoIn(state));
        QVERIFY(restarted->isRunning());
        QVERIFY(restarted->damagedSnapshot().isEmpty());
        QCOMPARE(jobCount(*restarted), 36);
    }

    void snapshotLoadsWithoutItsReadableCopy()
    {
        const QString state = savedDemo();
        {
            auto farm = startFarm(demoIn(state));
            QVERIFY(farm->isRunning());
            QWriteLocker locker(&farm->model().lock());
            farm->model().jobs().erase(farm->model().jobs().begin());
        }
        // farm.json is for people; a good snapshot loads without it, and a bad one is no harm.
        for (const QByteArray& settings : {QByteArray(), QByteArray("{not json")}) {
            if (settings.isEmpty())
                QFile::remove(vornfarm::Snapshot::settingsFile(state));
            else
                writeAll(vornfarm::Snapshot::settingsFile(state), settings);
            auto farm = startFarm(demoIn(state));
            QVERIFY(farm->isRunning());
            QCOMPARE(jobCount(*farm), 35);
            QVERIFY(farm->damagedSnapshot().isEmpty());
            QVERIFY(farm->readyLine().contains("seed=snapshot jobs=35"));
        }
    }

    void nextIdNearTheLimitIsRefused()
    {
        const QString state = savedDemo();
        {
            auto farm = startFarm(demoIn(state));
            QWriteLocker locker(&farm->model().lock());
            farm->model().setNextJobId(vornfarm::Model::kHighestJobId + 1);
        }
        auto farm = startFarm(demoIn(state));
        QVERIFY(farm->isRunning());
        QVERIFY(!farm->damagedSnapshot().isEmpty());
        QReadLocker locker(&farm->model().lock());
        QVERIFY(farm->model().nextJobId() < 1000);
    }

    void resetClearsWhatTheSeedWritesAgain()
    {
        const QString state = savedDemo();
        const QString logs = state + "/logs/job";
        QVERIFY(QFileInfo(logs).isDir());
        writeAll(state + "/logs/job/stale.out", "a line of a deleted job\n");
        QVERIFY(QDir().mkpath(state + "/frames"));
        writeAll(state + "/frames/stale.png", "old");
        vornfarm::Options options = demoIn(state);
        options.reset = true;
        auto farm = startFarm(options);
        QVERIFY(farm->isRunning());
        QVERIFY(!QFile::exists(state + "/logs/job/stale.out"));
        QVERIFY(!QFile::exists(state + "/frames/stale.png"));
        // The seed's history starts again: the first job's log is its own.
        QCOMPARE(jobCount(*farm), 36);
    }

    void secondFarmOnTheFolderTouchesNothing()
    {
        const QString state = savedDemo();
        auto first = startFarm(demoIn(state));
        QVERIFY(first->isRunning());
        const QByteArray snapshot = readAll(vornfarm::Snapshot::snapshotFile(state));
        const QByteArray supelog = readAll(state + "/logs/supelog");

        vornfarm::Options options = demoIn(state);
        options.reset = true;
        vornfarm::Farm second(options);
        QVERIFY(!second.start());
        QCOMPARE(second.startError(), vornfarm::Farm::StartError::InUse);
        QVERIFY(second.errorString().contains("in use by another farm"));
        QCOMPARE(readAll(vornfarm::Snapshot::snapshotFile(state)), snapshot);
        QCOMPARE(readAll(state + "/logs/supelog"), supelog);
        QVERIFY(first->isRunning());

        // Free again once the first has stopped.
        first.reset();
        QVERIFY(second.start());
    }

    void outputPathsStayInsideTheStateFolder_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "beauty.####.png"
                                  << "/S/frames/7/beauty.####.png";
        QTest::newRow("inside, absolute") << "/S/frames/x.png"
                                          << "/S/frames/x.png";
        QTest::newRow("absolute elsewhere") << "/etc/x.png"
                                            << "/S/outside/etc/x.png";
        QTest::newRow("climbing out") << "../../../../tmp/x.png"
                                      << "/S/outside/tmp/x.png";
        QTest::newRow("beside the folder") << "/S2/x.png"
                                           << "/S/outside/S2/x.png";
        QTest::newRow("dots inside") << "/S/frames/../../etc/x"
                                     << "/S/outside/etc/x";
    }

    void outputPathsStayInsideTheStateFolder()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        VnJob job;
        vornfarm::RecordFields::assign(job, 1, int32_t(7));
        vornfarm::RecordFields::assign(
            job, 15,
            VnString(QStringLiteral("(package=(output=%1))").arg(pattern).toUtf8().constData()));
        QCOMPARE(vornfarm::FrameOutput::patterns(job, "/S", "png"), QStringList{expected});
    }
};

QTEST_GUILESS_MAIN(TestStateFolder)
#include "tst_statefolder.moc"
