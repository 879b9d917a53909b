/*
 * Runs the path remapping for external viewers against the real configuration, using a settings
 * file in a temporary folder. Each test stores a value under UI_VIEWER_PATH_REMAPPING and then
 * calls remapViewerPath, which takes its rows from there. The stored value outlives a test, so
 * each test sets its own before calling. A recording logger collects warnings, and init empties it
 * before every test and table row.
 */
#include "RecordingLogger.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "util/Constants.h"
#include "util/StringMap.h"
#include "util/Table.h"
#include "util/ViewerPath.h"

#include <QtTest>

// Rows of UI_VIEWER_PATH_REMAPPING applied to the paths the external viewers open.
class TestViewerPath : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

    static void setRows(const type::Table& rows)
    {
        config::ConfigManager::get(UI_VIEWER_PATH_REMAPPING)->setValue(QVariant::fromValue(rows));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The arguments name the settings file, so this comes before the first test stores a
        // value.
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    }

    void init() { m_warnings->clear(); }

    void remapsTheStartOfThePath_data()
    {
        QTest::addColumn<type::Table>("rows");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        const QString uncPath = QStringLiteral("\\\\server\\share\\shot\\a.exr");
        QTest::newRow("share to drive")
            << type::Table({{"\\\\server\\share", "X:"}}) << uncPath << "X:/shot/a.exr";
        // Pattern and path are brought to the same slashes before matching: this pattern and the
        // backslash form above both fit the path.
        QTest::newRow("letter case of the pattern does not matter")
            << type::Table({{"//SERVER/Share", "X:"}}) << uncPath << "X:/shot/a.exr";
        QTest::newRow("no rows keeps backslashes") << type::Table() << uncPath << uncPath;
        // A row without a replacement counts as no row at all, so the backslashes stay as well.
        QTest::newRow("one-cell row is skipped")
            << type::Table({{"\\\\server\\share"}}) << uncPath << uncPath;
        // Nothing is replaced, yet the path changes: once there is a usable row, backslashes
        // become slashes and the leading pair shrinks to one.
        QTest::newRow("only the start is replaced")
            << type::Table({{"shot", "X:"}}) << uncPath << "/server/share/shot/a.exr";
        // If only the first alternative were tied to the start, "shot" would match in the middle
        // of the path.
        QTest::newRow("alternatives match only at the start")
            << type::Table({{"/other|shot", "Y:"}}) << uncPath << "/server/share/shot/a.exr";
        QTest::newRow("the pattern is an expression")
            << type::Table({{"/[a-z]+/share", "/mnt/share"}}) << uncPath << "/mnt/share/shot/a.exr";
        // The second row matches only what the first one produced: /server/share/shot becomes
        // /mnt/s/shot and then /local.
        QTest::newRow("rows apply one after another")
            << type::Table({{"/server/share", "/mnt/s"}, {"/mnt/s/shot", "/local"}}) << uncPath
            << "/local/a.exr";
        // The group reference $1 is not expanded, but the backslash in the replacement still turns
        // into a slash.
        QTest::newRow("replacement is literal")
            << type::Table({{"/(server)/share", "$1-\\1"}}) << uncPath << "$1-/1/shot/a.exr";
        QTest::newRow("invalid pattern is skipped, later rows apply")
            << type::Table({{"/server/(share", "Z:"}, {"/server/share", "X:"}}) << uncPath
            << "X:/shot/a.exr";
    }

    void remapsTheStartOfThePath()
    {
        QFETCH(type::Table, rows);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        setRows(rows);
        QCOMPARE(util::remapViewerPath(path), expected);
    }

    void invalidPatternIsReported()
    {
        setRows(type::Table({{"/server/(share", "Z:"}}));
        // The path begins with the very text of the broken pattern, so falling back to a literal
        // comparison would change it and be noticed.
        const QString path = QStringLiteral("/server/(share/a.exr");
        QCOMPARE(util::remapViewerPath(path), path);
        const QStringList warnings = m_warnings->messages();
        // One call gives one warning; init has removed those from the table rows before.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(
                     QStringLiteral("Skipped the viewer path remapping of '/server/(share': ")),
                 qPrintable(warnings.first()));
    }

    // The preference's own type is a string map, which the settings view writes.
    void stringMapPairsAreRows()
    {
        const StringMap pairs{{"\\\\server\\share", "X:"}};
        config::ConfigManager::get(UI_VIEWER_PATH_REMAPPING)->setValue(QVariant::fromValue(pairs));
        QCOMPARE(util::remapViewerPath(QStringLiteral("\\\\server\\share\\a.exr")),
                 QStringLiteral("X:/a.exr"));
    }

    void valueOfAnotherTypeGivesNoRows()
    {
        // A plain string is neither a table nor a string map. The path keeps its backslash, just
        // as it does with an empty table.
        config::ConfigManager::get(UI_VIEWER_PATH_REMAPPING)->setValue(QStringLiteral("X:"));
        QCOMPARE(util::remapViewerPath(QStringLiteral("C:\\a.exr")), QStringLiteral("C:\\a.exr"));
    }
};

QTEST_MAIN(TestViewerPath)
#include "tst_viewerpath.moc"
