// Panel plugins built from Python, the code editor's Python highlighting and the Python
// console, with the real interpreter and the stand-in farm.

#include "../tsm/StandInFarm.h"
#include "PluginTestHost.h"

#include "logging/ILogger.h"
#include "logging/LogManager.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/pack/PanelPlugin.h"
#include "plugin/pack/PythonHighlightRules.h"
#include "python/PythonEnvironment.h"
#include "ui/widget/CodeEditor.h"
#include "ui/widget/PanelPluginWidget.h"
#include "ui/widget/PythonConsole.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using plugin::PluginManager;
using plugin::pack::PanelPlugin;
using ui::widget::PanelPluginWidget;

namespace {

// The foreground colour the highlighter gave the character at a position of the text.
QColor colourAt(const QTextDocument* document, int position)
{
    // Format ranges count from the start of their paragraph, so the document position is turned
    // into an offset within the block. For text on one line the block starts at 0 and both numbers
    // agree.
    const QTextBlock block = document->findBlock(position);
    const int offset = position - block.position();
    QColor found;
    // Ranges may overlap; the last one that covers the offset wins. If none covers it the result
    // is an invalid QColor, which equals none of the colours the tests expect.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length)
            found = range.format.foreground().color();
    }
    return found;
}

} // namespace

// Qt Test runs the slots in the order declared here, with initTestCase first and cleanupTestCase
// last. They share one farm, one Python interpreter, one window and one panels folder, so whatever
// a test leaves in these is still there for the next one.
class TestPanelPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void highlighting_data();
    void highlighting();
    void samplePanelInItsDock();
    void editsRebuildOnceAfterTheLast();
    void failedBuildsLeaveNoWidget();
    void jobChangesRebuildVisiblePanels();
    void editControls();
    void panelWithoutName();
    void saveKeepsText();
    void failedSaveKeepsTheFile();
    void consoleRuns();

private:
    // Writes a panel's source as UTF-8 into the shared folder and returns its full path, or an
    // empty string if the file can't be opened. A name used twice overwrites the earlier file.
    QString writePanel(const QString& name, const QString& body);

    QTemporaryDir m_appDir;
    // Files stay here until the test object goes. Give each test its own file names:
    // panelWithoutName loads the whole folder, including the panels that earlier tests wrote.
    QTemporaryDir m_panels;
    std::unique_ptr<vornfarm::Farm> m_farm;
    // A raw pointer because cleanupTestCase has to choose the moment of deletion. Creating a
    // widget as a member works only because QTEST_MAIN makes the application before the test
    // object.
    QMainWindow* m_window = new QMainWindow;
    FakeHost m_host;
    // Shared with the log manager, which writes warnings into it while panelWithoutName reads them
    // back.
    std::shared_ptr<Recorder> m_warnings = std::make_shared<Recorder>();
};

void TestPanelPlugins::initTestCase()
{
    m_farm = startStandInFarm(
        [](vornfarm::Options& options) { options.frames = QStringLiteral("off"); });
    QVERIFY(m_farm->isRunning());
    // QFile::copy does not create folders, so the target folder has to exist before vnui.py is
    // copied.
    QVERIFY(QDir().mkpath(m_appDir.path() + "/plugins/python"));
    const QString shipped = qEnvironmentVariable("VORNUI_RESOURCES") + "/plugins/python/vnui.py";
    QVERIFY(QFile::copy(shipped, m_appDir.path() + "/plugins/python/vnui.py"));
    // Set before the interpreter starts and the Python plugins run, because the copy of vnui.py
    // lies under this directory.
    util::setApplicationDirectory(m_appDir.path());
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
    python::PythonEnvironment::start();
    util::runPythonPlugins(util::mainPythonModule(), QStringLiteral("python"));

    logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    // The host gets its window before the plugin manager gets the host, so the manager never sees
    // a host without one.
    m_host.window = m_window;
    PluginManager::setMainWindow(&m_host);
    PluginManager::initPluginTypes();
}

