/*
 * Tests the path from a list of frame files to the start of an external viewer. Sequence
 * detection, key values and token filling are checked on their own first, then openFramesInViewer
 * runs them together. The launching tests hand it a callback that records the program and
 * arguments, so no process is started and the exact argument list can be compared. The
 * configuration must point at a temporary settings file before paths are remapped, and the
 * remapping setting is state that the tests share.
 */
#include "ui/ExternalViewerLaunch.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "util/Table.h"

#include <QtTest>

using ui::FrameKeys;

namespace {

// Remembers every start instead of running anything.
struct RecordingLauncher
{
    struct Start
    {
        QString program;
        QStringList arguments;
    };
    QList<Start> starts;
    // Answer given to the caller for each start. The start is recorded before this is returned, so
    // failed starts also appear in the list.
    bool succeed = true;

    // The returned callback holds a pointer to this recorder, which must outlive it. It reads the
    // success flag when called, not when created.
    ui::ProgramLauncher launcher()
    {
        return [this](const QString& program, const QStringList& arguments) {
            starts.append({program, arguments});
            return succeed;
        };
    }
};

// Gives ten paths from frame 10 down to frame 1, so callers get input that is not in sorted order.
// For "/r" the first is "/r/a.0010.exr" and the last "/r/a.0001.exr".
QStringList aToJ(const QString& folder)
{
    QStringList paths;
    for (int frame = 10; frame >= 1; --frame)
        paths << QStringLiteral("%1/a.%2.exr").arg(folder).arg(frame, 4, 10, QLatin1Char('0'));
    return paths;
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data runs before the test
// of the same name and supplies its rows.
class TestExternalViewerLaunch : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and removes the folder when destroyed, so the settings path
    // stays valid for all tests.
    QTemporaryDir m_folder;

private slots:
    // Qt Test calls this before the first test, so a remapping in the user's own settings can't
    // change the expected paths.
    void initTestCase()
    {
        // The viewer path remapping reads its (empty) rows from the settings of this test.
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
    }

    void detectFrameSequence_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("paddedPattern");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("frameTexts");

        // The 2 in "shot2" is the same in all names, so the run holding 0001, 0002 and 0010
        // becomes the frame number. The range is numeric, 1 to 10, and four digits give four hash
        // marks.
        QTest::newRow("the run that differs, not the digit of the name")
            << QStringList{"shot2.0010.exr", "shot2.0001.exr", "shot2.0002.exr"} << "shot2.#.exr"
            << "shot2.####.exr" << 1 << 10 << QStringList{"0001", "0002", "0010"};
        // Both the folder digit and the frame differ. The pattern keeps "v1" from the first sorted
        // name.
        QTest::newRow("two runs differ: the later one")
            << QStringList{"v1/a.0001.exr", "v2/a.0002.exr"} << "v1/a.#.exr"
            << "v1/a.####.exr" << 1 << 2 << QStringList{"0001", "0002"};
        // Text order puts f_10.png first, so its two characters after "f_" set the place to read.
        // The same place in the other names holds "8." and "9.", and the expected range therefore
        // starts at 0, not 8.
        QTest::newRow("other widths are read at the first name's place")
            << QStringList{"f_9.png", "f_10.png", "f_8.png"} << "f_#.png"
            << "f_##.png" << 0 << 10 << QStringList{"10", "8.", "9."};
        QTest::newRow("one file") << QStringList{"shot2.0001.exr"} << ""
                                  << "" << 0 << 0 << QStringList();
        // The names differ only in a letter; the digit 1 is equal in both.
        QTest::newRow("no run differs") << QStringList{"a1.exr", "b1.exr"} << ""
                                        << "" << 0 << 0 << QStringList();
        QTest::newRow("none") << QStringList() << ""
                              << "" << 0 << 0 << QStringList();
    }

