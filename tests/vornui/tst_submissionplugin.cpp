// Submission plugins with the real interpreter: loading a plugin file, its argument pages, the
// form's Python faces, the job script it writes and runs, and the shipped plugins' jobs on the
// stand-in farm.

#include "../tsm/StandInFarm.h"
#include "ArgumentFixture.h"
#include "JobFileFixtures.h"
#include "PluginTestHost.h"

#include "plugin/Argument.h"
#include "plugin/PluginManager.h"
#include "plugin/integration/SubmissionWrappers.h"
#include "plugin/pack/FrameRange.h"
#include "plugin/pack/JobFieldTable.h"
#include "plugin/pack/JobScript.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "ui/SubmissionView.h"
#include "ui/util/ModalDialogs.h"

#include "logging/LogManager.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

#include "ui/widget/ModifyJobWidget.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <limits>

using plugin::pack::SubmissionPlugin;

namespace {

// The four placeholders are filled by fixture(). Each argument exercises one way a value reaches
// the job: a package key, an environment variable, a bare integer, a converted path, an
// unconverted path and a table. "Deep" and "Nested" have destinations that cannot be written, so a
// test that gives either one a value makes buildJobScript() fail. Leave both empty unless that
// failure is what is wanted.
const QString FIXTURE_TYPE = QStringLiteral(R"(
from vorn_submission import Arg, Page, Paged, SubmissionType, basics
calls = []

def post_preferences():
    calls.append('post_preferences')

main = Page()
main.add('Values',
         Arg('Frames', 'fx.Frames', destination='package.frames'),
         Arg('Search Path', 'fx.Search Path', destination='env.PATH'),
         Arg('Weight', 'fx.Weight', type='int', destination='priority'),
         Arg('Scene', 'fx.Scene', type='path', destination='package.scene'),
         Arg('Raw Path', 'fx.Raw Path', type='path', destination='package.raw',
             suppress_path_conversion=True),
         Arg('Cells', 'fx.Cells', type='table', destination='package.cells'),
         Arg('Deep', 'fx.Deep', destination='a.b.c.d'),
         Arg('Nested', 'fx.Nested', destination='name.x'))

submission_types = {
    'Vorn Basics': basics(),
    'Fixture': SubmissionType(type='myType', prototype='cmdline', has_range=%1,
                              can_batch=%2, thread_control=%3, pages={'Main': main},
                              callbacks={'post_preferences': post_preferences}),
}
overrides = %4
)");

// The arguments are Python source, not values, so a text needs its own quotes: threadControl is
// "'all'" and not "all". The defaults give a type with a range, batches and both thread arguments.
QString fixture(const QString& hasRange = "True", const QString& canBatch = "True",
                const QString& threadControl = "'all'", const QString& overrides = "{}")
{
    // The multi-argument arg() replaces the four markers in one pass, so a percent sign inside the
    // overrides text is not taken for another marker.
    return FIXTURE_TYPE.arg(hasRange, canBatch, threadControl, overrides);
}

// A type whose `vn.submit` records the job and answers `answer` (raising it when it is an
// exception); everything else of `vn` is the real module. %1: hook functions, %2: callbacks.
const QString SUBMIT_TYPE = QStringLiteral(R"(
from vorn_submission import Arg, Page, SubmissionType, basics
import vn as _farm
submitted = []
answer = []
seen = []
class _Vn(object):
    def __getattr__(self, name):
        return getattr(_farm, name)
    def submit(self, job):
        submitted.append(dict(job))
        if isinstance(answer, Exception):
            raise answer
        return answer
vn = _Vn()
%1
main = Page()
main.add('Values', Arg('Scene', 'sx.Scene', destination='package.scene', default='/s.mb'))
submission_types = {'Vorn Basics': basics(),
    'MyType': SubmissionType(type='myType', pages={'Main': main}, callbacks={%2})}
)");

// Returns the page's order list as it stands, so a name listed twice on the page appears twice
// here.
QStringList argumentNames(const plugin::PagedArgumentMap& pages, const QString& page)
{
    return pages.page(page).order;
}

// The lines of a script, without the padding and tabs of the fixed blocks.
QStringList scriptLines(const QString& script)
{
    QStringList lines;
    for (const QString& line : script.split('\n'))
        lines << QString(line).remove('\t').trimmed();
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot whose name ends in
// _data fills the rows for the slot of the same name, and that slot then runs once per row. The
// farm, the Python interpreter, the plugin registry and the static type maps live through the
// whole run, so a test can meet types that an earlier one loaded.
class TestSubmissionPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void loading_data();
    void loading();
    void typeKeysAndCallbacks();
    void firstLoadedTypeWins();
    void rangeAndThreadArguments_data();
    void rangeAndThreadArguments();
    void overridesAndSavedDefaults();
    void pagesHandTheModuleItsView();
    void pythonFaces();
    void refusedChangesAreCatchable();
    void jobScriptDefaults();
    void jobScriptValues();
    void agenda_data();
    void agenda();
    void orderWords_data();
    void orderWords();
    void frameRanges_data();
    void frameRanges();
    void frameCounts_data();
    void frameCounts();
    void delayedStartAndTimeouts();
    void requiredArguments_data();
    void requiredArguments();
    void valuesStayData();
    void brokenScriptsAreNotSubmitted();
    void resubmission();
    void resubmittedRangePastTheBound();
    void copyCarriesBaseValues();
    void sampleWatchList();
    void samplePluginsSubmit_data();
    void samplePluginsSubmit();
    void submitResults_data();
    void submitResults();
    void hooksAroundSubmit();
    void shippedHooksTakeLongJobs_data();
    void shippedHooksTakeLongJobs();
    void nothingSubmittedAfterAFailure_data();
    void nothingSubmittedAfterAFailure();
    void jobFieldTable();
    void modifyJobIdsThatAreNoJobs();
    void modifySendsOnlyChanges();
    void modifyReportsMissingJobs();
    void submissionTypeOfJob();
    void loadJobValues();
    void outsideJobsAreData_data();
    void outsideJobsAreData();
    void jobFilesAreBounded_data();
    void jobFilesAreBounded();
    void sharedListsPickleFailsWithItsReason();
    void outsideJobsPastTheFrameBound_data();
    void outsideJobsPastTheFrameBound();

private:
    // Returns the path of the new file, or an empty text when the file cannot be opened.
    QString writePlugin(const QString& text);
    // Constructs the plugin only. Its pages do not exist until buildPages() or run() is called,
    // which lets a test look at the state before that.
    std::shared_ptr<SubmissionPlugin> load(const QString& text, const QString& filter = {});
    // load() followed by buildPages(), for tests that need arguments to set and a script to write.
    std::shared_ptr<SubmissionPlugin> built(const QString& text);
    // Checks inside this helper return from the helper alone. A wrong page or name marks the test
    // as failed, but the calling test goes on to its next line.
    static void set(const std::shared_ptr<SubmissionPlugin>& plugin, const QString& page,
                    const QString& name, const QString& value);

    QTemporaryDir m_appDir;
    // Holds each plugin file written by writePlugin(). The files stay until the test object goes,
    // so a plugin's filePath() can still be copied or read later in the test.
    QTemporaryDir m_plugins;
    QTemporaryDir m_settings;
    FakeHost m_host;
    std::unique_ptr<vornfarm::Farm> m_farm;
    // Registered with the log manager at two levels in initTestCase(). Tests call take() once to
    // drop what came before, and again to read what their own step logged.
    std::shared_ptr<Recorder> m_log = std::make_shared<Recorder>();
    // Every modal message asked for since the last cleanup(), in order. An empty list is how a
    // test shows that the user was told nothing.
    QList<ui::util::MessageRequest> m_messages;
    // Keeps the answering function installed for as long as it exists. It is reset in
    // cleanupTestCase(), while this object and its message list are still there.
    std::unique_ptr<ui::util::ScopedModalAnswers> m_answers;
    // Numbers the plugin files, so two loads within one test get different paths: the first call
    // writes p1.py, the second p2.py.
    int m_files = 0;
};

void TestSubmissionPlugin::initTestCase()
{
    // delayedStartAndTimeouts() expects a fixed epoch second for a local start time. 2030/01/01
    // 00:00 is 1893456000 only in UTC, so the zone must not come from the machine.
    qputenv("TZ", "UTC");
    // The C library caches the zone, and tzset() makes it read the changed variable.
    tzset();
    m_farm = startStandInFarm([](vornfarm::Options& options) { options.frames = "off"; });
    // A failed check in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // without a farm.
    QVERIFY(m_farm->isRunning());
    QVERIFY(useShippedPluginFolders(m_appDir));
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
    startLocalFormProcess(m_settings);
    logging::LogManager::addLogger(LOG_LEVEL_VERBOSE, m_log);
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_log);
    plugin::PluginManager::setMainWindow(&m_host);
    plugin::PluginManager::initPluginTypes();
    // No user is there to close a message box, so each request is recorded and answered with OK at
    // once. The function captures this object and appends to m_messages, so it must not outlive
    // either.
    m_answers = std::make_unique<ui::util::ScopedModalAnswers>(
        [this](const ui::util::MessageRequest& request) {
            m_messages.append(request);
            return QMessageBox::Ok;
        });
}

void TestSubmissionPlugin::cleanupTestCase()
{
    // The registered plugins and their forms go while the application still runs.
    plugin::PluginManager::getPlugins("menu", "submission").clear();
    m_answers.reset();
    m_farm->stop();
}

// Runs after each test function and, for data-driven tests, after each row. This is what lets
// tests expect exactly one message, or none, without clearing the list first.
void TestSubmissionPlugin::cleanup()
{
    m_messages.clear();
    m_log->take();
}

QString TestSubmissionPlugin::writePlugin(const QString& text)
{
    // A fresh number per call keeps one plugin file from overwriting another that is still in use.
    const QString path = m_plugins.filePath(QStringLiteral("p%1.py").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Written as UTF-8 because a plugin may use a name such as "Bühne". The file object goes out
    // of scope on return, which flushes and closes it before the caller hands the path to Python.
    file.write(text.toUtf8());
    return path;
}

std::shared_ptr<SubmissionPlugin> TestSubmissionPlugin::load(const QString& text,
                                                             const QString& filter)
{
    return std::make_shared<SubmissionPlugin>(writePlugin(text), filter);
}

std::shared_ptr<SubmissionPlugin> TestSubmissionPlugin::built(const QString& text)
{
    auto plugin = load(text);
    plugin->buildPages();
    return plugin;
}

void TestSubmissionPlugin::set(const std::shared_ptr<SubmissionPlugin>& plugin, const QString& page,
                               const QString& name, const QString& value)
{
    const auto argument = plugin->allPages().argument(page, name);
    QVERIFY2(argument, qPrintable(page + "/" + name));
    // The value goes in as text and is read back as text. A field that changes, refuses or
    // reformats the value therefore fails here, close to the cause, and not later in the script
    // comparison.
    argument->setValueFromText(value, true);
    QCOMPARE(argument->valueText(), value);
}

void TestSubmissionPlugin::loading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name"); // empty: no plugin

    // The key order here is b, a, Vorn Basics, while the row without a filter expects "a". So the
    // pick follows sorted keys and not the order of writing, and it passes over "Vorn Basics"
    // although a capital V sorts before a small a.
    const QString two = "from vorn_submission import *\n"
                        "submission_types = {'b': SubmissionType('tb'), 'a': SubmissionType('ta'),"
                        " 'Vorn Basics': basics()}\n";
    QTest::newRow("basics only") << "from vorn_submission import basics\n"
                                    "submission_types = {'Vorn Basics': basics()}\n"
                                 << ""
                                 << "";
    QTest::newRow("first in key order") << two << ""
                                        << "a";
    QTest::newRow("filter") << two << "b"
                            << "b";
    // A filter that matches nothing gives no plugin at all. It does not fall back to the first
    // type.
    QTest::newRow("filter naming no type") << two << "c"
                                           << "";
    // The division fails before submission_types is assigned, so the module has no types to offer
    // and the plugin is invalid.
    QTest::newRow("python error before the types") << "1 / 0\nsubmission_types = {'x': {}}\n"
                                                   << ""
                                                   << "";
    // A plain dictionary is accepted in place of a SubmissionType object, so a plugin file need
    // not import vorn_submission at all.
    QTest::newRow("dictionary type") << "submission_types = {'x': {'type': 't'}}\n"
                                     << ""
                                     << "x";
    QTest::newRow("non-ascii name") << "submission_types = {'Bühne': {}}\n"
                                    << ""
                                    << "Bühne";
}

