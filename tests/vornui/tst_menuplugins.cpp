// Menu plugins from files and from the program, the registry, the menus built from it, the
// contexts that bind a selection, and the shipped sample plugins, with the real interpreter and
// the stand-in farm.

#include "../tsm/StandInFarm.h"
#include "PluginTestHost.h"

#include "config/InternalConfigManager.h"
#include "logging/ILogger.h"
#include "logging/LogManager.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "plugin/pack/MenuPlugin.h"
#include "plugin/pack/MenuPluginContexts.h"
#include "plugin/pack/UserPermissions.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include "VnRequests.h"
#include "VnString.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using plugin::PluginManager;
using plugin::pack::MenuFunctionPlugin;
using plugin::pack::MenuPlugin;

namespace {

// The job context, keeping what each run hands back.
class RecordingJobContext : public plugin::pack::MenuPluginJobContext
{
public:
    // Results are appended in call order, so a test can check each run by its index; init()
    // empties the list before the next test.
    void handleResult(const QVariantMap& result) override { results.append(result); }
    QList<QVariantMap> results;
};

// Answers every question box with the given button while it lives; counts the boxes.
class Answerer
{
public:
    // An object of this class must exist before the call that opens the box: a modal box holds up
    // its caller, and the timer then fires from the event loop the box runs.
    explicit Answerer(QMessageBox::StandardButton button, bool dontAskAgain = false)
    {
        // The connection has no context object, but it ends with m_timer, which is a member, so
        // the captured this stays valid for as long as the lambda can run.
        QObject::connect(&m_timer, &QTimer::timeout, [this, button, dontAskAgain] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++shown;
            buttons = box->standardButtons();
            // The check box is ticked before the click, because the click ends the dialog and its
            // state is read after that.
            if (dontAskAgain && box->checkBox())
                box->checkBox()->setChecked(true);
            // QMessageBox::button() returns null for a button the box does not have, so a test
            // must pass one that its plugin really offers.
            box->button(button)->click();
        });
        m_timer.start(20);
    }

    int shown = 0;
    // Holds the buttons of the latest box, so it is meaningful once shown is above zero.
    QMessageBox::StandardButtons buttons;

private:
    QTimer m_timer;
};

// Flattens one menu level into strings, with "|" for a separator and the title for a submenu. One
// comparison thus checks order, grouping and trailing separators together; the contents of
// submenus need a further call through subMenuOf().
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("|");
        else
            texts << action->text();
    }
    return texts;
}

// Looks at the direct entries of the menu and returns the first submenu with that title, or null.
// The submenu still belongs to its menu.
QMenu* subMenuOf(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Mind the argument order: this helper takes name, group, context, while the constructor takes the
// function first and then name, context, group. Without a function the plugin gets one that does
// nothing, so that tests about layout need not supply any.
std::shared_ptr<MenuFunctionPlugin> functionPlugin(const QString& name, const QString& group,
                                                   const QString& context = "job",
                                                   std::function<void(const QVariant&)> call = {})
{
    return std::make_shared<MenuFunctionPlugin>(
        call ? call : [](const QVariant&) {}, name, context, group);
}

} // namespace

// Qt Test runs the private slots in the order declared here, takes the rows for a test from the
// slot of the same name ending in _data, and calls init() before each test and again before each
// row. The interpreter, the farm and the log recorder are started once and shared, so a test must
// not count on globals of the main Python module being unset.
class TestMenuPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void scanFilesByMenuPath();
    void laterRootRedefines();
    void lookupErrors_data();
    void lookupErrors();
    void groupsOrderAndSeparators();
    void subMenusShared();
    void oneRunPerTriggerAfterRebuilds();
    void copiedInstancePlugins();
    void enablingRules_data();
    void enablingRules();
    void permissionExpansion_data();
    void permissionExpansion();
    void questionAnswers();
    void namesBeyondAscii();
    void resultsReachTheContext();
    void contextLines_data();
    void contextLines();
    void badInstanceElement();
    void workerNamesStayNames();
    void frameAndInstanceRefresh();
    void sampleRetriesFailedFrames();
    void sampleCopiesOutputFolders();
    void loadedJobResubmits();
    void installMenu();
    void moduleKeepsItsOwnClientSettings();

private:
    QString writePlugin(const QString& relativePath, const QString& body);
    void setMask(const QString& mask);
    QVariant python(const QString& statement, const QString& variable);

    // The three folders live as long as the test object. m_roots is shared by the tests, so each
    // test writes below a subfolder of its own to keep its scan from finding another test's files.
    QTemporaryDir m_appDir;
    QTemporaryDir m_roots;
    QTemporaryDir m_config;
    // PluginManager is given the address of this member, so it has to stay in place; init()
    // assigns a fresh value to it instead of creating another host.
    FakeHost m_host;
    std::unique_ptr<vornfarm::Farm> m_farm;
    std::shared_ptr<Recorder> m_verbose = std::make_shared<Recorder>();
    std::shared_ptr<RecordingJobContext> m_jobContext = std::make_shared<RecordingJobContext>();
    // Numbers the files written by enablingRules(), so that each row loads from a path not used
    // before.
    int m_files = 0;
};