void TestPanelPlugins::cleanupTestCase()
{
    // As the program ends: the window (with the panels' docks) goes, then the interpreter.
    QVERIFY(!m_window->findChildren<QDockWidget*>().isEmpty());
    // Deleting the window deletes its docks too, as its children, along with the widgets that
    // Python built inside them. Those must not outlive the interpreter, so this can't move below
    // the shutdown.
    delete m_window;
    python::PythonEnvironment::shutdown();
    m_farm->stop();
}

QString TestPanelPlugins::writePanel(const QString& name, const QString& body)
{
    const QString path = m_panels.path() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The file is closed and flushed when it goes out of scope on return, so the caller can load
    // the panel from the path at once.
    file.write(body.toUtf8());
    return path;
}

void TestPanelPlugins::highlighting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part"); // the first character of this part is checked
    QTest::addColumn<QColor>("colour");
    const QColor yellow(255, 255, 0), green(0, 255, 0), cyan(0, 255, 255), text(255, 64, 255),
        builtin(173, 185, 255);
    QTest::newRow("True after the keywords") << "x = True"
                                             << "True" << green;
    QTest::newRow("keyword") << "while x:"
                             << "while" << yellow;
    QTest::newRow("comment") << "x = 1  # x"
                             << "# x" << cyan;
    // The comment colour has to win over the keyword colour that "if" gets elsewhere.
    QTest::newRow("keyword in a comment") << "# if not"
                                          << "if" << cyan;
    // The first "c" is at position 14, after the closing quote. It is expected in the comment
    // colour: the rules take everything from the hash on as a comment, even when the hash stands
    // inside quotes.
    QTest::newRow("hash inside quotes") << "s = 'a # b' + c"
                                        << "c" << cyan;
    // The "3" is at position 11. It is expected in the colour of quoted text, not in the green
    // that the QWidget row expects for a class name.
    QTest::newRow("digit in a class name") << "v = QVector3D()"
                                           << "3" << text;
    QTest::newRow("class name") << "w = QWidget()"
                                << "QWidget" << green;
    QTest::newRow("import") << "from vn import x"
                            << "import" << yellow;
    QTest::newRow("built-in") << "print(len(x))"
                              << "len" << builtin;
    // The search finds the first "pprint", at position 0, so the name before the dot is what gets
    // checked.
    QTest::newRow("dotted built-in") << "pprint.pprint(x)"
                                     << "pprint" << builtin;
    // The word begins with the keyword "class". If keywords matched inside longer words, its first
    // letter would come out yellow.
    QTest::newRow("whole words only") << "classmethod(f)"
                                      << "classmethod" << builtin;
    // Quotes win over class names: the same word that is green in the "class name" row takes the
    // quoted colour here.
    QTest::newRow("quoted") << "s = \"QWidget\""
                            << "QWidget" << text;
    QTest::newRow("operator") << "a = b"
                              << "=" << QColor(255, 255, 255);
}

void TestPanelPlugins::highlighting()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(QColor, colour);
    ui::widget::CodeEditor editor;
    // The rules are set before the text, and the colours are read straight afterwards without
    // running the event loop.
    editor.setRules(plugin::pack::PythonHighlightRules());
    editor.setPlainText(text);
    QCOMPARE(colourAt(editor.document(), text.indexOf(part)), colour);
}