void TestSubmissionPlugin::loading()
{
    QFETCH(QString, text);
    QFETCH(QString, filter);
    QFETCH(QString, name);
    const auto plugin = load(text, filter);
    // An empty expected name stands for "no plugin", so validity and name are checked from the
    // same column.
    QCOMPARE(plugin->isValid(), !name.isEmpty());
    QCOMPARE(plugin->name(), name);
    if (!name.isEmpty()) {
        QCOMPARE(plugin->text(), name);
        QCOMPARE(plugin->type(), QStringLiteral("menu"));
        QCOMPARE(plugin->context(), QStringLiteral("submission"));
    }

    // Read by the plugin manager: an invalid file is named in the log.
    QTemporaryDir folder;
    // The file is copied alone into a new folder because readSubmissionPlugins() takes a folder.
    // Reading m_plugins itself would bring in the files of all earlier tests.
    QVERIFY(QFile::copy(plugin->filePath(), folder.filePath("one.py")));
    m_log->take();
    plugin::PluginManager::readSubmissionPlugins(folder.path(), filter);
    const QStringList logged = m_log->take();
    const QString notice = "File does not define a plugin: " + folder.filePath("one.py") + "\n";
    // The notice is expected only when there is no plugin and no filter either. With filter "c"
    // the file holds types that were merely not asked for, so the log must stay silent about it.
    QCOMPARE(logged.contains(notice), name.isEmpty() && filter.isEmpty());
    if (!name.isEmpty())
        QVERIFY(plugin::PluginManager::getPlugin("menu", "submission", name));
}

// Covers what a type gets when it says little: default keys, an empty slot for every hook, and the
// install menu that is built from the install hook.
void TestSubmissionPlugin::typeKeysAndCallbacks()
{
    // Both keys are given and disagree. can_chunk set to True is enough for canBatch(), even
    // beside can_batch set to False.
    const auto bare =
        load("submission_types = {'Bare': {'can_chunk': True, 'can_batch': False}}\n");
    QVERIFY(bare->isValid());
    QCOMPARE(bare->prototype(), QString());
    QVERIFY(bare->canBatch());
    // The map holds all hook names even for a type that defines no callbacks, with null objects as
    // values. Code that looks up a hook must therefore test the object for null and not the key
    // for presence. The Python names with underscores appear here in camel case.
    QCOMPARE(bare->callbacks().keys(),
             QStringList({"install", "postDialog", "postPreferences", "postSubmit", "preDialog",
                          "preShowValidate", "preSubmit", "preSubmitValidate"}));
    for (const python::Object& callback : bare->callbacks())
        QVERIFY(callback.isNull());
    // Without central preferences every valid plugin is enabled.
    QVERIFY(!config::InternalConfigManager::useCentralizedPreferences());
    QVERIFY(bare->enabled());

    // The callbacks also hold a number where a function belongs. That must not keep the install
    // hook beside it from being taken.
    const auto installing = load("installed = []\n"
                                 "def install():\n    installed.append(1)\n"
                                 "submission_types = {'Installing': {'group': 'Tools',\n"
                                 "    'callbacks': {'install': install, 'pre_dialog': 3}}}\n");
    QCOMPARE(installing->group(), QStringLiteral("Tools"));
    QVERIFY(!installing->callbacks().value("install").isNull());
    QMenu menu;
    // Both plugins were only constructed, not read through the manager, and the menu still finds
    // them. It lists "Installing" and leaves out "Bare", which has no install hook.
    plugin::PluginManager::buildInstallMenu(&menu);
    QAction* entry = menuEntry(&menu, {"Installing"});
    QVERIFY(entry);
    QVERIFY(!menuEntry(&menu, {"Bare"}));
    // Triggering the entry has to call the Python function exactly once, so the list it appends to
    // ends with one item.
    entry->trigger();
    QCOMPARE(installing->module().variable("installed").toList().size(), 1);
}

// Two plugins claim the same type and the same prototype. The static maps keep the first claim, so
// loading another file later does not change which plugin opens an existing job.
void TestSubmissionPlugin::firstLoadedTypeWins()
{
    const QString text = "submission_types = {'%1': {'type': 'shared', 'prototype': 'proto'}}\n";
    const auto first = load(text.arg("First"));
    const auto second = load(text.arg("Second"));
    QVERIFY(first->isValid() && second->isValid());
    QCOMPARE(SubmissionPlugin::pluginByType().value("shared"), QStringLiteral("First"));
    QCOMPARE(SubmissionPlugin::pluginByPrototype().value("proto"), QStringLiteral("First"));
}

// "kept" lists the range and thread arguments expected to survive on the basics page, in page
// order. "batches" is the expected canBatch().
void TestSubmissionPlugin::rangeAndThreadArguments_data()
{
    QTest::addColumn<QString>("hasRange");
    QTest::addColumn<QString>("canBatch");
    QTest::addColumn<QString>("threadControl");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("batches");

    const QStringList range{"Range", "Range Execution Mode", "Range Execution Size",
                            "Range Execution Order"};
    // can_batch is True here, yet canBatch() is expected to be false: batches need a range to
    // split. The thread arguments do not depend on the range and stay.
    QTest::newRow("no range") << "False"
                              << "True"
                              << "'all'"
                              << QStringList{"Threads per instance", "Instances use all cores"}
                              << false;
    QTest::newRow("range without batches")
        << "True"
        << "False"
        << "''" << QStringList{"Range", "Range Execution Order"} << false;
    QTest::newRow("thread control true")
        << "True"
        << "True"
        << "'true'" << range + QStringList{"Threads per instance"} << true;
    // The text is compared with its case. "False" with a capital still keeps "Threads per
    // instance", while the lowercase "false" of the next row and the empty text above remove it.
    QTest::newRow("thread control False")
        << "True"
        << "True"
        << "'False'" << range + QStringList{"Threads per instance"} << true;
    QTest::newRow("thread control false") << "True"
                                          << "True"
                                          << "'false'" << range << true;
}

void TestSubmissionPlugin::rangeAndThreadArguments()
{
    QFETCH(QString, hasRange);
    QFETCH(QString, canBatch);
    QFETCH(QString, threadControl);
    QFETCH(QStringList, kept);
    QFETCH(bool, batches);
    const auto plugin = built(fixture(hasRange, canBatch, threadControl));
    // The basics page has more arguments than these. Filtering by this list keeps the test
    // independent of the others, while the loop preserves the page's own order for the comparison.
    const QStringList known{
        "Range",         "Range Execution Mode", "Range Execution Size",   "Range Execution Order",
        "Frame Padding", "Threads per instance", "Instances use all cores"};
    QStringList present;
    for (const QString& name : argumentNames(plugin->basePages(), "Vorn Basics")) {
        if (known.contains(name))
            present << name;
    }
    QCOMPARE(present, kept); // can_pad_frames is off: no "Frame Padding"
    QCOMPARE(plugin->canBatch(), batches);
    QString error;
    set(plugin, "Vorn Basics", "Job Name", "j");
    const QString script = plugin->jobScript(QString(), &error);
    // The agenda line is tied to has_range: without a range the script must not mention an agenda
    // at all.
    QCOMPARE(script.contains("job['agenda']"), hasRange == "True");
}

// Shows which source wins for a field's starting value: a saved default beats the plugin's
// override, and the override beats the default of the base page.
void TestSubmissionPlugin::overridesAndSavedDefaults()
{
    // Saved under the argument's key before the plugin is built, because the value has to be there
    // when the pages are made. It is removed right after, since jobScriptDefaults() and others
    // expect the usual retries of 3.
    config::InternalConfigManager::settings()->setValue("basics.Retries", 7);
    const auto plugin =
        built(fixture("True", "True", "'all'",
                      "{'Vorn Basics': {'Range': '5-9', 'Priority': 80, 'Unknown': 1},"
                      " 'Hosts': {'Retries': 1, 'Hosts': 'render01'}, 'Main': {'Frames': 'no'}}"));
    config::InternalConfigManager::settings()->remove("basics.Retries");
    const auto& base = plugin->basePages();
    QCOMPARE(base.valueText("Vorn Basics", "Range"), QStringLiteral("5-9"));
    // The override replaces the default itself and not just the current value, so "5-9" is also
    // what counts as unchanged for this field.
    QCOMPARE(base.argument("Vorn Basics", "Range")->defaultValue().toString(),
             QStringLiteral("5-9"));
    QCOMPARE(base.valueText("Vorn Basics", "Priority"), QStringLiteral("80"));
    QCOMPARE(base.valueText("Hosts", "Hosts"), QStringLiteral("render01"));
    QCOMPARE(base.valueText("Hosts", "Retries"), QStringLiteral("7")); // the saved default wins
    // Overrides reach the base pages only. "Frames" belongs to the type's own page "Main", so its
    // override 'no' is ignored, just as the name "Unknown" is.
    QCOMPARE(plugin->typePages().valueText("Main", "Frames"), QString());

    // Two fields of a page listing one name: the later argument, the name twice in order.
    const auto twice = built("from vorn_submission import *\n"
                             "p = Page()\n"
                             "p.add('one', Arg('Same', 'k1', default='first'))\n"
                             "p.add('two', Arg('Same', 'k2', default='second'))\n"
                             "submission_types = {'Twice': SubmissionType('t', pages={'P': p})}\n");
    // The order keeps both entries, while the arguments are held by name, so looking up "Same"
    // finds the second one with key k2. Code walking the order meets that argument twice.
    QCOMPARE(twice->typePages().page("P").order, QStringList({"Same", "Same"}));
    QCOMPARE(twice->typePages().valueText("P", "Same"), QStringLiteral("second"));
    // This file has no 'Vorn Basics' entry in submission_types, so there are no base pages to put
    // before "P".
    QCOMPARE(twice->allPages().order, QStringList({"P"}));
}