void TestMenuPlugins::initTestCase()
{
    // The local settings store (the don't-ask answers) lives in the test's own folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // With a fail rate of 1.0 the frames that run fail, which sampleRetriesFailedFrames() waits
    // for; the one-second frame time keeps that wait short.
    m_farm = startStandInFarm([](vornfarm::Options& options) {
        options.frames = QStringLiteral("off");
        options.failRate = 1.0;
        options.frameSecondsMin = options.frameSecondsMax = 1;
    });
    QVERIFY(m_farm->isRunning());

    // The program's start-up scripts, in a program folder of the test's own.
    const QString python = m_appDir.path() + "/plugins/python";
    // copy() does not create folders, so the target has to exist before the scripts are copied.
    QVERIFY(QDir().mkpath(python));
    const QString shipped = qEnvironmentVariable("VORNUI_RESOURCES") + "/plugins/python";
    for (const QString& file : QDir(shipped).entryList({"*.py"}, QDir::Files))
        QVERIFY(QFile::copy(shipped + "/" + file, python + "/" + file));
    // The program folder and the supervisor address are set before the interpreter starts and the
    // start-up scripts run, so both are in place for whatever those scripts look up.
    util::setApplicationDirectory(m_appDir.path());
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });

    python::PythonEnvironment::start();
    util::runPythonPlugins(util::mainPythonModule(), QStringLiteral("python"));
    // The statements built for the job context use VnUIJob, so a start-up script that failed to
    // define it would make later tests fail in less obvious ways.
    QVERIFY(!util::mainPythonModule().object("VnUIJob").isNull());

    logging::LogManager::addLogger(LOG_LEVEL_VERBOSE, m_verbose);
    PluginManager::setMainWindow(&m_host);
    plugin::pack::registerMenuPluginContexts();
    // Taken before the recording context replaces it, so that the check below can show the two
    // really differ.
    const auto defaultJobContext = MenuPlugin::contexts().value("job");
    MenuPlugin::registerContext("job", m_jobContext);
    QVERIFY(MenuPlugin::contexts().value("job") == m_jobContext); // the later one replaces
    QVERIFY(defaultJobContext != m_jobContext);
    // Replacing "job" must not add a key: the five names are still there, in alphabetical order.
    QCOMPARE(MenuPlugin::contexts().keys(),
             QStringList({"frame", "host", "instance", "job", "runningInstance"}));
}

void TestMenuPlugins::cleanupTestCase()
{
    // A held install callback goes before the interpreter does.
    PluginManager::addInstallCallback("submission", "x",
                                      util::mainPythonModule().object("cleanJob"));
    // The callback added above is still held outside the interpreter at this point, so shutdown
    // has to cope with a Python object that PluginManager owns.
    python::PythonEnvironment::shutdown();
    m_farm->stop();
}

// Resets what the tests share: the registry, the window's selection, the recorded results and log
// lines, and the user's rights. Python globals and the jobs on the farm stay.
void TestMenuPlugins::init()
{
    // Empties the registry. subMenusShared(), for example, compares its whole menu without
    // clearing anything first, so plugins left by an earlier test would show up there.
    PluginManager::initPluginTypes();
    m_host = FakeHost();
    m_jobContext->results.clear();
    // Drains the lines logged so far, since laterRootRedefines() compares the complete list of
    // lines.
    m_verbose->take();
    // Sets the low 31 bits, 2147483647, which gives the user the full set of rights. A test that
    // needs fewer calls setMask() itself after this.
    setMask(QString::number(0x7FFFFFFF));
}

// Creates missing folders and replaces an existing file of the same path. Returns the full path,
// or an empty string if the file can't be opened. The QFile is closed when the function returns,
// so its content is on disk before a plugin is loaded from it.
QString TestMenuPlugins::writePlugin(const QString& relativePath, const QString& body)
{
    const QString path = m_roots.path() + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(body.toUtf8());
    return path;
}

// Changes the rights on the farm, then drops the rights the program has cached. Without the second
// step a plugin could still be judged by the former mask.
void TestMenuPlugins::setMask(const QString& mask)
{
    QVERIFY(m_farm->set("users." + util::currentUserName(), mask));
    plugin::pack::UserPermissions::invalidate();
}

// Runs a statement in the main module and returns a global from it. With an empty statement it
// just reads the variable, which is how tests fetch what a plugin's run() left behind.
QVariant TestMenuPlugins::python(const QString& statement, const QString& variable)
{
    // The member function python does not get in the way here: a name before :: is looked up among
    // namespaces, types and templates, so functions and variables of that name are ignored.
    const python::Module main = util::mainPythonModule();
    main.exec(statement, "<test>");
    return main.variable(variable);
}

// Source of a minimal valid plugin. The extra text goes into the class body, so it must be whole
// lines indented by four spaces, each with its newline. run() takes **kwargs and therefore fits
// any context, whatever the selection argument is called.
static QString pluginSource(const QString& name, const QString& context,
                            const QString& extra = QString())
{
    return QStringLiteral("class UserUIPlugin(object):\n"
                          "    name = '%1'\n    type = 'menu'\n    context = '%2'\n%3"
                          "    def run(self, **kwargs):\n        return {}\n")
        .arg(name, context, extra);
}

