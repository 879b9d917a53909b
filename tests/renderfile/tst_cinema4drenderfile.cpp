// The Cinema 4D take reader against an in-memory exchange library that loads through the host's
// hooks, and the program's own backend, which has no library behind it.
#include "../tsm/RecordingLogger.h"
#include "FakeMelange.h"
#include "MessageCapture.h"

#include "logging/LogManager.h"
#include "renderfile/pack/Cinema4DRenderFile.h"

#include <QTemporaryDir>
#include <QtTest>

using renderfile::pack::Cinema4DRenderFile;

namespace {

// A weight tag's hyper file: two point weights and one polygon record, in the layout of its
// version.
std::unique_ptr<MemoryHyperFile> weightTagFile(melange::Int32 version)
{
    auto file = std::make_unique<MemoryHyperFile>(version);
    const float points[] = {0.25f, 0.5f};
    const float polygon[] = {1, 2, 3, 4};
    file->writeInt32(2);
    file->writeInt32(1);
    // The version chooses the layout as the reader does: up to lastValueByValueVersion single
    // floats, above it arrays.
    if (version > melange::HNWeightTagData::lastValueByValueVersion) {
        file->writeFloat32Array(points, sizeof(float), 2);
        // With one polygon each corner's column has a single element, so four arrays of one float
        // follow: 1, 2, 3 and 4. The step of 16 is the size of a record of four floats.
        for (const float& corner : polygon)
            file->writeFloat32Array(&corner, 16, 1);
    } else {
        for (float value : points)
            file->writeFloat32(value);
        for (float value : polygon)
            file->writeFloat32(value);
    }
    return file;
}

} // namespace

class TestCinema4DRenderFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_document;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The name has a non-ASCII letter so that takeTreeInPreOrder can check that the path
        // reaches the library as UTF-8. Three bytes are enough, as the fake library supplies the
        // takes from memory.
        QFile file(m_dir.filePath(QStringLiteral("shot ü.c4d")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("C4D") == 3);
        m_document = file.fileName();
        logging::LogManager::addLogger(QStringLiteral("WARNING"), m_warnings);
    }

    // First: the warning comes once per process.
    void programBackendWarnsOnce()
    {
        // No fake library is installed here, so the readers meet the program's own backend. Two of
        // them must log one warning between them, and it must go to the logger, not to Qt's
        // messages.
        MessageCapture messages;
        QVERIFY(Cinema4DRenderFile(m_document).takeNames().isEmpty());
        QVERIFY(Cinema4DRenderFile(m_document).takeNames().isEmpty());
        QCOMPARE(m_warnings->messages(),
                 QStringList{"Cinema 4D scenes cannot be read: this build has no Cinema 4D SDK"});
        QVERIFY(messages.taken().isEmpty());
    }

    void takeTreeInPreOrder_data()
    {
        QTest::addColumn<int>("version");
        // Version 0 stands for no weight tag; the other two lie on either side of the change of
        // layout.
        QTest::newRow("no weight tag") << 0;
        QTest::newRow("weight tag value by value") << 11924;
        QTest::newRow("weight tag in arrays") << 11925;
    }

    void takeTreeInPreOrder()
    {
        QFETCH(int, version);
        InstalledFakeMelange library;
        // A1 is added last but belongs under A, so the walk has to give Main, A, A1, B: children
        // come before the next sibling, whatever the order of adding.
        FakeTake* main = library.add("Main");
        FakeTake* a = library.add("A", main);
        library.add("B", main);
        library.add("A1", a);
        if (version)
            library.weightTagFile = weightTagFile(version);

        MessageCapture messages;
        QCOMPARE(Cinema4DRenderFile(m_document).takeNames(), (QStringList{"Main", "A", "A1", "B"}));
        QVERIFY(messages.taken().isEmpty());
        QCOMPARE(library.lastPath, m_document.toUtf8());
        QCOMPARE(library.lastFilter, 1);
        // Each filename object made for the library must be deleted again, and the loaded document
        // freed exactly once.
        QCOMPARE(library.filenamesDeleted, library.filenamesMade);
        QCOMPARE(library.documentsFreed, 1);
        if (version) {
            QVERIFY(library.weightTagRead);
            QCOMPARE(library.weightTagPoints, 2);
        }
    }

    void mainTakeSiblingsAreWalked()
    {
        // Takes added without a parent are siblings of the main take. The walk must go on to them
        // and down into their children, not stop after the first tree.
        InstalledFakeMelange library;
        library.add("Main");
        FakeTake* second = library.add("Second");
        library.add("Child of second", second);
        library.add("Third");
        QCOMPARE(Cinema4DRenderFile(m_document).takeNames(),
                 (QStringList{"Main", "Second", "Child of second", "Third"}));
    }

    void unnamedTakeKeepsItsPlace()
    {
        InstalledFakeMelange library;
        FakeTake* main = library.add("Main");
        library.add(QByteArray(), main);
        library.add("Ünïcode", main);
        const QStringList names = Cinema4DRenderFile(m_document).takeNames();
        QCOMPARE(names, (QStringList{"Main", QString(), "Ünïcode"}));
        // QCOMPARE treats a null and an empty string as equal, so the null needs its own check.
        // The entry stays in the list to keep the names after it in position.
        QVERIFY(names.at(1).isNull());
    }

    void longSiblingChain()
    {
        InstalledFakeMelange library;
        // A walk that recursed once per sibling would risk running out of stack at this length;
        // siblings have to be taken in a loop.
        for (int i = 0; i < 200000; ++i)
            library.add(QByteArray::number(i));
        const QStringList names = Cinema4DRenderFile(m_document).takeNames();
        QCOMPARE(names.size(), 200000);
        QCOMPARE(names.last(), QStringLiteral("199999"));
    }

    void nothingToWalk_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("hasTakeData");
        QTest::addColumn<bool>("hasMainTake");
        QTest::addColumn<int>("freed");
        // A document that loads must be freed even when it holds nothing to walk. When loading
        // fails there is none, hence 0 in the last row.
        QTest::newRow("no take data") << true << false << true << 1;
        QTest::newRow("no main take") << true << true << false << 1;
        QTest::newRow("does not load") << false << true << true << 0;
    }

    void nothingToWalk()
    {
        QFETCH(bool, loads);
        QFETCH(bool, hasTakeData);
        QFETCH(bool, hasMainTake);
        QFETCH(int, freed);
        InstalledFakeMelange library;
        if (hasMainTake)
            library.add("Main");
        library.loads = loads;
        library.hasTakeData = hasTakeData;
        MessageCapture messages;
        QVERIFY(Cinema4DRenderFile(m_document).takeNames().isEmpty());
        QCOMPARE(library.loadCount, 1);
        QCOMPARE(library.documentsFreed, freed);
        // The filename object is released on all three paths, the failed load included.
        QCOMPARE(library.filenamesDeleted, 1);
        QVERIFY(messages.taken().isEmpty());
    }

    void notAFileIsNotLoaded_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.c4d"));
        QTest::newRow("directory") << m_dir.path();
    }

    void notAFileIsNotLoaded()
    {
        QFETCH(QString, path);
        InstalledFakeMelange library;
        library.add("Main");
        QVERIFY(Cinema4DRenderFile(path).takeNames().isEmpty());
        // The path must be turned away before a filename object is made or a load attempted; the
        // sum is zero when neither happened.
        QCOMPARE(library.filenamesMade + library.loadCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestCinema4DRenderFile)
#include "tst_cinema4drenderfile.moc"