void TestSubmissionPlugin::pagesHandTheModuleItsView()
{
    const auto plugin = load(fixture());
    // The module has no form to talk to until the pages are built, so plugin code that runs at
    // import time cannot use `view`.
    QVERIFY(plugin->module().variable("view").isNull());
    plugin->buildPages();
    // The second call must change nothing. If it built again, post_preferences would run twice and
    // the comparison below would find two entries.
    plugin->buildPages();
    QCOMPARE(plugin->module().variable("calls").toStringList(), QStringList({"post_preferences"}));
    QVERIFY(plugin->pagesBuilt());
    // Base pages come first and the type's pages after them.
    QCOMPARE(plugin->allPages().order,
             QStringList({"Vorn Basics", "Hosts", "Production", "Delayed Start",
                          "Advanced Job Control", "Main"}));
    // Module code reaches the form through `view`, the template included.
    QVERIFY(plugin->module().exec("view.setField('Main', 'Frames', '3-4')\n"
                                  "view.setCommandLineTemplate('run %(argv)s')\n"
                                  "seen = view.field('Main', 'Frames').value()\n"));
    QCOMPARE(plugin->module().text("seen"), QStringLiteral("3-4"));
    QCOMPARE(plugin->commandTemplate(), QStringLiteral("run %(argv)s"));
}

void TestSubmissionPlugin::pythonFaces()
{
    // The job that a SubmissionView or SubmissionJob made directly in Python hands out. There is
    // no form behind either, so both are expected to answer with this same fixed dictionary.
    const QVariantMap fixed{{"name", "THIS IS THE JOB NAME2"}, {"blocked", "True"}};
    QCOMPARE(pythonValue("import PythonQt\n"
                         "a = PythonQt.tsm.SubmissionView().getJob()\n"
                         "b = PythonQt.tsm.SubmissionJob().getJob()\n"
                         "same = a == b\n",
                         "a")
                 .toMap(),
             fixed);
    // An empty source just reads a variable left by the snippet before. The snippets share one
    // namespace, which the later ones also rely on.
    QCOMPARE(pythonValue("", "same").toBool(), true);
    // Asking a view without a form for a field gives None, which arrives here as an invalid
    // QVariant. Only setting a field raises an error.
    QCOMPARE(pythonValue("f = PythonQt.tsm.SubmissionView().field('P', 'x')", "f"), QVariant());
    QCOMPARE(pythonValue("try:\n"
                         "    PythonQt.tsm.SubmissionView().setField('P', 'x', 1)\n"
                         "    r = 'set'\n"
                         "except PythonQt.tsm.SubmissionViewError as e:\n"
                         "    r = str(e)\n",
                         "r")
                 .toString(),
             plugin::integration::SubmissionViewWrapper::tooLateText());
    // The refused setField also leaves a pending error, even though the script caught the
    // exception. Without this call it would still be pending for the next hook runner or test that
    // looks.
    plugin::integration::SubmissionViewError::clearPendingPluginError();

    // An argument made in Python belongs to no form and has no editor: no value.
    QCOMPARE(pythonValue("a = PythonQt.tsm.Argument('n', 'k', {'type': 'int', 'default': 5})\n"
                         "v = a.getValue()\n",
                         "v"),
             QVariant());
    // The form's own keep their kinds: an int stays an int, a path is text.
    const auto plugin = built(fixture());
    set(plugin, "Main", "Weight", "7");
    set(plugin, "Main", "Scene", "/a/b");
    QVERIFY(
        plugin->module().exec("w = view.field('Main', 'Weight')\n"
                              "kinds = [type(w.getValue()).__name__, type(w.value()).__name__,\n"
                              "    type(view.field('Main', 'Scene').getValue()).__name__]\n"
                              "values = [w.getValue(), view.field('Main', 'Scene').value()]\n"));
    // Both getValue() and value() give a Python int for an int argument. Plugin code can calculate
    // with it without converting from text.
    QCOMPARE(plugin->module().stringList("kinds"), QStringList({"int", "int", "str"}));
    QCOMPARE(plugin->module().variable("values").toList(), QVariantList({7, "/a/b"}));
    // `a` is still the loose argument made in Python above. With no form behind it, enabling and
    // configuring it are refused by an exception that a script can catch.
    QCOMPARE(pythonValue("try:\n"
                         "    a.setEnabled(False)\n"
                         "    r = 'enabled'\n"
                         "except PythonQt.tsm.VornUIError as e:\n"
                         "    r = 'refused'\n"
                         "try:\n"
                         "    a.configure('items', ['x'])\n"
                         "    r += ' configured'\n"
                         "except PythonQt.tsm.VornUIError as e:\n"
                         "    r += ' refused'\n",
                         "r")
                 .toString(),
             QStringLiteral("refused refused"));
}

void TestSubmissionPlugin::refusedChangesAreCatchable()
{
    const auto plugin = built(fixture());
    const auto frames = plugin->allPages().argument("Main", "Frames");
    // The last parameter says whether values may still be set: true behaves like a form that is
    // open for changes, false like one whose dialog has been accepted.
    plugin::integration::SubmissionViewWrapper settable(plugin->allPages(), plugin->module(), true);
    settable.setField("Main", "Frames", QStringLiteral("1-5"));
    QCOMPARE(frames->valueText(), QStringLiteral("1-5"));
    // A name the pages do not have is ignored without an exception, unlike a late change, so a
    // plugin can set optional fields blindly.
    settable.setField("Main", "Missing", 3); // nothing happens

    plugin::integration::SubmissionViewWrapper late(plugin->allPages(), plugin->module(), false);
    const python::Module module = plugin->module();
    // The module receives a pointer to an object on this function's stack. It must be cleared
    // before the function returns, which the last line does.
    module.setVariable("late", QVariant::fromValue(&late));
    m_log->take();
    // Both ways to change a value are tried: through the view, and through a field fetched from
    // that view. Reading the field is still allowed, and only its setValue() is refused.
    QVERIFY(module.exec("try:\n"
                        "    late.setField('Main', 'Frames', '9')\n"
                        "except SubmissionViewError as e:\n"
                        "    caught = str(e)\n"
                        "field = late.field('Main', 'Frames')\n"
                        "try:\n"
                        "    field.setValue('9')\n"
                        "except SubmissionViewError:\n"
                        "    caught2 = True\n"));
    QCOMPARE(module.text("caught"), plugin::integration::SubmissionViewWrapper::tooLateText());
    QVERIFY(module.boolean("caught2"));
    // Still the value set through the settable view, so neither refused call got through to the
    // argument.
    QCOMPARE(frames->valueText(), QStringLiteral("1-5"));
    QVERIFY(m_log->take().contains(plugin::integration::SubmissionViewWrapper::tooLateText()));
    // A refusal the script caught stays pending until a hook runner takes it.
    QCOMPARE(plugin::integration::SubmissionViewError::pendingPluginError(),
             plugin::integration::SubmissionViewWrapper::tooLateText());
    // Raising the pending error also takes it: the text is empty afterwards, and the second call
    // further down returns quietly.
    QVERIFY_EXCEPTION_THROWN(plugin::integration::raisePendingPluginError(),
                             plugin::integration::SubmissionViewError);
    QCOMPARE(plugin::integration::SubmissionViewError::pendingPluginError(), QString());
    plugin::integration::raisePendingPluginError(); // nothing pending: no throw
    // Drops the module's pointer to `late` before that object is destroyed at the end of this
    // function.
    module.setVariable("late", QVariant());
}

// Fixes the opening block of the script line by line, including its padding, and then checks that
// running the script gives the values of the form and not those of the block.
void TestSubmissionPlugin::jobScriptDefaults()
{
    const auto plugin = built(fixture("False"));
    set(plugin, "Vorn Basics", "Job Name", "shot");
    QString error;
    const QStringList lines = plugin->jobScript(QString(), &error).split('\n');
    QCOMPARE(error, QString());
    // The block assigns defaults as texts, such as '9999' for the priority and an empty name.
    // Lines further down overwrite them with what the form holds, so the order of block and form
    // values must be kept.
    const QStringList expected{"job = dict()",
                               "job['package'] = dict()",
                               "job['callbacks'] = []                  ",
                               "job['cpus'] = '1'                      ",
                               "job['max_cpus'] = '-1'                 ",
                               "job['name'] = ''                       ",
                               "job['priority'] = '9999'               ",
                               "job['prototype'] = 'cmdline'           ",
                               "job['retrywork'] = '3'                 ",
                               "job['retrywork_delay'] = '5'           ",
                               "job['package']['submitType'] = 'myType'",
                               ""};
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // buildJobScript() both writes and runs the script, and leaves the result as `job` in the
    // plugin's module, where the tests read it.
    QVERIFY(plugin->buildJobScript(QString()));
    const QVariantMap job = plugin->module().map("job");
    QCOMPARE(job.value("name").toString(), QStringLiteral("shot"));
    QCOMPARE(job.value("priority").toInt(), 50); // the form's int replaces the text default
    QCOMPARE(job.value("retrywork").toInt(), 3);
    // The type was built without a range, so the key must be absent and not merely empty.
    QVERIFY(!job.contains("agenda"));
}

void TestSubmissionPlugin::jobScriptValues()
{
    const auto plugin = built(fixture());
    set(plugin, "Vorn Basics", "Job Name", "j");
    set(plugin, "Main", "Frames", "1-10");
    set(plugin, "Main", "Search Path", "/usr/bin");
    set(plugin, "Main", "Weight", "50");
    set(plugin, "Main", "Scene", "/a/b");
    set(plugin, "Main", "Raw Path", "/c/d");
    QString error;
    const QString script = plugin->jobScript(R"(run -o C:\\dir -t \"x y\")", &error);
    QCOMPARE(error, QString());
    // A text is written between triple quotes with one blank added at the end, which [:-1] cuts
    // off again. The blank keeps a value that ends in a quote from running into the closing
    // quotes.
    QVERIFY(script.contains("\njob['package']['frames'] = '''1-10 '''[:-1]\n"));
    // A destination below a dictionary other than package needs that dictionary first. The guard
    // creates it only if it is missing, so variables already set in it are kept.
    QVERIFY(script.contains("\nif 'env' not in job:   \n    job['env'] = dict() \n\n"
                            "job['env']['PATH'] = '''/usr/bin '''[:-1]\n"));
    QVERIFY(script.contains("\njob['priority'] = 50\n"));
    // A path argument is wrapped in VN_CONVERT_PATH("..."), while "Raw Path", which sets
    // suppress_path_conversion, is written as plain text.
    QVERIFY(script.contains("\njob['package']['scene'] = 'VN_CONVERT_PATH(\"/a/b\")'\n"));
    QVERIFY(script.contains("\njob['package']['raw'] = '''/c/d '''[:-1]\n"));
    // The command line as the Part writes it, read back without the form's escapes.
    QVERIFY(script.contains(R"(job['package']['cmdline'] = "run -o C:\\dir -t \"x y\""     )"));
    // The raw string holds the escapes as characters: two backslashes before dir and a backslash
    // before each inner quote. The script places it between double quotes, so Python undoes one
    // level and the job gets C:\dir and "x y".
    QVERIFY(plugin->buildJobScript(R"(run -o C:\\dir -t \"x y\")"));
    const QVariantMap job = plugin->module().map("job");
    QCOMPARE(job.value("package").toMap().value("cmdline").toString(),
             QStringLiteral(R"(run -o C:\dir -t "x y")"));
    QCOMPARE(job.value("env").toMap().value("PATH").toString(), QStringLiteral("/usr/bin"));
    // The type is checked and not just the value, since the text '9999' from the default block
    // would otherwise be a candidate for a silent conversion.
    QCOMPARE(job.value("priority").userType(), int(QMetaType::Int));
}

void TestSubmissionPlugin::agenda_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("batches");
    QTest::addColumn<QStringList>("lines");
    // Only the first two items of the resulting agenda, which is enough to tell the splitting and
    // the order apart.
    QTest::addColumn<QStringList>("agenda");

    // The size means frames per item: 1-100 in batches of 5 begins with 1-5 and 6-10.
    QTest::newRow("batch")
        << "Batch"
        << "Ascending" << true
        << QStringList{"job['agenda'] = vn.genchunks(5, '1-100', binarySort=False)"}
        << QStringList{"1-5", "6-10"};
    // The size means the number of items: 1-100 in 5 partitions gives 20 frames each, so it begins
    // with 1-20 and 21-40.
    QTest::newRow("partitions")
        << "Partitions"
        << "Ascending" << true
        << QStringList{"job['agenda'] = vn.genpartitions(5, '1-100', binarySort=False)"}
        << QStringList{"1-20", "21-40"};
    // The type cannot batch here, so there is no mode field to set, and each frame becomes its own
    // item through genframes().
    QTest::newRow("no batches")
        << "Batch"
        << "Ascending" << false
        << QStringList{"job['agenda'] = vn.genframes('1-100', binarySort=False)"}
        << QStringList{"1", "2"};
    QTest::newRow("binary sort")
        << "Individual"
        << "Binary Sort" << true
        << QStringList{"job['agenda'] = vn.genframes('1-100', binarySort=True)"}
        << QStringList{"1", "100"};
    // The chunks are made in ascending order and the finished list is reversed. The items run
    // backwards, 96-100 before 91-95, but the frames inside each item still ascend.
    QTest::newRow("descending")
        << "Batch"
        << "Descending" << true
        << QStringList{"job['agenda'] = vn.genchunks(5, '1-100', binarySort=False)",
                       "job['agenda'].reverse()"}
        << QStringList{"96-100", "91-95"};
}