// Folders below the scanned root become the menu path: Render/Tools/x.py under jobList gives
// Render, Tools. The root itself is not part of it.
void TestMenuPlugins::scanFilesByMenuPath()
{
    const QString root = m_roots.path() + "/first/menus";
    writePlugin("first/menus/jobList/Render/Tools/x.py", pluginSource("x", "job"));
    // Expected to be passed over: the list of job plugins below holds x alone, so the upper-case
    // extension does not count as a plugin file.
    writePlugin("first/menus/jobList/upper.PY", pluginSource("upper", "job"));
    // After x's file, the class and object of x are still in the main module.
    const QString empty = writePlugin("first/menus/workerList/nothing.py", "value = 1\n");
    const QString broken = writePlugin("first/menus/workerList/broken.py", "def (:\n");

    // The order matters. jobList is read first so that the class of x is still defined when
    // nothing.py, which defines none, is read.
    PluginManager::readMenuPlugins(root + "/jobList");
    PluginManager::readMenuPlugins(root + "/workerList");

    QCOMPARE(PluginManager::getPluginNames("menu", "job"), QStringList{"x"});
    QCOMPARE(PluginManager::getPlugin("menu", "job", "x")->menuPath(),
             QStringList({"Render", "Tools"}));
    const QStringList lines = m_verbose->take();
    QVERIFY(lines.contains(QStringLiteral("File does not define a plugin: %1\n").arg(empty)));
    // A file with a syntax error is reported with the same line as a file without a plugin, and
    // the scan goes on past both.
    QVERIFY(lines.contains(QStringLiteral("File does not define a plugin: %1\n").arg(broken)));
    // Had nothing.py been credited with the class left by x.py, x would have been registered a
    // second time and logged as a duplicate.
    QVERIFY2(!lines.join("").contains("Duplicate"), qPrintable(lines.join("")));
    QVERIFY(PluginManager::getPluginNames("menu", "host").isEmpty());
}

// Plugins are keyed by name within type and context, so the same name in a second root replaces
// the first. The path and the menu path both come from the later file, here Sub instead of the top
// level.
void TestMenuPlugins::laterRootRedefines()
{
    const QString first = writePlugin("a/menus/jobList/dup.py", pluginSource("dup", "job"));
    const QString second = writePlugin("b/menus/jobList/Sub/dup.py", pluginSource("dup", "job"));
    PluginManager::readMenuPlugins(m_roots.path() + "/a/menus/jobList");
    PluginManager::readMenuPlugins(m_roots.path() + "/b/menus/jobList");

    // The comparison is exact, so it also shows that the first scan logged nothing and that the
    // redefinition is reported once.
    QCOMPARE(m_verbose->take(), QStringList{"Duplicate plugin definition dup, re-defining...\n"});
    const auto plugin = PluginManager::getPlugin("menu", "job", "dup");
    QCOMPARE(plugin->path(), second);
    QCOMPARE(plugin->menuPath(), QStringList{"Sub"});
    Q_UNUSED(first);
}

// The rows fail at successive stages of the lookup: an unknown type, a known type with an unknown
// context, then a known context without that name.
void TestMenuPlugins::lookupErrors_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("message");
    QTest::newRow("type") << "nosuch"
                          << "job"
                          << "No such plugin type 'nosuch'";
    QTest::newRow("context") << "menu"
                             << "nowhere"
                             << "No such context 'nowhere' in plugin type 'menu'";
    QTest::newRow("name") << "menu"
                          << "job"
                          << "Invalid plugin menu::job::absent";
}