void TestPanelPlugins::samplePanelInItsDock()
{
    // Submits a job with notes from Python and reads its id back out of the main module. If the
    // script fails the id is 0 and the check below stops the test.
    const int id = util::mainPythonModule().exec(
                       "noted = vn.submit({'name': 'n', 'agenda': ['1'], 'notes': 'fix the "
                       "hair'})[0]['id']")
                       ? util::mainPythonModule().integer("noted")
                       : 0;
    QVERIFY(id > 0);
    PluginManager::readPanelPlugins(qEnvironmentVariable("VORNUI_RESOURCES") + "/plugins/panels");
    // The cast gives null both when no such plugin was found and when it is of another type, so
    // one check covers the two cases.
    const auto panel = std::dynamic_pointer_cast<PanelPlugin>(
        PluginManager::getPlugin("panel", "panel", "Job Notes"));
    QVERIFY(panel && panel->dock());
    // The title is padded with blanks while the object name is the bare panel name. QMainWindow
    // identifies docks by object name when it saves and restores its layout.
    QCOMPARE(panel->dock()->windowTitle(), QStringLiteral("  Job Notes   "));
    QCOMPARE(panel->dock()->objectName(), QStringLiteral("Job Notes"));
    QVERIFY(panel->updatesOnJobChange());

    QMenu panels;
    PluginManager::buildPanelsMenu(&panels);
    // The menu holds the dock's own toggle action, so its check mark follows the dock even when
    // the dock is closed by other means.
    QVERIFY(panels.actions().contains(panel->dock()->toggleViewAction()));
    QCOMPARE(m_window->dockWidgetArea(panel->dock()), Qt::RightDockWidgetArea);

    // Without a selection the panel says so; its widgets came from Python.
    PanelPluginWidget* widget = panel->widget();
    QVERIFY(widget->pluginWidget());
    const auto labels = widget->pluginWidget()->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.first()->text(), QStringLiteral("No job selected"));
    QVERIFY(widget->pluginWidget()->findChild<QPushButton*>());

    // A selected job: the panel, once rebuilt, shows its notes.
    util::mainPythonModule().exec(QStringLiteral("import PythonQt\n"
                                                 "class _Job:\n    def id(self): return %1\n"
                                                 "class _Selection:\n"
                                                 "    def selectedJobs(self): return [_Job()]\n"
                                                 "PythonQt.tsm.VornUI = _Selection")
                                      .arg(id));
    // The window must be on screen before the selection changes, since a closed panel ignores job
    // changes.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    panel->jobSelectionChanged(id);
    // Looked up again after the rebuild, because the labels found earlier belonged to the widget
    // that the rebuild replaced.
    const auto notes = widget->pluginWidget()->findChild<QPlainTextEdit*>();
    QVERIFY(notes);
    // The farm is asked off the window's thread; the notes follow its answer.
    QTRY_COMPARE_WITH_TIMEOUT(notes->toPlainText(), QStringLiteral("fix the hair"), 30000);
    // Remembering the pointer shows whether a rebuild took place: a new build would put another
    // widget here.
    QWidget* built = widget->pluginWidget();
    panel->jobSelectionChanged(id); // the same job again builds nothing
    QCOMPARE(widget->pluginWidget(), built);

    m_window->resize(900, 700);
    QVERIFY(m_window->grab().save(QDir::temp().filePath("vornui-panel-job-notes.png")));
    widget->editButton()->setChecked(true);
    QVERIFY(m_window->grab().save(QDir::temp().filePath("vornui-panel-job-notes-editing.png")));
    widget->editButton()->setChecked(false);
    // The interpreter is shared, so the fake selection is removed to keep it out of the later
    // tests.
    util::mainPythonModule().exec("del PythonQt.tsm.VornUI");
}