void TestSubmissionPlugin::agenda()
{
    QFETCH(QString, mode);
    QFETCH(QString, order);
    QFETCH(bool, batches);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, agenda);
    const auto plugin = built(fixture("True", batches ? "True" : "False"));
    set(plugin, "Vorn Basics", "Job Name", "j");
    set(plugin, "Vorn Basics", "Range", "1-100");
    set(plugin, "Vorn Basics", "Range Execution Order", order);
    // The mode and size fields exist only on a type that can batch, and set() would fail on the
    // missing arguments otherwise.
    if (batches) {
        set(plugin, "Vorn Basics", "Range Execution Mode", mode);
        set(plugin, "Vorn Basics", "Range Execution Size", "5");
    }
    QString error;
    const QStringList script = plugin->jobScript(QString(), &error).split('\n');
    // The agenda is expected at the very end of the script. With two expected lines this takes the
    // last two, with one only the last.
    QCOMPARE(script.mid(script.size() - lines.size()), lines);
    QVERIFY(plugin->buildJobScript(QString()));
    QCOMPARE(plugin->module().map("job").value("agenda").toStringList().mid(0, 2), agenda);
    // The farm keeps the job's range beside its agenda; the panes show it.
    QCOMPARE(plugin->module().map("job").value("range").toString(), QStringLiteral("1-100"));
}

// The two order words are matched differently: "Binary Sort" only in exactly this spelling,
// "Descending" in either case but only as the whole text. Anything else means ascending.
void TestSubmissionPlugin::orderWords_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("Binary Sort") << "Binary Sort"
                                 << "True" << false;
    QTest::newRow("binary sort") << "binary sort"
                                 << "False" << false;
    QTest::newRow("DESCENDING") << "DESCENDING"
                                << "False" << true;
    QTest::newRow("descending order") << "descending order"
                                      << "False" << false;
}

void TestSubmissionPlugin::orderWords()
{
    QFETCH(QString, order);
    QFETCH(QString, sort);
    QFETCH(bool, reversed);
    // A base page whose order is free text, as a studio's own base page may have it.
    const auto plugin = built("from vorn_submission import *\n"
                              "basics = Page()\n"
                              "basics.add('r', Arg('Range', 'w.Range', default='1-3'),\n"
                              "           Arg('Range Execution Order', 'w.Order', default=''))\n"
                              "submission_types = {'Vorn Basics': Paged({'Vorn Basics': basics}),\n"
                              "    'Words': SubmissionType('w', has_range=True)}\n");
    set(plugin, "Vorn Basics", "Range Execution Order", order);
    QString error;
    const QStringList lines = plugin->jobScript(QString(), &error).split('\n');
    // SubmissionType is given no can_batch here, and the agenda comes from genframes() over the
    // page's default range 1-3.
    QVERIFY(lines.contains("job['agenda'] = vn.genframes('1-3', binarySort=" + sort + ")"));
    QCOMPARE(lines.last() == "job['agenda'].reverse()", reversed);
}

void TestSubmissionPlugin::frameRanges_data()
{
    // Title and text of the refusal. "said" is the middle part of the message, between the field's
    // name and the quoted range.
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("title"); // empty: taken
    QTest::addColumn<QString>("said");
    const QString invalid = QStringLiteral("Invalid frame range");
    const QString large = QStringLiteral("Frame range too large");
    const QString unreadable = QStringLiteral("is not a frame range");
    QTest::newRow("run") << "1-100" << ""
                         << "";
    QTest::newRow("list with steps") << "1-10,20,30-40x2" << ""
                                     << "";
    QTest::newRow("blanks and empty parts") << " 1 - 5 ,, 7\t," << ""
                                            << "";
    QTest::newRow("descending") << "20-1" << ""
                                << "";
    // Minus signs mark negative frames as well as runs: this reads as the run from -5 to -1.
    QTest::newRow("negative frames") << "-5--1" << ""
                                     << "";
    QTest::newRow("single frame") << "5" << ""
                                  << "";
    QTest::newRow("word") << "abc" << invalid << unreadable;
    QTest::newRow("open run") << "1-" << invalid << unreadable;
    QTest::newRow("three ends") << "1-5-9" << invalid << unreadable;
    QTest::newRow("step of zero") << "1-5x0" << invalid << unreadable;
    QTest::newRow("step without number") << "1-5x" << invalid << unreadable;
    QTest::newRow("negative step") << "1-5x-1" << invalid << unreadable;
    QTest::newRow("fraction") << "1.5" << invalid << unreadable;
    QTest::newRow("one bad part") << "1-10,abc,20" << invalid << unreadable;
    // The bound itself is allowed. The row after it, one frame more, is the first to be refused,
    // so both sides of the limit are covered.
    QTest::newRow("at the frame bound") << "1-1000000" << ""
                                        << "";
    QTest::newRow("one frame past the bound")
        << "1-1000001" << large << "has 1000001 frames, more than 1000000";
    QTest::newRow("mistyped end") << "1-1000000000" << large
                                  << "has 1000000000 frames, more than 1000000";
}

// A range the farm's parser cannot take, or one of more frames than a job may hold, is refused
// before the script runs, by field and page; one it takes is submitted as it is.
void TestSubmissionPlugin::frameRanges()
{
    QFETCH(QString, range);
    QFETCH(QString, title);
    QFETCH(QString, said);
    const auto plugin = built(fixture());
    set(plugin, "Vorn Basics", "Job Name", "j");
    set(plugin, "Vorn Basics", "Range", range);
    const python::Module module = plugin->module();
    // The farm's own parser is the judge.
    module.setVariable("_range", range);
    QVERIFY(module.exec("try:\n"
                        "    vn.genframes(_range)\n"
                        "    farm_takes = True\n"
                        "except Exception:\n"
                        "    farm_takes = False\n"));
    // Form and farm must agree on every row, so a change in either parser shows up here before the
    // message is looked at.
    QCOMPARE(module.boolean("farm_takes"), title.isEmpty());

    // A marker value in place of the job. If it is still there after a refusal, the script did not
    // run, since its first line would have replaced it.
    module.setVariable("job", QStringLiteral("untouched"));
    QCOMPARE(plugin->buildJobScript(QString()), title.isEmpty());
    if (title.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
        // The range goes into the package as typed, blanks and empty parts included, and is not
        // rewritten into a tidier form.
        QCOMPARE(module.map("job").value("package").toMap().value("range").toString(), range);
        return;
    }
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, title);
    QVERIFY2(m_messages.first().text.startsWith("Argument 'Range' in page 'Vorn Basics' " + said +
                                                ": '" + range + "'"),
             qPrintable(m_messages.first().text));
    QCOMPARE(module.text("job"), QStringLiteral("untouched")); // nothing ran
}

// Frames are counted part by part without listing them, exactly past 64 bits of frame number;
// the farm's module refuses what the form refuses, before it lists anything.
void TestSubmissionPlugin::frameCounts_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<qint64>("frames"); // -1: no range
    // The largest 64-bit number stands for "this many or more". Counts beyond it stop there and do
    // not wrap around.
    const qint64 saturated = std::numeric_limits<qint64>::max();
    const QString forty = QString(40, '9');
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("at the bound") << "1-1000000" << qint64(1000000);
    QTest::newRow("one over") << "1-1000001" << qint64(1000001);
    QTest::newRow("one over, descending") << "1000001-1" << qint64(1000001);
    QTest::newRow("one over, across zero") << "-500000-500000" << qint64(1000001);
    // The odd numbers from 1 to 1999999 make exactly one million. The next row starts at 0 and
    // also reaches 2000000, which gives one more.
    QTest::newRow("stepped at the bound") << "1-2000000x2" << qint64(1000000);
    QTest::newRow("stepped one over") << "0-2000000x2" << qint64(1000001);
    // A step longer than the run still leaves the first frame, so the count is 1 and not 0.
    QTest::newRow("step past the run") << "1-10x100" << qint64(1);
    // Ten frames times 100001 parts is 1000010. No single part is near the bound, so the sum has
    // to be checked as well.
    QTest::newRow("many parts") << QString("1-10,").repeated(100001) << qint64(1000010);
    QTest::newRow("many single frames at the bound")
        << QString("7,").repeated(1000000) << qint64(1000000);
    // The ends are too large for 64 bits but lie close together: ...98, ...99 and the round number
    // make three frames. The difference must be taken before anything is narrowed.
    QTest::newRow("huge numbers, few frames")
        << "99999999999999999999998-100000000000000000000000" << qint64(3);
    // Twenty nines in steps of ten to the nineteenth: the start and nine further steps fit, which
    // gives ten frames.
    QTest::newRow("huge step") << "1-99999999999999999999x10000000000000000000" << qint64(10);
    QTest::newRow("past 64 bits") << "1-99999999999999999999" << saturated;
    QTest::newRow("across zero past 64 bits")
        << "-9223372036854775807-9223372036854775807" << saturated;
    // Each part fits in 64 bits, but their sum of 18 followed by eighteen zeros does not, so the
    // addition has to saturate too.
    QTest::newRow("parts that sum past 64 bits")
        << "1-9000000000000000000,1-9000000000000000000" << saturated;
    QTest::newRow("forty digits, one frame") << forty << qint64(1);
    // Both ends are the same negative number, the second written with leading zeros. Equal values
    // must count as one frame whatever their spelling.
    QTest::newRow("forty digits, same ends") << "-" + forty + "--000" + forty << qint64(1);
    QTest::newRow("forty digits apart") << "1-" + forty << saturated;
    QTest::newRow("forty-digit step") << "1-100x" + forty << qint64(1);
    QTest::newRow("not a range") << "1-10,x" << qint64(-1);
}