void TestMenuPlugins::lookupErrors()
{
    QFETCH(QString, type);
    QFETCH(QString, context);
    QFETCH(QString, message);
    // Getting and running must fail in the same way, so both calls go through the same check. The
    // lambdas hold the fetched strings by reference, which is fine as they don't outlive this
    // loop.
    for (const auto& call :
         {std::function<void()>([&] { PluginManager::getPlugin(type, context, "absent"); }),
          std::function<void()>([&] { PluginManager::runPlugin(type, context, "absent"); })}) {
        try {
            call();
            QFAIL("no assertion");
        } catch (const exception::AssertionFailureError& error) {
            // Matches part of the message, as the error may carry more text around it.
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }
}

// Groups come in order of name with the empty group first, plugins in order of name within a
// group, and a separator follows each group. Inserted as c(A), a(B), b(A), early(no group), the
// menu reads early | b c | a |.
void TestMenuPlugins::groupsOrderAndSeparators()
{
    PluginManager::getPlugins("menu", "job").clear();
    for (const auto& plugin : {functionPlugin("c", "A"), functionPlugin("a", "B"),
                               functionPlugin("b", "A"), functionPlugin("early", "")}) {
        // getPlugins() gives access to the registry's own container, so the insert takes effect
        // without a scan or a registration call.
        PluginManager::getPlugins("menu", "job").insert(plugin->name(), plugin);
    }
    auto hidden = functionPlugin("hidden", "A");
    // A disabled plugin is left out of the menu altogether and not shown greyed, so it must be
    // missing from the list below.
    hidden->setEnabled(false);
    PluginManager::getPlugins("menu", "job").insert("hidden", hidden);

    QMenu menu;
    PluginManager::buildPluginMenu("job", &menu);
    QCOMPARE(actionTexts(&menu), QStringList({"early", "|", "b", "c", "|", "a", "|"}));
}

// Plugins whose paths share a prefix share the submenus. p at X/Y creates X and Y, q at X reuses
// the same X, and r goes to the top level. The separator of a group goes into the menu of its last
// plugin, here q for group A.
void TestMenuPlugins::subMenusShared()
{
    auto deep = functionPlugin("p", "A");
    deep->setMenuPath({"X", "Y"});
    auto shallow = functionPlugin("q", "A");
    shallow->setMenuPath({"X"});
    auto top = functionPlugin("r", "B");
    for (const auto& plugin : {deep, shallow, top})
        PluginManager::getPlugins("menu", "job").insert(plugin->name(), plugin);

    QMenu menu;
    PluginManager::buildPluginMenu("job", &menu);
    // The separator after group A lands in X, where it trails: none between X and r.
    QCOMPARE(actionTexts(&menu), QStringList({"X", "r", "|"}));
    QMenu* x = subMenuOf(&menu, "X");
    QVERIFY(x);
    QCOMPARE(actionTexts(x), QStringList({"Y", "q", "|"}));
    QCOMPARE(actionTexts(subMenuOf(x, "Y")), QStringList{"p"});
}

// Rebuilding a menu with the same plugin must not add another connection each time. With three
// builds, a connection per build would call the function three times for one trigger.
void TestMenuPlugins::oneRunPerTriggerAfterRebuilds()
{
    QVariantList received;
    auto plugin = functionPlugin("count", "A", "job",
                                 [&received](const QVariant& selection) { received << selection; });
    // Internal plugins are first filed under an owner's name and enter the registry with
    // registerInternalPlugins(); the same name takes them out again below.
    PluginManager::addInternalPlugin("Test", plugin);
    PluginManager::registerInternalPlugins("Test");
    m_host.jobIds = {12, 7};

    QMenu menu;
    for (int build = 0; build < 3; ++build) {
        menu.clear();
        PluginManager::buildPluginMenu("job", &menu);
    }
    plugin->trigger();
    // One entry, which is the whole selection as a list in the window's order: 12, then 7.
    QCOMPARE(received, QVariantList{QVariant(QVariantList{12, 7})});
    // The function plugin hands the job context only the selection.
    QCOMPARE(m_jobContext->results.size(), 1);
    QCOMPARE(m_jobContext->results.first().keys(), QStringList{"input.userData"});

    PluginManager::removeInternalPlugins("Test");
    QVERIFY(!PluginManager::getPluginNames("menu", "job").contains("count"));
    // An action left in a menu built before does nothing once its plugin left the registry.
    plugin->trigger();
    QCOMPARE(received.size(), 1);
}

// Copying a context must give independent plugins, both for functions in the program and for
// files. Each copy carries the new context while its original keeps the old one.
void TestMenuPlugins::copiedInstancePlugins()
{
    // The function holds a reference to this local list, so neither the plugin nor its copy may be
    // triggered once this test has returned.
    QVariantList received;
    auto function =
        functionPlugin("Inspect", "A", "instance",
                       [&received](const QVariant& selection) { received << selection; });
    PluginManager::addInternalPlugin("Instance", function);
    PluginManager::registerInternalPlugins("Instance");
    const QString path =
        writePlugin("inst/menus/instanceList/i.py", pluginSource("fromFile", "instance"));
    PluginManager::readMenuPlugins(QFileInfo(path).path());

    // Copies what is registered at this moment, so the function plugin and the file plugin both
    // have to be in place before it.
    PluginManager::copyPlugins("menu", "instance", "runningInstance");
    const auto copy = PluginManager::getPlugin("menu", "runningInstance", "Inspect");
    QVERIFY(copy != function);
    QCOMPARE(copy->context(), QStringLiteral("runningInstance"));
    QCOMPARE(function->context(), QStringLiteral("instance"));
    const auto fileCopy = std::dynamic_pointer_cast<MenuPlugin>(
        PluginManager::getPlugin("menu", "runningInstance", "fromFile"));
    QVERIFY(fileCopy);
    // The key contains type and name but not the context, so the copy has the same key as its
    // original.
    QCOMPARE(fileCopy->pluginKey(), QStringLiteral("_menu_fromFile"));

    // The two selections differ on purpose: receiving 4:1 and not 9:9 proves that the copy asks
    // the window for its running instances.
    m_host.runningInstances = QStringList{"4:1"};
    m_host.instances = QStringList{"9:9"};
    QMenu menu;
    PluginManager::buildPluginMenu("runningInstance", &menu);
    // fromFile declares no group, yet it comes after group A, unlike a function plugin with an
    // empty group, which groupsOrderAndSeparators() expects first.
    QCOMPARE(actionTexts(&menu), QStringList({"Inspect", "|", "fromFile", "|"}));
    copy->trigger();
    QCOMPARE(received, QVariantList{QVariant(QVariantList{"4:1"})});
    PluginManager::removeInternalPlugins("Instance");
}

// Two independent rules are covered. With declared statuses, each selected status must be among
// them. With a declared permission, the user must hold the right or, for jobs, own all the
// selected ones. A plugin that declares neither is enabled whatever is selected.
void TestMenuPlugins::enablingRules_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("declared"); // statuses and permission lines of the file
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("owners");
    QTest::addColumn<bool>("enabled");

    const QString me = util::currentUserName();
    const QString all = QString::number(0x7FFFFFFF);
    const QString complete = "    statuses = ['complete']\n";
    const QString kill = "    permission = 'kill'\n";
    QTest::newRow("nothing declared")
        << "job"
        << ""
        << "0" << QStringList{"running"} << QStringList{"other"} << true;
    // One status outside the declared list is enough to disable the plugin, even though the other
    // matches.
    QTest::newRow("one running job")
        << "job" << complete << all << QStringList{"complete", "running"} << QStringList{} << false;
    QTest::newRow("all complete") << "job" << complete << all << QStringList{"complete"}
                                  << QStringList{} << true;
    // An empty selection has no status that could break the rule, so the plugin stays enabled.
    QTest::newRow("nothing selected")
        << "job" << complete << all << QStringList{} << QStringList{} << true;
    QTest::newRow("right held") << "job" << kill << all << QStringList{} << QStringList{"other"}
                                << true;
    QTest::newRow("own jobs only")
        << "job" << kill << "0" << QStringList{} << QStringList{me, me} << true;
    QTest::newRow("one job of another")
        << "job" << kill << "0" << QStringList{} << QStringList{me, "other"} << false;
    // Owning all of the selected jobs does not hold for an empty selection: without a job to own,
    // the right itself is needed.
    QTest::newRow("no jobs, no right")
        << "job" << kill << "0" << QStringList{} << QStringList{} << false;
    QTest::newRow("ownership counts for jobs only")
        << "host" << kill << "0" << QStringList{} << QStringList{me} << false;
    // The full mask includes administrator rights, whereas the named right "all" in
    // permissionExpansion_data() does not bring lock_host.
    QTest::newRow("administrator right") << "host"
                                         << "    permission = 'lock_host'\n"
                                         << all << QStringList{} << QStringList{} << true;
    // The window reports "complete" here, but the plugin is still enabled: in this context the
    // status is taken as running, whatever the window says.
    QTest::newRow("running instances are running")
        << "runningInstance"
        << "    statuses = ['running']\n"
        << all << QStringList{"complete"} << QStringList{} << true;
    // The counterpart with no status from the window. In the job context an empty selection would
    // pass, but here the fixed running status fails against "complete".
    QTest::newRow("running instances are not complete")
        << "runningInstance" << complete << all << QStringList{} << QStringList{} << false;
}

