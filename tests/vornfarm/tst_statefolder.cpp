// The state folder under careless use: damaged snapshots, a reset, two farms on one folder,
// and output paths that point elsewhere.
#include "FarmFixture.h"
#include "FrameOutput.h"
#include "RecordFields.h"
#include "Snapshot.h"

#include "VnLimits.h"
#include "VnWork.h"

#include <QDir>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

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