void TestSubmissionPlugin::frameCounts()
{
    QFETCH(QString, range);
    QFETCH(qint64, frames);
    QCOMPARE(plugin::pack::frameRangeCount(range), frames);
    QCOMPARE(plugin::pack::isFrameRange(range), frames >= 0);
    const QString problem = plugin::pack::frameBoundProblem("P", range);
    // A text that is no range counts as -1 and so gives no bound problem. Its syntax is judged by
    // isFrameRange(), and a caller needs both checks.
    QCOMPARE(problem.isEmpty(), frames <= plugin::pack::kMaxJobFrames);
    if (frames <= plugin::pack::kMaxJobFrames)
        return;
    // A saturated count is no exact number, so the message gives a lower limit instead: more than
    // the largest 64-bit number less one.
    const QString count = frames == std::numeric_limits<qint64>::max()
                              ? QStringLiteral("more than 9223372036854775806")
                              : QString::number(frames);
    QCOMPARE(problem, "Argument 'Range' in page 'P' has " + count +
                          " frames, more than 1000000: '" + range + "'");

    // The farm's module counts with Python's integers: a range past the bound is refused
    // with its count before a frame is listed.
    const python::Module module = util::mainPythonModule();
    module.setVariable("_range", range);
    // With a chunk size of one million even a long range would yield few items. The refusal
    // therefore has to come from the number of frames and not from the length of the agenda.
    QVERIFY(module.exec("try:\n"
                        "    vn.genchunks(1000000, _range)\n"
                        "    _said = ''\n"
                        "except ValueError as e:\n"
                        "    _said = str(e)\n"));
    const QString said = module.text("_said");
    QVERIFY2(said.startsWith("the range ") && said.endsWith(" frames, more than 1000000"),
             qPrintable(said));
    // Python's integers do not saturate, so the module states the true count. It can be compared
    // with the form's count only where the latter was exact.
    if (frames != std::numeric_limits<qint64>::max())
        QVERIFY2(said.contains(" has " + QString::number(frames) + " frames"), qPrintable(said));
}

void TestSubmissionPlugin::delayedStartAndTimeouts()
{
    const auto plugin = built(fixture());
    set(plugin, "Vorn Basics", "Job Name", "j");
    set(plugin, "Delayed Start", "Start Time", "2030/01/01 00:00");
    QString error;
    QString script = plugin->jobScript(QString(), &error);
    // A start time alone has no effect. Only the "Delay" field turns the delayed start on, so the
    // time can be filled in without holding the job back.
    QVERIFY(!script.contains("start_time"));
    QVERIFY(!script.contains("timeout_cb"));

    set(plugin, "Delayed Start", "Delay", "True");
    set(plugin, "Advanced Job Control", "Instance Timeout", "30");
    script = plugin->jobScript(QString(), &error);
    // The local time 2030/01/01 00:00 as epoch seconds, exact because initTestCase() fixed the
    // zone to UTC. The tabs are part of the fixed text of the block.
    QVERIFY(script.contains("\nstart_time = 1893456000" + QString(12, '\t') + "\n"));
    QVERIFY(script.contains("job['status'] = 'blocked'"));
    QVERIFY(script.contains("subjob_timeout_cb = {" + QString(11, '\t') + "\n"));
    QVERIFY(script.contains("job['callbacks'].append(subjob_timeout_cb)" + QString(5, '\t') +
                            "    \n"));
    // Only the instance timeout was given, so the block for the other timeout must not be written.
    QVERIFY(!script.contains("work_timeout_cb"));
    QVERIFY(plugin->buildJobScript(QString()));
    const QVariantMap job = plugin->module().map("job");
    QCOMPARE(job.value("status").toString(), QStringLiteral("blocked"));
    const QVariantList callbacks = job.value("callbacks").toList();
    // One callback from each feature: the first unblocks the job at its start time, the second
    // comes from the instance timeout. The job starts as blocked, so without the first one the
    // delay would have no end.
    QCOMPARE(callbacks.size(), 2);
    QCOMPARE(callbacks.first().toMap().value("code").toString(), QStringLiteral("unblock-self"));
    QCOMPARE(job.value("timeout").toInt(), 30);
}

void TestSubmissionPlugin::requiredArguments_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("one") << QStringList{"Name"}
                         << "Argument 'Name' is required for submission but is not currently set."
                         << "Argument 'Name' is required for submission but is not currently "
                            "set.\n\nYou must provide a value for this field in order to submit.";
    // The names are joined by commas with an ampersand before the last. The title ends in a line
    // break of its own, which the message text repeats before its blank line.
    const QString three = "Arguments 'Name', 'Frames' & 'Camera' are required for submission but "
                          "are not currently set.\n";
    QTest::newRow("three") << QStringList{"Name", "Frames", "Camera"} << three
                           << three + "\n\nYou must provide values for these fields in order to "
                                      "submit.";
    QTest::newRow("none") << QStringList{} << ""
                          << "";
}

void TestSubmissionPlugin::requiredArguments()
{
    QFETCH(QStringList, missing);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // All three arguments share one destination, since the test is about being set or not and not
    // about what reaches the job.
    const auto plugin = built("from vorn_submission import *\n"
                              "p = Page()\n"
                              "p.add('f', *[Arg(n, 'req.' + n, required=True, destination='x')\n"
                              "             for n in ('Name', 'Frames', 'Camera')])\n"
                              "submission_types = {'Req': SubmissionType('r', pages={'P': p})}\n");
    for (const QString name : {"Name", "Frames", "Camera"}) {
        // Fills every field except those the row wants missing, so the message must name exactly
        // these, in page order.
        if (!missing.contains(name))
            set(plugin, "P", name, "v");
    }
    plugin->module().setVariable("job", QStringLiteral("untouched"));
    QCOMPARE(plugin->buildJobScript(QString()), missing.isEmpty());
    if (missing.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
        return;
    }
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, title);
    QCOMPARE(m_messages.first().text, text);
    QCOMPARE(plugin->module().text("job"), QStringLiteral("untouched")); // nothing ran
}

// Values typed by a user end up inside Python source. Each awkward one must come out of the script
// as the same text, and none may run as code.
void TestSubmissionPlugin::valuesStayData()
{
    const auto plugin = built(fixture());
    // The current folder is moved into the temporary one, and stays there for the tests that
    // follow.
    QDir::setCurrent(m_plugins.path());
    const QString marker = m_plugins.filePath("marker");
    // The text closes the triple quotes, adds a call that would create the marker file, and opens
    // the quotes again. If the value were written without escaping, the script would still parse,
    // and the file would appear.
    const QString injected = "x''' + __import__('os').system('touch " + marker + "') + '''";
    set(plugin, "Vorn Basics", "Job Name", "it's \"quoted\"\\ \nand broken");
    set(plugin, "Main", "Frames", injected);
    set(plugin, "Main", "Scene", "/a/it's \"here\"\\n");
    plugin->allPages().argument("Main", "Cells")->setValueFromText("{'key': \"it's\"}", true);
    QVERIFY(plugin->buildJobScript(QString()));
    const QVariantMap job = plugin->module().map("job");
    const QVariantMap package = job.value("package").toMap();
    // The whole text arrives unchanged, call and quotes included, which shows it was treated as
    // one value.
    QCOMPARE(package.value("frames").toString(), injected);
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(job.value("name").toString(), QStringLiteral("it's \"quoted\"\\ \nand broken"));
    // The path keeps its quotes and its backslash followed by n as typed: inside
    // VN_CONVERT_PATH("...") nothing is escaped a second time.
    QCOMPARE(package.value("scene").toString(),
             QStringLiteral("VN_CONVERT_PATH(\"/a/it's \"here\"\\n\")"));
    QCOMPARE(package.value("cells").toMap(), QVariantMap({{"key", "it's"}}));

    // Kinds the script writes bare must be what they claim.
    using plugin::pack::encodeJobValue;
    // Integers and booleans are written without quotes, so their text has to be checked first. A
    // refused value gives an empty text and an error, and nothing that could go into the script.
    const auto refused = encodeJobValue("int", "5; import os", 0, true);
    QVERIFY(refused.text.isEmpty());
    QVERIFY(refused.error.contains("not an integer"));
    QVERIFY(!encodeJobValue("bool", "True or __import__('os')", true, true).error.isEmpty());
    QCOMPARE(encodeJobValue("int", "-12", -12, true).text, QStringLiteral("-12"));
    QCOMPARE(encodeJobValue("bool", "False", false, true).text, QStringLiteral("False"));
}

void TestSubmissionPlugin::brokenScriptsAreNotSubmitted()
{
    const auto plugin = built(fixture());
    set(plugin, "Vorn Basics", "Job Name", "j");
    const python::Module module = plugin->module();

    // Four levels: refused before anything runs, naming the argument.
    set(plugin, "Main", "Deep", "v");
    // The marker tells the two failures apart: a refusal before the run leaves it in place, while
    // a script that fails during the run leaves no job.
    module.setVariable("job", QStringLiteral("before"));
    QVERIFY(!plugin->buildJobScript(QString()));
    QCOMPARE(module.text("job"), QStringLiteral("before"));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().text.contains("'Deep'"));
    QVERIFY(m_messages.first().text.contains("a.b.c.d"));
    set(plugin, "Main", "Deep", "");

    // "name" is a text, not a dictionary: the Python error is shown and no job is left.
    m_messages.clear();
    set(plugin, "Main", "Nested", "v");
    // The destination name.x assigns an item on job['name'], which is a string. That is only found
    // out by running the script, so the failure comes from Python and not from the form.
    QVERIFY(!plugin->buildJobScript(QString()));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains("TypeError"), qPrintable(m_messages.first().text));
    QVERIFY(plugin->lastScriptError().startsWith("TypeError"));
    // A half-filled job must not remain in the module, where submitJob() could still find it.
    QVERIFY(module.variable("job").isNull());
}

// A loaded job is the starting point of the script, and the form's values are laid over it.
void TestSubmissionPlugin::resubmission()
{
    const auto plugin = built(fixture());
    set(plugin, "Vorn Basics", "Job Name", "again");
    // A loaded job loses what the farm set, whether it has the key or not.
    plugin->setLoadedJob({{"name", "old"},
                          {"id", 5},
                          {"status", "complete"},
                          {"user", "ann"},
                          {"package", QVariantMap{{"scene", "/s.mb"}}}});
    QVERIFY(plugin->buildJobScript(QString()));
    const QVariantMap job = plugin->module().map("job");
    QCOMPARE(job.value("name").toString(), QStringLiteral("again"));
    // The form has nothing to say about the user, so the loaded value is carried over. The same
    // goes for the scene, whose field is empty and does not erase what the job had.
    QCOMPARE(job.value("user").toString(), QStringLiteral("ann"));
    QVERIFY(!job.contains("id") && !job.contains("status"));
    QCOMPARE(job.value("package").toMap().value("scene").toString(), QStringLiteral("/s.mb"));
    QCOMPARE(job.value("package").toMap().value("submitType").toString(), QStringLiteral("myType"));
}

// A farm job loaded to be submitted again brings its range into the form; one past the frame
// bound is refused there as a typed one is.
void TestSubmissionPlugin::resubmittedRangePastTheBound()
{
    const auto plugin = built(fixture());
    const python::Module module = plugin->module();
    // The job goes straight to the farm through vn.submit with an agenda of one item, so the
    // form's check is not involved. Only the texts in "range" claim more than a million frames.
    QVERIFY(module.exec("_id = vn.submit({'name': 'long', 'range': '1-1000001',\n"
                        "    'package': {'submitType': 'myType', 'range': '1-1000001'},\n"
                        "    'agenda': ['1']})[0]['id']\n"
                        "farm_job = vn.jobinfo(id=_id)[0]\n"));
    // loadJob() fills the form's fields from the job, which is how the range gets into the "Range"
    // field without being typed.
    plugin->loadJob(module.map("farm_job"));
    QCOMPARE(plugin->basePages().valueText("Vorn Basics", "Range"), QStringLiteral("1-1000001"));
    module.setVariable("job", QStringLiteral("untouched"));
    QVERIFY(!plugin->buildJobScript(QString()));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("Frame range too large"));
    QVERIFY2(m_messages.first().text.startsWith(
                 "Argument 'Range' in page 'Vorn Basics' has 1000001 frames, more than 1000000: "
                 "'1-1000001'"),
             qPrintable(m_messages.first().text));
    QCOMPARE(module.text("job"), QStringLiteral("untouched"));
}