void TestPanelPlugins::editsRebuildOnceAfterTheLast()
{
    // The counter is read back from the module's globals, so it survives the source being
    // evaluated again. The first build makes it 1, and the next evaluation starts from 1 instead
    // of 0.
    const QString path = writePanel(
        "counting.py", "from PySide2 import QtWidgets\n"
                       "builds = globals().get('builds', 0)\n"
                       "class UserUIPlugin(object):\n"
                       "    name = 'Counting'\n    type = 'panel'\n    context = 'panel'\n"
                       "    def build_layout(self):\n"
                       "        global builds\n        builds += 1\n"
                       "        layout = QtWidgets.QVBoxLayout()\n"
                       "        layout.addWidget(QtWidgets.QLabel('build %d' % builds))\n"
                       "        return layout\n");
    PanelPlugin panel(path);
    PanelPluginWidget* widget = panel.widget();
    QCOMPARE(widget->module().integer("builds"), 1);

    QElapsedTimer sinceLastEdit;
    for (int edit = 0; edit < 3; ++edit) {
        widget->codeEditor()->appendPlainText(QStringLiteral("# edit %1").arg(edit));
        // Restarted on each pass, so the time measured below runs from the last edit and not from
        // the first.
        sinceLastEdit.start();
        QVERIFY(widget->rebuildPending());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!widget->rebuildPending(), 10000);
    // The 100 ms of slack allows for a timer that fires slightly early.
    QVERIFY(sinceLastEdit.elapsed() >= PanelPluginWidget::kRebuildDelayMs - 100);
    // Three edits lead to one rebuild, so the count goes from 1 to 2, not to 4.
    QCOMPARE(widget->module().integer("builds"), 2);
    QCOMPARE(widget->pluginWidget()->findChild<QLabel*>()->text(), QStringLiteral("build 2"));

    // A syntax error keeps the last version that evaluated.
    widget->codeEditor()->appendPlainText(QStringLiteral("def (:"));
    // The broken source is not evaluated, but a build still runs with the class already in the
    // module. That is why the label moves on from "build 2" to "build 3".
    QTRY_VERIFY_WITH_TIMEOUT(!widget->rebuildPending(), 10000);
    QCOMPARE(widget->pluginWidget()->findChild<QLabel*>()->text(), QStringLiteral("build 3"));
}

void TestPanelPlugins::failedBuildsLeaveNoWidget()
{
    // The layout method looks up "fail" each time it runs, so the test can switch between failure
    // and success without touching the source.
    const QString path =
        writePanel("failing.py", "from PySide2 import QtWidgets\n"
                                 "class UserUIPlugin(object):\n"
                                 "    name = 'Failing'\n    type = 'panel'\n    context = 'panel'\n"
                                 "    def build_layout(self):\n"
                                 "        if globals().get('fail'):\n"
                                 "            raise RuntimeError('no layout')\n"
                                 "        layout = QtWidgets.QVBoxLayout()\n"
                                 "        layout.addWidget(QtWidgets.QLabel('ok'))\n"
                                 "        return layout\n");
    PanelPlugin panel(path);
    PanelPluginWidget* widget = panel.widget();
    QVERIFY(widget->pluginWidget());
    widget->module().exec("fail = True");
    widget->buildUI();
    // The widget from the earlier successful build must be gone as well; a failed build does not
    // leave the old one showing.
    QVERIFY(!widget->pluginWidget());
    // The exception's text ends up in the module's "error" variable.
    QCOMPARE(widget->module().text("error"), QStringLiteral("no layout"));
    QVERIFY(widget->editButton()); // the edit controls stay
    widget->module().exec("fail = False");
    widget->buildUI();
    QVERIFY(widget->pluginWidget());
}

void TestPanelPlugins::jobChangesRebuildVisiblePanels()
{
    const QString path = writePanel(
        "following.py", "from PySide2 import QtWidgets\n"
                        "builds = globals().get('builds', 0)\n"
                        "class UserUIPlugin(object):\n"
                        "    name = 'Following'\n    type = 'panel'\n    context = 'panel'\n"
                        "    update_on_job_change = True\n"
                        "    def build_layout(self):\n"
                        "        global builds\n        builds += 1\n"
                        "        return QtWidgets.QVBoxLayout()\n");
    PanelPlugin panel(path);
    const python::Module& module = panel.widget()->module();
    QCOMPARE(module.integer("builds"), 1);
    panel.jobSelectionChanged(5); // a closed panel does not even note the job
    QCOMPARE(module.integer("builds"), 1);
    panel.dock()->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.dock()));
    // Job 5 was sent while the panel was closed. Had it been noted then, this call would count as
    // a repeat and build nothing. Instead the count goes from 1 to 2 here, stays there for the
    // repeat, and reaches 3 with job 6.
    panel.jobSelectionChanged(5);
    panel.jobSelectionChanged(5);
    QCOMPARE(module.integer("builds"), 2);
    panel.jobSelectionChanged(6);
    QCOMPARE(module.integer("builds"), 3);
}

