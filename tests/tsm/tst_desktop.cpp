/*
 * Checks that paths and arguments reach the desktop and other programs unchanged, whatever blanks,
 * quotes or shell characters they hold. Folder opening is observed through a URL handler that
 * records the request. Detached starts are observed through files that touch creates, since a
 * file's name shows exactly which argument arrived.
 */
#include "util/Desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Receives what the desktop would have been asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void openFolderPassesThePathAsOne_data();
    void openFolderPassesThePathAsOne();
    void splitArguments_data();
    void splitArguments();
    void startDetachedProgramKeepsEachArgumentWhole();
    void filledTemplateValuesStayOneArgumentEach();

private:
    static QStringList startTouchAndWait(const QTemporaryDir& folder, const QStringList& arguments,
                                         int expectedFiles);
};

void TestDesktop::openFolderPassesThePathAsOne_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("blank") << "/tmp/render output";
    QTest::newRow("double quote") << "/tmp/a\"b";
    QTest::newRow("ampersand and semicolon") << "/tmp/a & rm -rf x; echo";
    QTest::newRow("dollar and backtick") << "/tmp/$(id)`id`";
}

void TestDesktop::openFolderPassesThePathAsOne()
{
    QFETCH(QString, path);
    OpenedUrls opened;
    // While this handler is set, QDesktopServices hands file URLs to the named slot, so no file
    // manager opens.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    util::openFolder(path);
    // Removed before the checks, because a failing check returns from the method at once and would
    // skip this line.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(opened.urls.size(), 1);
    QVERIFY(opened.urls.first().isLocalFile());
    QCOMPARE(opened.urls.first().toLocalFile(), path);
}

void TestDesktop::splitArguments_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("blanks separate") << "-a  b c" << QStringList{"-a", "b", "c"};
    // The quotes only group and are dropped, while the braces of the placeholder pass through
    // untouched.
    QTest::newRow("quotes group") << R"(--file "{FRAME_FILEPATH}" -x)"
                                  << QStringList{"--file", "{FRAME_FILEPATH}", "-x"};
    QTest::newRow("quoted blank") << R"("a b" c)" << QStringList{"a b", "c"};
    QTest::newRow("empty") << "" << QStringList();
}

void TestDesktop::splitArguments()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, expected);
    QCOMPARE(util::splitArguments(commandLine), expected);
}

// Runs touch on the arguments and returns the sorted names found in the folder. If touch is
// missing or does not start, the marker text comes back instead, which matches no expected list.
QStringList TestDesktop::startTouchAndWait(const QTemporaryDir& folder,
                                           const QStringList& arguments, int expectedFiles)
{
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    if (touch.isEmpty() || !util::startDetachedProgram(touch, arguments))
        return {QStringLiteral("<not started>")};
    // The detached program runs on its own; a slow machine gets a generous limit.
    const auto files = [&folder] {
        return QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    };
    // The result of the wait is not needed: after a timeout the list as it stands is returned, and
    // the caller's comparison shows what is absent.
    QTest::qWaitFor([&] { return files().size() >= expectedFiles; }, 30000);
    return files();
}

void TestDesktop::startDetachedProgramKeepsEachArgumentWhole()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = QStringLiteral("a b;c\"d & e $(id)");
    QCOMPARE(startTouchAndWait(folder, {folder.filePath(name)}, 1), QStringList{name});
}

void TestDesktop::filledTemplateValuesStayOneArgumentEach()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The template is split first; then each argument gets its value.
    const QStringList templateArguments = util::splitArguments(R"("{FIRST}" "{SECOND}")");
    const QString first = folder.filePath(QStringLiteral("one two"));
    // This value contains a quote, a blank and a quote, which would look like an argument boundary
    // if it were filled in before splitting. Split first, the template gives two arguments, and
    // they remain two.
    const QString second = folder.filePath(QStringLiteral("three\" \"four"));
    QStringList arguments;
    for (QString argument : templateArguments) {
        argument.replace(QStringLiteral("{FIRST}"), first);
        argument.replace(QStringLiteral("{SECOND}"), second);
        arguments.append(argument);
    }
    QCOMPARE(startTouchAndWait(folder, arguments, 2), (QStringList{"one two", "three\" \"four"}));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