// A copy starts with the common settings of the original, such as name and hosts, while the fields
// of the type's own pages begin at their defaults.
void TestSubmissionPlugin::copyCarriesBaseValues()
{
    const auto plugin = built(fixture());
    set(plugin, "Vorn Basics", "Job Name", "copied");
    set(plugin, "Hosts", "Hosts", "render01");
    set(plugin, "Main", "Frames", "7-8");
    const auto copy = plugin->copy();
    // The copy comes with its pages built, so its values can be read without calling buildPages().
    QVERIFY(copy->isValid() && copy->pagesBuilt());
    QCOMPARE(copy->basePages().valueText("Vorn Basics", "Job Name"), QStringLiteral("copied"));
    QCOMPARE(copy->basePages().valueText("Hosts", "Hosts"), QStringLiteral("render01"));
    QCOMPARE(copy->typePages().valueText("Main", "Frames"), QString());
    // Carrying values over does not count as loading a job, so the flag stays off.
    QVERIFY(!copy->valuesLoaded());
    // Its own fields: changing the copy leaves the original alone.
    set(copy, "Vorn Basics", "Job Name", "changed");
    QCOMPARE(plugin->basePages().valueText("Vorn Basics", "Job Name"), QStringLiteral("copied"));
}

void TestSubmissionPlugin::sampleWatchList()
{
    auto maya = std::make_shared<SubmissionPlugin>(qEnvironmentVariable("VORNUI_RESOURCES") +
                                                   "/plugins/submission/maya.py");
    maya->buildPages();
    const auto renderer = maya->allPages().argument("Maya", "Renderer");
    QCOMPARE(maya->allPages().valueText("Maya", "Image Format"), QStringLiteral("exr"));
    // The user picks another renderer: the image format follows through the watch list.
    renderer->setValueFromText("mayaSoftware", true);
    // Setting the text alone does not tell the watchers. updateValue() is the step after which
    // "Image Format" changes from exr to png.
    renderer->updateValue();
    QCOMPARE(maya->allPages().valueText("Maya", "Image Format"), QStringLiteral("png"));
    QCOMPARE(maya->allPages().valueText("Maya", "Camera"), QStringLiteral("renderCam"));
}

void TestSubmissionPlugin::samplePluginsSubmit_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    // The file name and the submit type are the same word for these plugins, so one list fills
    // both columns.
    for (const QString name : {"cmdline", "maya", "blender", "nuke"})
        QTest::newRow(qPrintable(name)) << name << name;
}

void TestSubmissionPlugin::samplePluginsSubmit()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    const QString path =
        qEnvironmentVariable("VORNUI_RESOURCES") + "/plugins/submission/" + file + ".py";
    auto plugin = std::make_shared<SubmissionPlugin>(path);
    QVERIFY(plugin->isValid());
    QCOMPARE(plugin->submitType(), type);
    plugin->buildPages();
    set(plugin, "Vorn Basics", "Job Name", "sample " + file);
    set(plugin, "Vorn Basics", "Priority", "70");
    set(plugin, "Vorn Basics", "Range", "1-6");
    set(plugin, "Vorn Basics", "Range Execution Mode", "Batch");
    set(plugin, "Vorn Basics", "Range Execution Size", "2");
    // Must come before submitJob(), which sends the `job` that this call leaves in the module.
    QVERIFY(plugin->buildJobScript(QStringLiteral("echo sample")));
    const python::Module module = plugin->module();
    QVERIFY(plugin->submitJob());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("Job(s) submitted"));
    QVERIFY(m_messages.first().text.startsWith("Submitted job: "));
    // `result` is what the submission left in the plugin's module. Asking the farm again by that
    // id checks what was stored and not what was sent.
    QVERIFY(module.exec("info = vn.jobinfo(id=result[0]['id'], agenda=True)[0]\n"
                        "agenda = [item['name'] for item in info.agenda()]\n"
                        "package = dict(info['package'])\n"
                        "priority = info['priority']\n"));
    // Frames 1-6 in batches of 2 give three items.
    QCOMPARE(module.stringList("agenda"), QStringList({"1-2", "3-4", "5-6"}));
    QCOMPARE(module.integer("priority"), 70);
    const QVariantMap package = module.map("package");
    QCOMPARE(package.value("submitType").toString(), type);
    QCOMPARE(package.value("cmdline").toString(), QStringLiteral("echo sample"));
    // The command line type has no scene to render and so no output path to check. The others are
    // expected to store theirs in the VN_CONVERT_PATH form.
    if (file != "cmdline")
        QVERIFY2(package.value("output").toString().startsWith("VN_CONVERT_PATH(\"/projects/"),
                 qPrintable(package.value("output").toString()));
}

void TestSubmissionPlugin::submitResults_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("open");
    QTest::newRow("two") << "[{'id': 12}, {'id': 13}]"
                         << "Job(s) submitted"
                         << "Submitted jobs: 12, 13" << false;
    QTest::newRow("one") << "[{'id': 12}]"
                         << "Job(s) submitted"
                         << "Submitted job: 12" << false;
    // Farm answers vary, so ids are picked where they can be found: the first entry of a list
    // gives 14, while the empty list, the bare text and the dictionary without an id are passed
    // over.
    QTest::newRow("lists and others") << "[[14, 'x'], [], 'y', {'name': 'n'}]"
                                      << "Job(s) submitted"
                                      << "Submitted job: 14" << false;
    // An empty answer without an exception still counts as submitted, and the form closes.
    QTest::newRow("none") << "[]"
                          << "Job(s) submitted"
                          << "Submitted job:" << false;
    QTest::newRow("refused") << "Exception('boom')"
                             << "Job submission failed"
                             << "Submission failed with error 'boom'." << true;
    // Sent, and not answered in time: the farm may have the job, so it is not called failed.
    QTest::newRow("unanswered")
        << "type('VnNoAnswer', (Exception,), {})('the supervisor did not answer')"
        << "Job submission not confirmed"
        << "The job was sent, but the supervisor did not answer, so it may be on the farm: look "
           "for it in the job list before submitting again."
        << true;
}

void TestSubmissionPlugin::submitResults()
{
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, open);
    const auto plugin = load(SUBMIT_TYPE.arg("", ""));
    // run() builds the pages and opens the form, and only after it does submissionView() give
    // something to work with.
    plugin->run(QVariant());
    ui::SubmissionView* form = plugin->submissionView();
    QVERIFY(form && form->isVisible());
    set(plugin, "Vorn Basics", "Job Name", "results");
    set(plugin, "Main", "Scene", "/kept.mb");
    // The module's own submit() reads this variable when it is called, so it can be set at any
    // time before the form is submitted.
    QVERIFY(plugin->module().exec("answer = " + answer));
    form->submit();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, title);
    QCOMPARE(m_messages.first().text, text);
    // One entry whatever the answer was: neither a refusal nor a missing answer may lead to a
    // second attempt on its own.
    QCOMPARE(plugin->module().variable("submitted").toList().size(), 1);
    // A refused submission keeps the form and the user's values for another try.
    QCOMPARE(form->isVisible(), open);
    QCOMPARE(plugin->allPages().valueText("Main", "Scene"), QStringLiteral("/kept.mb"));
    form->close();
}

// Follows one submission through its hooks. Both hooks change the job they are given, but only the
// change made by pre_submit, which returns the job, reaches the farm.
void TestSubmissionPlugin::hooksAroundSubmit()
{
    const auto plugin = load(SUBMIT_TYPE.arg(
        "def post_dialog(view, job):\n"
        "    seen.append('post_dialog')\n"
        "    job['lost'] = 1\n"
        "def pre_submit(view, job):\n"
        "    seen.append('pre_submit')\n"
        "    job['kept'] = 2\n"
        "    return job\n"
        "def post_submit(view, job):\n"
        "    seen.append('post_submit')\n",
        "'post_dialog': post_dialog, 'pre_submit': pre_submit, 'post_submit': post_submit"));
    plugin->run(QVariant());
    ui::SubmissionView* form = plugin->submissionView();
    set(plugin, "Vorn Basics", "Job Name", "hooked");
    const python::Module module = plugin->module();
    QVERIFY(module.exec("answer = [{'id': 3}]"));
    form->submit();
    QCOMPARE(module.stringList("seen"), QStringList({"post_dialog", "pre_submit", "post_submit"}));
    // The recorded job is a copy taken at the moment of submission, so changes made afterwards
    // could not blur this check.
    QVERIFY(module.exec("sent = submitted[0]\nlost = 'lost' in sent\nkept = sent.get('kept')"));
    QVERIFY(!module.boolean("lost"));
    QCOMPARE(module.integer("kept"), 2);
    QVERIFY(!form->isVisible());

    // A refused submission skips post_submit.
    QVERIFY(module.exec("seen.clear()\nanswer = Exception('no')"));
    // The same form is shown again, so the pointer from the first run is still used. The job name
    // is set again for this second round.
    plugin->run(QVariant());
    set(plugin, "Vorn Basics", "Job Name", "hooked");
    form->submit();
    QCOMPARE(module.stringList("seen"), QStringList({"post_dialog", "pre_submit"}));
    form->close();
}

void TestSubmissionPlugin::shippedHooksTakeLongJobs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("range");
    // The number of frames the farm must count as still to do, which equals the length of the
    // range.
    QTest::addColumn<int>("frames");
    QTest::newRow("blender pre_submit, 50000 frames") << "blender"
                                                      << "1-50000" << 50000;
    QTest::newRow("maya post_dialog, 50000 frames") << "maya"
                                                    << "1-50000" << 50000;
    QTest::newRow("blender pre_submit, 100001 frames") << "blender"
                                                       << "1-100001" << 100001;
}

// The job a hook is given and returns holds the whole agenda: a long job reaches the farm
// whole, with the hook's change.
void TestSubmissionPlugin::shippedHooksTakeLongJobs()
{
    QFETCH(QString, file);
    QFETCH(QString, range);
    QFETCH(int, frames);
    const QString path =
        qEnvironmentVariable("VORNUI_RESOURCES") + "/plugins/submission/" + file + ".py";
    auto plugin = std::make_shared<SubmissionPlugin>(path);
    QVERIFY(plugin->isValid());
    // The form is opened and submitted as a user would, since the hooks under test belong to that
    // path and not to buildJobScript() alone.
    plugin->run(QVariant());
    ui::SubmissionView* form = plugin->submissionView();
    QVERIFY(form && form->isVisible());
    set(plugin, "Vorn Basics", "Job Name", "long " + file);
    set(plugin, "Vorn Basics", "Range", range);
    form->submit();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.startsWith("Submitted job: "),
             qPrintable(m_messages.first().title + ": " + m_messages.first().text));
    QVERIFY(!form->isVisible());
    const python::Module module = plugin->module();
    QVERIFY(module.exec("info = vn.jobinfo(id=result[0]['id'])[0]\n"
                        "todo = info['todo']\n"
                        "threads = info['package'].get('threads')\n"));
    // If any items were lost on the way through the hook, the farm's count would fall short of the
    // range.
    QCOMPARE(module.integer("todo"), frames);
    if (file == "blender")
        QCOMPARE(module.text("threads"), QStringLiteral("0"));
}