void TestPanelPlugins::editControls()
{
    const QString path = writePanel("controls.py", "class UserUIPlugin(object):\n"
                                                   "    name = 'Controls'\n    type = 'panel'\n");
    PanelPlugin panel(path);
    PanelPluginWidget* widget = panel.widget();
    // A child of a hidden dock is never visible. Without this the checks for hidden controls would
    // pass whatever their state, and the later ones for visible controls would fail.
    panel.dock()->show();
    // This account is no pipeline developer: no edit button, no editor, no save button.
    QVERIFY(!widget->editButton()->isVisible());
    QWidget* ide = widget->findChild<QWidget*>("ideFrame");
    QVERIFY(ide && !ide->isVisible());
    QVERIFY(!widget->saveButton()->isVisible());
    // The button, once offered, shows and hides the editor and the save button together.
    widget->editButton()->setChecked(true);
    QVERIFY(ide->isVisible() && widget->saveButton()->isVisible());
    widget->editButton()->setChecked(false);
    QVERIFY(!ide->isVisible() && !widget->saveButton()->isVisible());
    // isHidden asks about the frame's own state, whereas isVisible would also be false merely
    // because a parent is hidden.
    QVERIFY(widget->findChild<QWidget*>("outputFrame")->isHidden());
    QVERIFY(widget->findChild<QWidget*>("errorFrame")->isHidden());
}

void TestPanelPlugins::panelWithoutName()
{
    const QString path = writePanel("nameless.py", "class UserUIPlugin(object):\n"
                                                   "    type = 'panel'\n    context = 'panel'\n");
    // Discards the warnings recorded by earlier tests.
    m_warnings->take();
    // Reads every panel left in the folder, so the expected warning is looked for among whatever
    // else was logged.
    PluginManager::readPanelPlugins(m_panels.path());
    QVERIFY(m_warnings->take().contains(
        QStringLiteral("Panel plugin from %1 does not set a name").arg(path)));
    // A panel without a name can still be constructed; it is merely invalid, disabled and without
    // a dock. A missing file, below, throws from the constructor instead.
    PanelPlugin direct(path);
    QVERIFY(!direct.isValid());
    QVERIFY(!direct.enabled());
    QVERIFY(!direct.dock());
    try {
        PanelPlugin missing(m_panels.path() + "/absent.py");
        // Reached only if the constructor did not throw.
        QFAIL("no assertion");
    } catch (const exception::AssertionFailureError& error) {
        QVERIFY(error.message().contains("does not exist"));
    }
}

void TestPanelPlugins::saveKeepsText()
{
    const QString source = QStringLiteral("# Übergang: café\nclass UserUIPlugin(object):\n"
                                          "    name = 'Saved'\n    type = 'panel'\n");
    const QString path = writePanel("saved.py", source);
    PanelPlugin panel(path);
    PanelPluginWidget* widget = panel.widget();
    QCOMPARE(widget->codeEditor()->toPlainText(), source);
    // The source ends in a newline, so the editor already has an empty last paragraph. Appending
    // adds another one after it, which is why the saved file is expected to have a blank line
    // before the new comment.
    widget->codeEditor()->appendPlainText(QStringLiteral("# naïve"));
    QVERIFY(widget->save());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), source + "\n# naïve");
    file.close();

    // A file that cannot be written any more: the save says so and reports failure.
    const QString folder = m_panels.path() + "/gone";
    QVERIFY(QDir().mkpath(folder));
    const QString lost = folder + "/lost.py";
    QVERIFY(QFile::copy(path, lost));
    // Loaded while the file still exists, as the constructor would otherwise throw. The folder is
    // removed only afterwards, so it is the save that fails.
    PanelPlugin losing(lost);
    QVERIFY(losing.widget()->saveButton()->isEnabled());
    QVERIFY(QDir(folder).removeRecursively());
    int warnings = 0;
    // The warning box is modal and blocks save() in its own event loop. The timer keeps firing in
    // that loop and closes the box; without it the test would hang.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&warnings] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++warnings;
            box->close();
        }
    });
    closer.start(20);
    QVERIFY(!losing.widget()->save());
    QCOMPARE(warnings, 1);
}