void TestMenuPlugins::enablingRules()
{
    QFETCH(QString, context);
    QFETCH(QString, declared);
    QFETCH(QString, mask);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, owners);
    QFETCH(bool, enabled);

    // Comes after the full mask set by init() and before the plugin is asked, so the row's rights
    // are the ones that apply.
    setMask(mask);
    const QString path = writePlugin(QStringLiteral("rules/p%1.py").arg(++m_files),
                                     pluginSource("rule", context, declared));
    MenuPlugin plugin(path);
    QVERIFY(plugin.isValid());
    // Statuses and owners reach the plugin through the window's selection.
    m_host.jobStatuses = m_host.workerStates = m_host.instanceStatuses = statuses;
    m_host.jobOwners = owners;
    QCOMPARE(plugin.updateEnabled(), enabled);
    // An additional check can turn the plugin off even when statuses and rights allow it, so the
    // result is false for each row.
    plugin.setEnabledCheck([](bool) { return false; });
    QCOMPARE(plugin.updateEnabled(), false);
}

// The outer key is a user name, with the empty name as the default entry. Each user maps inner
// keys, the user's own or a group's, to lists of rights, which have to be merged and expanded into
// single rights.
void TestMenuPlugins::permissionExpansion_data()
{
    QTest::addColumn<QVariantMap>("users");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("missing");
    const QString me = "me";
    const auto entry = [](const QString& key, const QStringList& rights) {
        return QVariantMap{{key, rights}};
    };
    // "all" expands to the rights for working with jobs and leaves out administrator rights such
    // as lock_host.
    QTest::newRow("all") << QVariantMap{{me, entry("user", {"all"})}}
                         << QStringList{"kill", "reset", "submit_job"}
                         << QStringList{"lock_host", "admin"};
    // "admin" brings the job rights as well as the administrator ones, so nothing is listed as
    // missing.
    QTest::newRow("admin") << QVariantMap{{me, entry("user", {"admin"})}}
                           << QStringList{"kill", "lock_host", "impersonate"} << QStringList{};
    // Rights from the user's own entry and from a group add up: bump from one and kill from the
    // other.
    QTest::newRow("union of groups")
        << QVariantMap{{me, QVariantMap{{"user", QStringList{"bump"}}, {"g", QStringList{"kill"}}}}}
        << QStringList{"bump", "kill"} << QStringList{"retry"};
    // The user has no entry of their own, so the one under the empty name applies.
    QTest::newRow("default entry")
        << QVariantMap{{"", entry("", {"retry"})}} << QStringList{"retry"} << QStringList{"kill"};
    // The default entry counts through its empty inner key; rights under another key there, such
    // as x, are not handed to an unknown user.
    QTest::newRow("nobody") << QVariantMap{{"", entry("x", {"retry"})}} << QStringList{}
                            << QStringList{"retry"};
}

void TestMenuPlugins::permissionExpansion()
{
    QFETCH(QVariantMap, users);
    QFETCH(QStringList, held);
    QFETCH(QStringList, missing);
    // The users map is passed in, so the mask that init() set on the farm plays no part here.
    const QStringList rights = plugin::pack::UserPermissions::permissionsOf("me", users);
    for (const QString& right : held)
        QVERIFY2(rights.contains(right), qPrintable(right));
    for (const QString& right : missing)
        QVERIFY2(!rights.contains(right), qPrintable(right));
}