void TestSubmissionPlugin::nothingSubmittedAfterAFailure_data()
{
    QTest::addColumn<QString>("hooks");
    QTest::addColumn<QString>("callbacks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A text the log must contain. When it is empty the log is not checked.
    QTest::addColumn<QString>("logged");
    const QString refusal = QStringLiteral(
        "Setting a parameter on or after on_post_dialog() is invalid, set the value in the job "
        "instead.");
    QTest::newRow("setField in post_dialog")
        << "def post_dialog(view, job):\n    view.setField('Main', 'Scene', '/x')\n"
        << "'post_dialog': post_dialog"
        << "Submission Plugin Error"
        << "Submission failed, error in plugin:\n\n" + refusal << refusal;
    // pre_submit replaces the job by what it returns, so forgetting the return statement gives
    // None. That must stop the submission and not send an empty job.
    const QString noJob =
        QStringLiteral("Plugin error: on_pre_submit function must return a valid job dict");
    QTest::newRow("pre_submit returns None")
        << "def pre_submit(view, job):\n    return None\n"
        << "'pre_submit': pre_submit"
        << "Submission Plugin Error"
        << "Submission failed, error in plugin:\n\n" + noJob << noJob;
    QTest::newRow("pre_submit raises")
        << "def pre_submit(view, job):\n    raise ValueError('bad')\n"
        << "'pre_submit': pre_submit"
        << "Submission Plugin Error"
        << "Submission failed, error in plugin:\n\nThe preSubmit hook of plugin 'MyType' raised "
           "a Python error; see the Python output."
        << QString();
    // cleanJob is a name the plugin's module already holds before its code runs. Deleting it makes
    // the submission itself fail with a NameError, which is reported as a failed submission and
    // not as an error in a hook.
    QTest::newRow("no cleanJob") << "del cleanJob\n"
                                 << ""
                                 << "Job submission failed"
                                 << "Submission failed with error 'name 'cleanJob' is not "
                                    "defined'."
                                 << "Submission of MyType failed: name 'cleanJob' is not defined";
}

void TestSubmissionPlugin::nothingSubmittedAfterAFailure()
{
    QFETCH(QString, hooks);
    QFETCH(QString, callbacks);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    const auto plugin = load(SUBMIT_TYPE.arg(hooks, callbacks));
    QVERIFY(plugin->isValid());
    plugin->run(QVariant());
    ui::SubmissionView* form = plugin->submissionView();
    set(plugin, "Vorn Basics", "Job Name", "never");
    // The farm is set up to accept, so an empty `submitted` list below can only mean that submit()
    // was not called.
    QVERIFY(plugin->module().exec("answer = [{'id': 3}]"));
    // Drops what loading and opening logged, so the text looked for later must come from this
    // submission.
    m_log->take();
    form->submit();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, title);
    QCOMPARE(m_messages.first().text, text);
    QVERIFY(plugin->module().variable("submitted").toList().isEmpty());
    // The form and its values stay, so the user can correct the cause and try again without
    // filling everything in once more.
    QVERIFY(form->isVisible());
    QCOMPARE(plugin->allPages().valueText("Vorn Basics", "Job Name"), QStringLiteral("never"));
    if (!logged.isEmpty())
        QVERIFY2(m_log->take().contains(logged), qPrintable(logged));
    form->close();
}

// The table maps the label of a form field to a farm field name and a setter. Empty and zero input
// is the interesting part, since a field that is cleared still has to give the job a usable value.
void TestSubmissionPlugin::jobFieldTable()
{
    const QStringList labels = plugin::pack::jobFieldLabels();
    QCOMPARE(labels.size(), 35);
    QCOMPARE(labels.mid(0, 5), QStringList({"Account", "Agenda (Frame) Timeout",
                                            "Agenda Post-flight", "Agenda Pre-flight", "Client"}));
    QCOMPARE(labels.mid(33), QStringList({"Shot", "Show"}));
    // A range cannot be set on a job through this table, so its label must not be offered.
    QVERIFY(!labels.contains("Range"));

    const auto& table = plugin::pack::jobFieldTable();
    VnJob job;
    // Zero CPUs would leave a job that cannot start, so both zero and an empty value are raised to
    // 1. The priority further down has no such floor: empty becomes 0.
    table.value("Farm Concurrency CPUs").setter(job, 0);
    QCOMPARE(job.cpus(), 1);
    job.setCpus(5);
    table.value("Farm Concurrency CPUs").setter(job, QString());
    QCOMPARE(job.cpus(), 1);
    job.setPriority(40);
    table.value("Priority").setter(job, QString());
    QCOMPARE(job.priority(), 0);
    table.value("Job Name").setter(job, QStringLiteral("renamed"));
    QCOMPARE(util::fromVnString(job.name()), QStringLiteral("renamed"));
    QCOMPARE(util::fromVnString(table.value("Omit Groups").fieldName),
             QStringLiteral("omitgroups"));

    job.env().set("A", "old");
    job.env().set("KEEP", "k");
    // The setter merges: A is overwritten, B is added and KEEP stays. Values become texts, so the
    // number 1 arrives as "1".
    table.value("Environment Variables").setter(job, QVariantMap{{"A", 1}, {"B", "x"}});
    QCOMPARE(util::fromVnString(job.env().value("A")), QStringLiteral("1"));
    QCOMPARE(util::fromVnString(job.env().value("B")), QStringLiteral("x"));
    QCOMPARE(util::fromVnString(job.env().value("KEEP")), QStringLiteral("k"));
}

void TestSubmissionPlugin::modifyJobIdsThatAreNoJobs()
{
    const auto plugin = built(fixture());
    plugin->setModifyMode(true);
    // A job id must be a positive number. None of these is, so nothing may be sent, shown or
    // logged, although the priority was changed.
    plugin->setModifyJobIds({"0", "abc", "-5"});
    set(plugin, "Vorn Basics", "Priority", "90");
    plugin->modifyJobs();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_log->take().filter("Modify").isEmpty());
}

void TestSubmissionPlugin::modifySendsOnlyChanges()
{
    const python::Module main = util::mainPythonModule();
    // The two jobs differ in name, priority and notes, so any value copied from the first to the
    // second by mistake would be seen. The first names "Command Line" as its type, which decides
    // which plugin's form opens.
    QVERIFY(main.exec(
        "import vn\n"
        "first = vn.submit({'name': 'twelve', 'priority': 10, 'agenda': ['1'], 'notes': 'n12',\n"
        "    'package': {'submitType': 'cmdline', 'simpleCmdType': 'Command Line'}})[0]['id']\n"
        "second = vn.submit({'name': 'fifteen', 'priority': 20, 'agenda': ['1'],\n"
        "    'notes': 'n15'})[0]['id']\n"));
    const QString first = main.text("first");
    const QString second = main.text("second");
    plugin::PluginManager::readSubmissionPlugins(qEnvironmentVariable("VORNUI_RESOURCES") +
                                                 "/plugins/submission");
    const auto registered = std::dynamic_pointer_cast<SubmissionPlugin>(
        plugin::PluginManager::getPlugin("menu", "submission", "Command Line"));
    QVERIFY(registered);

    ui::widget::ModifyJobWidget widget({first, second});
    // The modal form: check what it holds, change the priority and press Modify.
    QStringList pages;
    // startModification() blocks in the modal form, so the steps have to be queued first and then
    // run inside its event loop. A failed check in here returns from the lambda only.
    QTimer::singleShot(0, [&] {
        ui::SubmissionView* form = widget.plugin()->submissionView();
        QVERIFY(form && form->isModifyMode());
        pages = widget.plugin()->basePages().order;
        const auto allNames = [&] {
            QStringList names;
            for (const auto& argument : widget.plugin()->basePages().arguments())
                names << argument->name();
            return names;
        }();
        // Modify mode leaves the range out of the form, since one range for several jobs would
        // replace their agendas.
        QVERIFY(!allNames.contains("Range"));
        QVERIFY(allNames.contains("Priority"));
        QCOMPARE(widget.plugin()->basePages().valueText(pages.first(), "Job Name"),
                 QStringLiteral("twelve"));
        const auto priority = widget.plugin()->allPages().argument("Vorn Basics", "Priority");
        priority->setValueFromText("77", true);
        // Needed after setting the text, as in sampleWatchList(), so that the form sees the change
        // as it would from a user.
        priority->updateValue();
        form->submit();
    });
    widget.startModification();
    // The list is filled inside the queued function, so this shows that the form really opened.
    QVERIFY(!pages.isEmpty());
    // The widget works on a plugin object of its own. The registered one must stay free of this
    // job's values, or the next new submission would start with them.
    QVERIFY(!registered->valuesLoaded());
    QVERIFY(widget.plugin()->valuesLoaded());
    QVERIFY(m_messages.isEmpty());
    QVERIFY(main.exec("jobs = vn.jobinfo(id=[first, second])\n"
                      "names = [j['name'] for j in jobs]\n"
                      "notes = [j['notes'] for j in jobs]\n"
                      "priorities = [j['priority'] for j in jobs]\n"));
    // The form showed "twelve" for both jobs, and the second one still keeps its own name. Only
    // the field that was changed is sent, to each selected job.
    QCOMPARE(main.stringList("names"), QStringList({"twelve", "fifteen"}));
    QCOMPARE(main.stringList("notes"), QStringList({"n12", "n15"}));
    QCOMPARE(main.variable("priorities").toList(), QVariantList({77, 77}));
}

void TestSubmissionPlugin::modifyReportsMissingJobs()
{
    // An unknown first id: the three paragraphs and nothing else.
    ui::widget::ModifyJobWidget unknown({"987654"});
    unknown.startModification();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("Could not modify job"));
    QCOMPARE(m_messages.first().text.split("\n\n").size(), 3);
    QVERIFY(!unknown.plugin());

    // A known job beside one the farm does not have: the missing id is reported.
    m_messages.clear();
    const python::Module main = util::mainPythonModule();
    QVERIFY(main.exec("import vn\nknown = vn.submit({'name': 'k', 'agenda': ['1']})[0]['id']\n"));
    const auto plugin = built(fixture());
    plugin->setModifyMode(true);
    plugin->setModifyJobIds({main.text("known"), "987654"});
    // Built by hand with the single field under test. The argument has to be entered in the page's
    // map and in its order, and the page in the map's order, as the pages are walked by these
    // lists.
    plugin::PagedArgumentMap priorityOnly;
    priorityOnly.pageRef("Vorn Basics")
        .arguments.insert("Priority", plugin->allPages().argument("Vorn Basics", "Priority"));
    priorityOnly.pageRef("Vorn Basics").order << "Priority";
    priorityOnly.order << "Vorn Basics";
    plugin->setBasePages(priorityOnly);
    // Records the values to compare with later. It must come before the priority is set, otherwise
    // 12 would be the baseline and there would be no change to send.
    plugin->recordModifyBaseline();
    set(plugin, "Vorn Basics", "Priority", "12");
    plugin->modifyJobs();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("Job modification failed"));
    // Only the missing id is named. The known job beside it is not reported as failed.
    QCOMPARE(m_messages.first().text,
             QStringLiteral("Could not modify the selected jobs\n\nNot modified: 987654"));
}