    void detectFrameSequence()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, pattern);
        QFETCH(QString, paddedPattern);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QStringList, frameTexts);

        const ui::FrameSequence sequence = ui::detectFrameSequence(files);
        // The files come back sorted even when no sequence is found, as the rows with an empty
        // pattern also pass through this check.
        QStringList sorted = files;
        sorted.sort();
        QCOMPARE(sequence.files, sorted);
        QCOMPARE(sequence.pattern, pattern);
        QCOMPARE(sequence.paddedPattern, paddedPattern);
        QCOMPARE(sequence.first, first);
        QCOMPARE(sequence.last, last);
        QCOMPARE(sequence.frameTexts, frameTexts);
    }

    void frameKeysOfAFolder()
    {
        QStringList group = aToJ(QStringLiteral("/r"));
        // Sorting moves a.0001.exr to the front, the file that the path and name keys are expected
        // to describe.
        group.sort();
        const FrameKeys expected = {
            {"FRAME_PATH", "/r"},
            {"FRAME_FILEPATH", "/r/a.0001.exr"},
            {"FRAME_FILENAME", "a.0001.exr"},
            {"FRAME_BASENAME", "a"},
            {"FRAME_EXTENSION", "exr"},
            {"FRAME_START", "1"},
            {"FRAME_END", "10"},
            {"FRAME_HASHED_FILEPATH", "/r/a.#.exr"},
            {"FRAME_PADDED_HASH_FILEPATH", "/r/a.####.exr"},
        };
        QCOMPARE(ui::frameKeys(group), expected);

        // The digit in the folder "take2" must survive, since only the frame number may turn into
        // a hash mark.
        const FrameKeys take = ui::frameKeys({"/r/take2/a.0001.exr", "/r/take2/a.0002.exr"});
        QCOMPARE(take.value("FRAME_HASHED_FILEPATH"), QStringLiteral("/r/take2/a.#.exr"));
        QCOMPARE(take.value("FRAME_END"), QStringLiteral("2"));
    }

    // Without a sequence the range is 1 to 1 and both hashed keys fall back to the plain path. The
    // base name ends at the first dot and the extension starts after the last, so "still.v2.tif"
    // gives "still" and "tif".
    void frameKeysOfOneFile()
    {
        const FrameKeys keys = ui::frameKeys({"/r/still.v2.tif"});
        QCOMPARE(keys.value("FRAME_START"), QStringLiteral("1"));
        QCOMPARE(keys.value("FRAME_END"), QStringLiteral("1"));
        QCOMPARE(keys.value("FRAME_BASENAME"), QStringLiteral("still"));
        QCOMPARE(keys.value("FRAME_EXTENSION"), QStringLiteral("tif"));
        QCOMPARE(keys.value("FRAME_HASHED_FILEPATH"), QStringLiteral("/r/still.v2.tif"));
        QCOMPARE(keys.value("FRAME_PADDED_HASH_FILEPATH"), QStringLiteral("/r/still.v2.tif"));
    }

    void fillFrameKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("repeated") << "{FRAME_START}-{FRAME_END} {FRAME_START}"
                                  << "10-20 10";
        QTest::newRow("unknown and wrong case stay") << "{frame_start} {NO_SUCH_KEY}"
                                                     << "{frame_start} {NO_SUCH_KEY}";
        // The value itself contains a token. Replacing the keys one after another over the whole
        // text could turn it into "/r/20".
        QTest::newRow("a value is not searched again") << "{FRAME_PATH}"
                                                       << "/r/{FRAME_END}";
        QTest::newRow("no tokens") << "-fps 24"
                                   << "-fps 24";
    }

    void fillFrameKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const FrameKeys keys = {
            {"FRAME_START", "10"}, {"FRAME_END", "20"}, {"FRAME_PATH", "/r/{FRAME_END}"}};
        QCOMPARE(ui::fillFrameKeys(text, keys), expected);
    }

    // A path from another user's job may hold blanks and quotes: it stays one argument and
    // reaches the viewer unchanged, whether the template quotes the token or not.
    void valuesStayOneArgument_data()
    {
        QTest::addColumn<QString>("argumentTemplate");
        QTest::addColumn<QStringList>("expected");

        const QString first = QStringLiteral("/r/my shot/it's \"a\".0001.exr");
        const QString hashed = QStringLiteral("/r/my shot/it's \"a\".#.exr");
        // The blank in "my shot" must not split the path, so the template has to be cut into
        // arguments before the values are filled in.
        QTest::newRow("bare tokens") << "-s {FRAME_START} -e {FRAME_END} {FRAME_FILEPATH}"
                                     << QStringList{"-s", "1", "-e", "2", first};
        QTest::newRow("quoted token") << "\"{FRAME_HASHED_FILEPATH}\" --title \"Frames of x\""
                                      << QStringList{hashed, "--title", "Frames of x"};
        // The codes act as real quotes around the token and are gone from the resulting argument.
        QTest::newRow("quote codes of the preference store")
            << "||INVERTED_COMMAS||{FRAME_PATH}||INVERTED_COMMAS|| -x"
            << QStringList{"/r/my shot", "-x"};
        QTest::newRow("token inside an argument")
            << "--in={FRAME_FILENAME}" << QStringList{"--in=it's \"a\".0001.exr"};
        QTest::newRow("shell syntax is text")
            << "; rm -rf {FRAME_PATH} $(id)"
            << QStringList{";", "rm", "-rf", "/r/my shot", "$(id)"};
    }

    void valuesStayOneArgument()
    {
        QFETCH(QString, argumentTemplate);
        QFETCH(QStringList, expected);
        RecordingLauncher recorder;
        // The second frame is passed first, yet the expected file is 0001, so the order of the
        // input must not matter.
        const QStringList paths = {QStringLiteral("/r/my shot/it's \"a\".0002.exr"),
                                   QStringLiteral("/r/my shot/it's \"a\".0001.exr")};
        // The result counts successful starts. Both frames lie in one folder and form one
        // sequence, hence 1.
        QCOMPARE(ui::openFramesInViewer("/opt/viewer/bin/view", argumentTemplate, paths,
                                        recorder.launcher()),
                 1);
        QCOMPARE(recorder.starts.size(), 1);
        QCOMPARE(recorder.starts.first().program, QStringLiteral("/opt/viewer/bin/view"));
        QCOMPARE(recorder.starts.first().arguments, expected);
    }

    void onceForEachFolderInSortedOrder()
    {
        // Paths are remapped for the viewer before they are grouped.
        config::ConfigManager::get(UI_VIEWER_PATH_REMAPPING)
            ->setValue(QVariant::fromValue(type::Table({{"/projects/", "/r/"}})));
        // The remapping turns "/projects/b" into "/r/b". Those paths are passed first but must
        // start last; sorting them before the remapping would put them first.
        RecordingLauncher recorder;
        QStringList paths = aToJ(QStringLiteral("/projects/b"));
        paths << QStringLiteral("/r/a/single.exr") << aToJ(QStringLiteral("/r/a/seq"));
        QCOMPARE(ui::openFramesInViewer("viewer",
                                        "{FRAME_PATH} {FRAME_START} {FRAME_END} "
                                        "{FRAME_PADDED_HASH_FILEPATH}",
                                        paths, recorder.launcher()),
                 3);
        QCOMPARE(recorder.starts.size(), 3);
        // Groups follow the sorted file paths, not the folder names: "/r/a/seq/..." comes before
        // "/r/a/single.exr" because "e" sorts before "i".
        QCOMPARE(recorder.starts.at(0).arguments,
                 (QStringList{"/r/a/seq", "1", "10", "/r/a/seq/a.####.exr"}));
        QCOMPARE(recorder.starts.at(1).arguments,
                 (QStringList{"/r/a", "1", "1", "/r/a/single.exr"}));
        QCOMPARE(recorder.starts.at(2).arguments,
                 (QStringList{"/r/b", "1", "10", "/r/b/a.####.exr"}));
        // Puts back the empty table, because later tests read the same setting.
        config::ConfigManager::get(UI_VIEWER_PATH_REMAPPING)
            ->setValue(QVariant::fromValue(type::Table()));
    }

    // Two folders mean two attempts: the first failure must not stop the second, and neither adds
    // to the result.
    void failedStartsAreNotCounted()
    {
        RecordingLauncher recorder;
        recorder.succeed = false;
        QCOMPARE(ui::openFramesInViewer("viewer", "{FRAME_PATH}", {"/r/a/1.exr", "/r/b/1.exr"},
                                        recorder.launcher()),
                 0);
        QCOMPARE(recorder.starts.size(), 2);
    }

    void noFramesStartNothing()
    {
        RecordingLauncher recorder;
        QCOMPARE(ui::openFramesInViewer("viewer", "{FRAME_PATH}", {}, recorder.launcher()), 0);
        QVERIFY(recorder.starts.isEmpty());
    }
};

// Supplies a main function with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestExternalViewerLaunch)
#include "tst_externalviewerlaunch.moc"