// Goes through the question from askUser() to the user_response that run() receives, including the
// stored "don't show again" choice. The plugin writes the answer to a global, which is read back
// after each run.
void TestMenuPlugins::questionAnswers()
{
    const QString path =
        writePlugin("ask/q.py", "class UserUIPlugin(object):\n"
                                "    name = 'Ask'\n    type = 'menu'\n    context = 'job'\n"
                                "    buttons = ['YES', 'No', 'bogus']\n"
                                "    def askUser(self, jobs):\n"
                                "        return {'text': 'Sure?', 'buttons': self.buttons}\n"
                                "    def run(self, jobs, user_response):\n"
                                "        global answered\n        answered = user_response\n"
                                "        return {}\n");
    MenuPlugin plugin(path);
    // A stored choice under this plugin's key would suppress the box, and the first check for one
    // shown box would fail.
    config::InternalConfigManager::settings()->remove(MenuPlugin::dontAskKey(plugin.pluginKey()));
    {
        // Each step has its own block so that its Answerer is gone before the next starts; two
        // timers alive together could both answer the same box.
        Answerer no(QMessageBox::No);
        plugin.run(QVariantList{});
        QCOMPARE(no.shown, 1);
        // Button names are matched without regard to case, and an unknown one is dropped: YES, No
        // and bogus leave just Yes and No.
        QCOMPARE(no.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(python({}, "answered"), QVariant(false));
    }
    {
        Answerer yes(QMessageBox::Yes);
        plugin.run(QVariantList{});
        QCOMPARE(python({}, "answered"), QVariant(true));
    }
    {
        // Only No answers False: Cancel and Close let the plugin run as asked.
        python("UserUIPlugin.buttons = ['Cancel', 'close']", "answered");
        // The statement above changed the class and not the instance, but self.buttons finds the
        // class attribute, so the loaded plugin offers the new buttons without being read again.
        Answerer cancel(QMessageBox::Cancel);
        plugin.run(QVariantList{});
        QCOMPARE(cancel.buttons, QMessageBox::Cancel | QMessageBox::Close);
        QCOMPARE(python({}, "answered"), QVariant(true));
        // Puts the first buttons back, since the next step clicks No and the box has to offer it.
        python("UserUIPlugin.buttons = ['YES', 'No', 'bogus']", "answered");
    }
    {
        // "Don't show again" with No: this run is a No, later runs ask nothing.
        Answerer no(QMessageBox::No, true);
        plugin.run(QVariantList{});
        QCOMPARE(python({}, "answered"), QVariant(false));
        // The choice that is remembered is not to ask, and not the answer No. The second run
        // therefore shows no box, shown stays at 1, and run() gets True.
        plugin.run(QVariantList{});
        QCOMPARE(no.shown, 1);
        QCOMPARE(python({}, "answered"), QVariant(true));
    }
}

void TestMenuPlugins::namesBeyondAscii()
{
    // The file is read as UTF-8 once; its name keys the plugin whatever characters it holds.
    const QString path = writePlugin("utf8/d.py", "class UserUIPlugin(object):\n"
                                                  "    name = 'Dénoise € Früh'\n"
                                                  "    type = 'menu'\n    context = 'job'\n"
                                                  "    def run(self, jobs, user_response):\n"
                                                  "        global ran\n        ran = self.name\n");
    MenuPlugin plugin(path);
    QCOMPARE(plugin.name(), QStringLiteral("Dénoise € Früh"));
    QCOMPARE(plugin.text(), plugin.name());
    // Spaces become underscores while the other characters are kept, so the name of three words
    // ends as Dénoise_€_Früh after the _menu_ prefix.
    QCOMPARE(plugin.pluginKey(), QStringLiteral("_menu_Dénoise_€_Früh"));
    // run() stores self.name, which proves that the object can be found again under that key and
    // that the name comes back from Python unchanged.
    plugin.run(QVariantList{});
    QCOMPARE(python({}, "ran").toString(), plugin.name());
}

// The plugin counts its calls on the class and behaves differently in each run: a dictionary, then
// a list, then an exception. The context must be told of each one, with the selection under
// input.userData.
void TestMenuPlugins::resultsReachTheContext()
{
    const QString path = writePlugin(
        "results/r.py", "class UserUIPlugin(object):\n"
                        "    name = 'Result'\n    type = 'menu'\n    context = 'job'\n"
                        "    calls = 0\n"
                        "    def run(self, jobs, user_response):\n"
                        "        UserUIPlugin.calls += 1\n"
                        "        if UserUIPlugin.calls == 1:\n"
                        "            return {'refresh.jobs': False, 'ids': [j.id for j in jobs]}\n"
                        "        if UserUIPlugin.calls == 2:\n"
                        "            return [1, 2]\n"
                        "        raise RuntimeError('no result this time')\n");
    MenuPlugin plugin(path);
    // The selection is turned into job objects by a query, so a real job has to be on the farm for
    // the returned ids to hold anything.
    const int id =
        python("submitted = vn.submit({'name': 'r', 'agenda': ['1']})[0]['id']", "submitted")
            .toInt();
    QVERIFY(id > 0);
    const QVariant selection = QVariantList{id};
    for (int run = 0; run < 3; ++run)
        plugin.run(selection);

    QCOMPARE(m_jobContext->results.size(), 3);
    const QVariantMap first = m_jobContext->results.at(0);
    QCOMPARE(first.value("ids").toList(), QVariantList{id});
    // The value is False, but the key has to arrive all the same: frameAndInstanceRefresh() shows
    // that its presence is what counts.
    QVERIFY(first.contains("refresh.jobs"));
    QCOMPARE(first.value("input.userData"), selection);
    // A list and a failed run both give only the selection, never an earlier run's result.
    for (int run = 1; run < 3; ++run)
        QCOMPARE(m_jobContext->results.at(run).keys(), QStringList{"input.userData"});
}

// The expected lines are the Python statements that bind a selection to variables before the
// plugin runs. They are compared literally, spacing included.
void TestMenuPlugins::contextLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("selection");
    QTest::addColumn<QStringList>("lines");
    // All selected jobs go into a single query, and the ids keep the order of the selection.
    QTest::newRow("jobs") << "job" << QVariant(QVariantList{12, 7})
                          << QStringList{"jobs = vn.jobinfo(id = [12,7])",
                                         "uiJobs = [VnUIJob(job) for job in jobs]"};
    QTest::newRow("no jobs") << "job" << QVariant(QVariantList{})
                             << QStringList{"jobs = vn.jobinfo(id = [])",
                                            "uiJobs = [VnUIJob(job) for job in jobs]"};
    QTest::newRow("hosts") << "host" << QVariant(QStringList{"a", "b"})
                           << QStringList{"hosts = vn.hostinfo(name = ['a','b'])",
                                          "uiHosts = [VnUIHost(host) for host in hosts]"};
    // With no host selected the list holds one empty name, unlike the job row above, where the
    // list is simply empty.
    QTest::newRow("no hosts") << "host" << QVariant(QStringList{})
                              << QStringList{"hosts = vn.hostinfo(name = [''])",
                                             "uiHosts = [VnUIHost(host) for host in hosts]"};
    // One query is made, for the job of the first element, 5. The frame number less one gives the
    // place in the agenda, so 5:2 becomes index 1.
    QTest::newRow("frames") << "frame" << QVariant(QVariantList{"5:2", "6:0"})
                            << QStringList{"job = vn.jobinfo(id = 5, agenda=True)[0]",
                                           "uiFrames.append(VnUIFrame(frame=job.agenda()[1]))",
                                           "uiFrames.append(VnUIFrame(frame=job.agenda()[-1]))"};
    // Without a first element there is no job to query, so no statement is produced at all.
    QTest::newRow("no frames") << "frame" << QVariant(QVariantList{}) << QStringList{};
    // Instances are grouped by job, one query for each, with the jobs in ascending order: 10
    // before 12. Within job 12 the order of the selection stays, 3 and then 0. The instance number
    // is used as the index unchanged, unlike a frame number.
    QTest::newRow("instances") << "instance" << QVariant(QVariantList{"12:3", "10:1", "12:0"})
                               << QStringList{
                                      "job = vn.jobinfo(id = 10, subjobs=True)[0]",
                                      "uiInstances.append(VnUISubjob(subjob=job.subjobs()[1]))",
                                      "job = vn.jobinfo(id = 12, subjobs=True)[0]",
                                      "uiInstances.append(VnUISubjob(subjob=job.subjobs()[3]))",
                                      "uiInstances.append(VnUISubjob(subjob=job.subjobs()[0]))"};
}