void TestSubmissionPlugin::submissionTypeOfJob()
{
    // The plugin is dropped at once, but its entry in the static type map remains, and the checks
    // below look that up.
    QVERIFY(load(fixture()));
    QCOMPARE(SubmissionPlugin::submissionTypeOfJob(
                 {{"package", QVariantMap{{"simpleCmdType", "Maya"}}}}),
             QStringLiteral("Maya"));
    // Compared with the map and not with a fixed name, because both fixture types in this file use
    // 'myType' and whichever was loaded first in this run owns it.
    QCOMPARE(
        SubmissionPlugin::submissionTypeOfJob({{"package", QVariantMap{{"submitType", "myType"}}}}),
        SubmissionPlugin::pluginByType().value("myType"));
    QVERIFY(!SubmissionPlugin::pluginByType().value("myType").isEmpty());
    // The prototype would match the fixture type, but a submitType that nobody knows ends the
    // search. The job is not opened with a plugin that merely shares its prototype.
    QCOMPARE(SubmissionPlugin::submissionTypeOfJob(
                 {{"package", QVariantMap{{"submitType", "nope"}}}, {"prototype", "cmdline"}}),
             QString());
    QCOMPARE(SubmissionPlugin::submissionTypeOfJob({}), QString());
}

void TestSubmissionPlugin::loadJobValues()
{
    const auto plugin = built(fixture());
    plugin->loadJob({{"name", "loaded"},
                     {"priority", 33},
                     {"package", QVariantMap{{"scene", "  VN_CONVERT_PATH(\"/mnt/shots/a.exr\")  "},
                                             {"raw", "VN_CONVERT_PATH(\"/x\") tail"}}}});
    QVERIFY(plugin->valuesLoaded());
    QCOMPARE(plugin->allPages().valueText("Vorn Basics", "Job Name"), QStringLiteral("loaded"));
    // The blanks around the value and the VN_CONVERT_PATH wrapper are removed for display. The raw
    // value has text after the closing bracket, so it is no plain wrapped path and is kept whole.
    QCOMPARE(plugin->allPages().valueText("Main", "Scene"), QStringLiteral("/mnt/shots/a.exr"));
    QCOMPARE(plugin->allPages().valueText("Main", "Raw Path"),
             QStringLiteral("VN_CONVERT_PATH(\"/x\") tail"));
}

void TestSubmissionPlugin::outsideJobsAreData_data()
{
    QTest::addColumn<QString>("text");
    // Whether the text is a plain literal that must load, or anything else that must give an
    // error.
    QTest::addColumn<bool>("read");
    QTest::newRow("dictionary") << "{'name': 'a  b', 'package': {'x': [1, 2]}}" << true;
    QTest::newRow("code") << "__import__('os').system('touch %1')" << false;
    QTest::newRow("call inside") << "{'name': open('%1', 'w')}" << false;
    QTest::newRow("not a dictionary") << "['a']" << false;
}

void TestSubmissionPlugin::outsideJobsAreData()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QTemporaryDir folder;
    const QString marker = folder.filePath("marker");
    QString error;
    const QVariantMap job =
        SubmissionPlugin::literalJob(QString(text).replace("%1", marker), &error);
    QCOMPARE(error.isEmpty(), read);
    if (read)
        QCOMPARE(job.value("name").toString(), QStringLiteral("a  b"));
    QVERIFY(!QFile::exists(marker));

    // The same through a pickle: plain data loads, a reduce that calls a function does not.
    const QString pickle = folder.filePath("job.pkl");
    // Unpickling _Call would run `touch` through os.system, since __reduce__ names a function to
    // call on loading. The row's flag chooses between this and plain data.
    QVERIFY(util::mainPythonModule().exec(
        "import pickle\n"
        "class _Call(object):\n"
        "    def __init__(self, marker):\n"
        "        self.marker = marker\n"
        "    def __reduce__(self):\n"
        "        return (__import__('os').system, ('touch ' + self.marker,))\n"
        "with open(path, 'wb') as f:\n"
        "    pickle.dump({'name': 'a  b'} if read else {'name': _Call(marker)}, f)\n",
        "<pickle>", {{"marker", marker}, {"path", pickle}, {"read", read}}));
    error.clear();
    const QVariantMap pickled = SubmissionPlugin::pickledJob(pickle, &error);
    QCOMPARE(error.isEmpty(), read);
    if (read)
        QCOMPARE(pickled.value("name").toString(), QStringLiteral("a  b"));
    // Checked for the good row too. For the others, an error alone would not prove that nothing
    // ran before it.
    QVERIFY(!QFile::exists(marker));
}

// Job files named on the command line come from anyone: anything but a regular file of at most
// 64 MiB is refused at once with the file's name, and a small pickle that describes a huge job
// fails instead of growing.
void TestSubmissionPlugin::jobFilesAreBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the job is read
    QTest::newRow("regular file") << "regular"
                                  << "";
    // Opening a fifo for reading waits until someone writes, and /dev/zero has no end. Both must
    // be refused by their kind, before any attempt to read them.
    QTest::newRow("fifo") << "fifo"
                          << "is not a regular file";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "is not a regular file";
    QTest::newRow("directory") << "directory"
                               << "is not a regular file";
    QTest::newRow("over 64 MiB") << "big"
                                 << "is larger than 64 MiB";
    QTest::newRow("missing") << "missing"
                             << "cannot be opened";
}

void TestSubmissionPlugin::jobFilesAreBounded()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QString pickle = folder.filePath("job.pkl");
    QString json = folder.filePath("job.json");
    if (kind == "regular") {
        QFile out(json);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"name": "from file", "priority": 5})");
        out.close();
        // The pickle is written by a separate Python process and not by the interpreter under
        // test, so it is a file from outside in the full sense.
        QCOMPARE(QProcess::execute("python3.11",
                                   {"-c",
                                    "import pickle, sys\n"
                                    "with open(sys.argv[1], 'wb') as f:\n"
                                    "    pickle.dump({'name': 'from file', 'priority': 5}, f)\n",
                                    pickle}),
                 0);
    } else if (kind == "fifo") {
        QCOMPARE(QProcess::execute("mkfifo", {pickle, json}), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir(folder.path()).mkdir("job.pkl") && QDir(folder.path()).mkdir("job.json"));
    } else if (kind == "big") {
        for (const QString& path : {pickle, json}) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // One byte over the limit: 64 MiB is 67108864 bytes and the file gets 67108865.
            QVERIFY(out.resize((qint64(64) << 20) + 1)); // sparse: no 64 MiB written
        }
    } else if (kind != "missing") {
        // For /dev/zero the kind is itself the path, so it replaces both names. "missing" keeps
        // the two names and creates nothing.
        pickle = json = kind;
    }

    for (const QString& path : {pickle, json}) {
        QString error;
        const QVariantMap job = path == pickle ? SubmissionPlugin::pickledJob(path, &error)
                                               : SubmissionPlugin::jsonJob(path, &error);
        if (reason.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(job.value("name").toString(), QStringLiteral("from file"));
            QCOMPARE(job.value("priority").toInt(), 5);
        } else {
            // The message starts with the path as it was given, so a user who named several files
            // can tell which one was refused.
            QVERIFY2(error.startsWith(path + " " + reason), qPrintable(error));
            QVERIFY(job.isEmpty());
        }
    }
}

// 381 bytes of plain data whose lists share their children 40 levels deep.
void TestSubmissionPlugin::sharedListsPickleFailsWithItsReason()
{
    QTemporaryDir folder;
    const QString pickle = folder.filePath("shared.pkl");
    QVERIFY(writeSharedListsPickle(pickle, "level"));
    // A limit on the file's size cannot catch this case. A pickle stores a shared list once and
    // then refers to it, while a converted value would hold it again for each reference, so the
    // growth has to be stopped during the conversion.
    QVERIFY(QFileInfo(pickle).size() < 1000);
    QString error;
    const QVariantMap job = SubmissionPlugin::pickledJob(pickle, &error);
    QVERIFY2(error.contains("value too large to convert"), qPrintable(error));
    QVERIFY(job.isEmpty());
}

void TestSubmissionPlugin::outsideJobsPastTheFrameBound_data()
{
    QTest::addColumn<QString>("job"); // a Python literal
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("reason"); // empty: read
    const QStringList all{"dict", "pickle", "json"};
    // An agenda that long is no command-line argument: files only.
    const QStringList files{"pickle", "json"};
    const QString over = QStringLiteral(
        "Argument 'Range' in page 'Vorn Basics' has 1000001 frames, more than 1000000: "
        "'1-1000001'");
    QTest::newRow("range at the bound") << "{'name': 'n', 'range': '1-1000000'}" << all << "";
    QTest::newRow("range past the bound") << "{'name': 'n', 'range': '1-1000001'}" << all << over;
    // The range is looked for inside the package as well as at the top level of the job, and both
    // are reported with the same text.
    QTest::newRow("package range past the bound")
        << "{'name': 'n', 'package': {'range': '1-1000001'}}" << all << over;
    // The agenda's items are counted by themselves, so a job without any range is still held to
    // the bound.
    QTest::newRow("agenda at the bound")
        << "{'name': 'n', 'agenda': ['1'] * 1000000}" << files << "";
    QTest::newRow("agenda past the bound")
        << "{'name': 'n', 'agenda': ['1'] * 1000001}" << files
        << "The job's agenda has 1000001 items, more than 1000000";
}

// A job from outside that names more frames than a job may hold is refused as it is read, by
// the field, its page and the count, whether it comes as a dictionary, a pickle or JSON.
void TestSubmissionPlugin::outsideJobsPastTheFrameBound()
{
    QFETCH(QString, job);
    QFETCH(QStringList, kinds);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString pickle = folder.filePath("job.pkl");
    const QString json = folder.filePath("job.json");
    // A module of its own keeps these variables, one of them a very long text, out of the shared
    // main module.
    const python::Module module = python::Module::create();
    module.setVariable("_pickle", pickle);
    module.setVariable("_json", json);
    // The row's literal is evaluated once and then written in all three forms, so each reader gets
    // the same job. The object is deleted afterwards because only its text and the files are
    // needed.
    QVERIFY(module.exec("import json, pickle\n"
                        "_job = " + job + "\n"
                        "_text = repr(_job)\n"
                        "with open(_pickle, 'wb') as f:\n"
                        "    pickle.dump(_job, f)\n"
                        "with open(_json, 'w') as f:\n"
                        "    json.dump(_job, f)\n"
                        "del _job\n"));
    for (const QString& kind : kinds) {
        QString error;
        // The dictionary is given as its text, as --submitDict gives it.
        const QVariantMap read =
            kind == "dict"     ? SubmissionPlugin::literalJob(module.text("_text"), &error)
            : kind == "pickle" ? SubmissionPlugin::pickledJob(pickle, &error)
                               : SubmissionPlugin::jsonJob(json, &error);
        // The whole message is compared. For an accepted job the expected reason is empty, so the
        // same line also checks that no error was given.
        QVERIFY2(error == reason, qPrintable(kind + ": " + error));
        // A refused job comes back without its name, so a caller cannot go on with a partly read
        // one.
        QCOMPARE(read.value("name").toString(), reason.isEmpty() ? QStringLiteral("n") : QString());
    }
}

// Supplies main() with the application object the forms need. The generated moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSubmissionPlugin)
#include "tst_submissionplugin.moc"