// A save that runs out of room part way (here a file-size limit, as a full disk or a quota
// would) keeps the old code whole and says so.
void TestPanelPlugins::failedSaveKeepsTheFile()
{
    const QString source = QStringLiteral("class UserUIPlugin(object):\n    name = 'Full'\n"
                                          "    type = 'panel'\n");
    const QString path = writePanel("full.py", source);
    PanelPlugin panel(path);
    PanelPluginWidget* widget = panel.widget();
    // 64 KiB of text against the 4096-byte limit set below, so the new content cannot fit.
    widget->codeEditor()->appendPlainText(QString(64 * 1024, QLatin1Char('#')));

    QStringList shown;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->close();
        }
    });
    closer.start(20);

    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without extra rights.
    small.rlim_cur = 4096;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored. The limit
    // holds for the whole process, and a failed check returns from the test at once.
    const bool saved = widget->save();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), source);
    // The pattern would also match a temporary file named after the target with a suffix, so this
    // shows that the failed save left none behind.
    QCOMPARE(QDir(m_panels.path()).entryList({"full.py*"}, QDir::Files | QDir::Hidden),
             QStringList{"full.py"});
    QVERIFY(!saved);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(path) && shown.first().contains("previous content"),
             qPrintable(shown.first()));
}

void TestPanelPlugins::consoleRuns()
{
    ui::widget::PythonConsole console;
    // push returns true while the statement needs more lines and false once it has been run, even
    // if running it raised an error.
    QVERIFY(!console.push("1+1"));
    QVERIFY(console.toPlainText().contains(">>> 1+1\n2\n>>> "));
    QVERIFY(!console.push("1/0"));
    QVERIFY(console.toPlainText().contains("ZeroDivisionError: division by zero"));
    QVERIFY(console.push("def twice(x):"));
    QVERIFY(console.toPlainText().endsWith("... "));
    QVERIFY(console.push("    return 2 * x"));
    // An empty line ends the function body, as at Python's own prompt.
    QVERIFY(!console.push(""));
    QVERIFY(!console.push("twice(21)"));
    QVERIFY(console.toPlainText().contains("\n42\n"));
    // The interpreter lives in this process, so a SystemExit that got through would end the test
    // program.
    QVERIFY(!console.push("import sys; sys.exit(3)"));
    QVERIFY(console.toPlainText().contains("SystemExit ignored"));

    // Typed keys: Up recalls the last line, Enter runs it.
    console.show();
    QTest::keyClick(&console, Qt::Key_Up);
    QCOMPARE(console.currentInput(), QStringLiteral("import sys; sys.exit(3)"));
    // History runs from newest to oldest, so a second Up reaches the line before the last one.
    QTest::keyClick(&console, Qt::Key_Up);
    QCOMPARE(console.currentInput(), QStringLiteral("twice(21)"));
    QTest::keyClick(&console, Qt::Key_Return);
    // One "42" comes from the pushed call and the second from running the recalled line with
    // Enter.
    QCOMPARE(console.toPlainText().count("\n42\n"), 2);
    QTest::keyClicks(&console, "'a' * 3");
    QTest::keyClick(&console, Qt::Key_Return);
    QVERIFY(console.toPlainText().contains("'aaa'"));
    console.resize(700, 400);
    QVERIFY(console.grab().save(QDir::temp().filePath("vornui-python-console.png")));
}

QTEST_MAIN(TestPanelPlugins)
#include "tst_panelplugins.moc"