void TestMenuPlugins::contextLines()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, selection);
    QFETCH(QStringList, lines);
    using namespace plugin::pack;
    // The four builders share one signature, so plain function pointers suffice. A kind that is
    // not in this map would yield a null pointer below, so a new kind in the rows needs an entry
    // here too.
    const QMap<QString, QStringList (*)(const QVariant&)> builders{
        {"job", jobContextLines},
        {"host", hostContextLines},
        {"frame", frameContextLines},
        {"instance", instanceContextLines}};
    QCOMPARE(builders.value(kind)(selection), lines);
}

void TestMenuPlugins::badInstanceElement()
{
    try {
        // The first element is well formed and the second lacks the colon. The error names the
        // element that could not be split, not the whole list.
        plugin::pack::instanceContextLines(QVariantList{"12:3", "12"});
        QFAIL("no assertion");
    } catch (const exception::AssertionFailureError& error) {
        QCOMPARE(error.message(), QStringLiteral("Could not extract job/instance ids from 12"));
    }
}

// Names are placed into Python source text, so quotes and backslashes in them have to stay part of
// the string.
void TestMenuPlugins::workerNamesStayNames()
{
    // Takes the part before the first @. Without a worker, value(0) gives an empty string, which
    // the next check reports before the name is used.
    const QString local = m_farm->workerEndpoints().value(0).section('@', 0, 0);
    QVERIFY(!local.isEmpty());
    const QString path =
        writePlugin("hosts/h.py", "class UserUIPlugin(object):\n"
                                  "    name = 'Hosts'\n    type = 'menu'\n    context = 'host'\n"
                                  "    def run(self, hosts, user_response):\n"
                                  "        global seen\n        seen = [h.name for h in hosts]\n");
    MenuPlugin plugin(path);
    python("injected = False", "injected");
    // The second and third names contain a quote, the third with a backslash before it, followed
    // by an assignment. If the quote ended the string, the rest would run as code and set injected
    // to True.
    const QStringList names{local, "a'];injected = True;#", "b\\'];injected = True;#"};
    // The check below cuts the list out of the statement: the text after "name = " without the
    // closing parenthesis. From hosts = vn.hostinfo(name = ['a','b']) that leaves ['a','b'], which
    // Python then evaluates.
    const QStringList lines = plugin::pack::hostContextLines(QVariant(names));
    // The list the statement holds is exactly the names.
    QCOMPARE(
        python("names = " + lines.first().section("name = ", 1).chopped(1), "names").toStringList(),
        names);
    plugin.run(QVariant(names));
    // The two made-up names match no worker, so the query returns the real one alone.
    QCOMPARE(python({}, "seen").toStringList(), QStringList{local});
    QCOMPARE(python({}, "injected"), QVariant(false));
}

// A refresh is triggered by the presence of refresh.jobs, whatever its value: False and a null
// value both count, while a result without the key does nothing. Hence one refresh of each kind
// from three results.
void TestMenuPlugins::frameAndInstanceRefresh()
{
    plugin::pack::MenuPluginFrameContext frames;
    plugin::pack::MenuPluginInstanceContext instances;
    frames.handleResult({{"refresh.jobs", false}});
    frames.handleResult({{"input.userData", 1}});
    instances.handleResult({{"refresh.jobs", QVariant()}});
    QCOMPARE(m_host.frameRefreshes, 1);
    QCOMPARE(m_host.instanceRefreshes, 1);
}

void TestMenuPlugins::sampleRetriesFailedFrames()
{
    const int id =
        python("failing = vn.submit({'name': 'f', 'agenda': vn.genframes('1-2')})[0]['id']",
               "failing")
            .toInt();
    QVERIFY(id > 0);
    const QString tally = QStringLiteral("tally = vn.jobinfo(id = %1)[0]['todotally']").arg(id);
    // The comma expression advances the farm and then asks for the tally, so each poll moves the
    // job on. It ends when both frames of 1-2 count as failed, or gives up after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((m_farm->tick(), python(tally, "tally").toMap().value("failed") == 2),
                             30000);

    PluginManager::readMenuPlugins(qEnvironmentVariable("VORNUI_RESOURCES") +
                                   "/plugins/menus/jobList");
    const auto retry = PluginManager::getPlugin("menu", "job", "Retry Failed Frames");
    m_host.jobIds = {id};
    // The fake window does not derive owners from the job ids, so the owner has to be set
    // alongside them.
    m_host.jobOwners = QStringList{util::currentUserName()};
    // No retry right, but the job is the user's own: the menu offers it and the farm agrees.
    setMask("0");
    QVERIFY(retry->updateEnabled());

    QMenu menu;
    PluginManager::buildPluginMenu("job", &menu);
    QVERIFY(actionTexts(&menu).contains("Retry Failed Frames"));
    // Must be created before the trigger, which does not return until the question has been
    // answered.
    Answerer yes(QMessageBox::Yes);
    retry->trigger();
    QCOMPARE(yes.shown, 1);
    // The next query shows every frame back in the queue.
    const QString frames =
        QStringLiteral("states = [f['status'] for f in vn.jobinfo(id = %1, agenda=True)[0]"
                       ".agenda()]")
            .arg(id);
    QCOMPARE(python(frames, "states").toStringList(), QStringList({"pending", "pending"}));
}

// The output path in the package is wrapped in a VN_CONVERT_PATH call. The plugin must unwrap it
// and drop the file name, while the space in the folder name stays: /r/shot 1/a.####.png gives
// /r/shot 1.
void TestMenuPlugins::sampleCopiesOutputFolders()
{
    const int id = python("copied = vn.submit({'name': 'c', 'agenda': ['1'], 'package': "
                          "{'output': 'VN_CONVERT_PATH(\"/r/shot 1/a.####.png\")'}})[0]['id']",
                          "copied")
                       .toInt();
    PluginManager::readMenuPlugins(qEnvironmentVariable("VORNUI_RESOURCES") +
                                   "/plugins/menus/jobList");
    const auto copy = PluginManager::getPlugin("menu", "job", "Copy Output Folders");
    QCOMPARE(copy->menuPath(), QStringList{"Tools"});
    m_host.jobIds = {id};
    PluginManager::runPlugin("menu", "job", "Copy Output Folders");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/r/shot 1"));
}

void TestMenuPlugins::loadedJobResubmits()
{
    // A job as loaded from the farm is passed through cleanJob and submitted again. Its agenda is
    // first stored as a plain entry, so that the submission carries the frames. The differing id
    // shows that a second job was made and the first not merely read back.
    const QVariant again = python(
        "loaded = vn.jobinfo(id = vn.submit({'name': 'again', 'agenda': vn.genframes('1-2'),\n"
        "    'package': {'output': '/r/x.#.png'}, 'priority': 7})[0]['id'], agenda=True)[0]\n"
        "loaded['agenda'] = loaded.agenda()\n"
        "copy = vn.jobinfo(id = vn.submit(cleanJob(loaded))[0]['id'], agenda=True)[0]\n"
        "again = [copy['name'], copy['priority'], copy['package']['output'],\n"
        "    [f['name'] for f in copy.agenda()], copy['id'] != loaded['id']]",
        "again");
    QCOMPARE(again.toList(), QVariantList({"again", 7, "/r/x.#.png", QStringList{"1", "2"}, true}));
}

// Install callbacks are filed by group and name. In the menu the groups and the names within them
// are sorted, so Blender precedes Maya although it is added second.
void TestMenuPlugins::installMenu()
{
    const python::Module main = util::mainPythonModule();
    main.exec("installed = []\n"
              "def installer(name):\n    return lambda: installed.append(name)\n",
              "<test>");
    // Calling installer() gives each callback its own closure, so each one appends the name it was
    // created with.
    for (const QString& name : {"Maya", "Blender"})
        PluginManager::addInstallCallback(
            "submission", name,
            python::call(main.object("installer"), {name}).value.value<python::Object>());
    PluginManager::addInstallCallback(
        "tools", "Setup",
        python::call(main.object("installer"), {"Setup"}).value.value<python::Object>());
    // A null object does not become a menu entry: the tools group shows Setup and nothing else.
    PluginManager::addInstallCallback("tools", "Nothing", python::Object());

    QMenu menu;
    PluginManager::buildInstallMenu(&menu);
    // The separator stands between the groups and there is none at the end, unlike in a plugin
    // menu.
    QCOMPARE(actionTexts(&menu), QStringList({"Blender", "Maya", "|", "Setup"}));
    // Separators count as actions, so index 1 is Maya, 2 the separator and 3 Setup.
    menu.actions().at(1)->trigger();
    menu.actions().at(3)->trigger();
    QCOMPARE(main.variable("installed").toStringList(), QStringList({"Maya", "Setup"}));
}

void TestMenuPlugins::moduleKeepsItsOwnClientSettings()
{
    // The program points its client library elsewhere (as its supervisor refresh does); the
    // farm module in the same process has a copy of its own and still reaches the farm.
    vn_set_supervisor_host_override(VnString("127.0.0.9"));
    vn_set_client_timeout(1);
    const QVariant found = python("own = vn.submit({'name': 'own', 'agenda': ['1']})[0]['id']\n"
                                  "found = [job['name'] for job in vn.jobinfo(id = [own])]",
                                  "found");
    // The settings are process-wide, so they are put back before the comparison, which would leave
    // the function at once if it failed and carry them into whatever runs next.
    vn_set_supervisor_host_override(VnString());
    vn_set_client_timeout(0);
    QCOMPARE(found.toStringList(), QStringList{"own"});
}

// Creates the QApplication that the menus, message boxes and clipboard need. The .moc include
// below is required because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestMenuPlugins)
#include "tst_menuplugins.moc"
