// The main window's plugin-driven parts: external viewer entries of the job menu, the plugin
// enable switches, panel plugins as docks with their Panels menu entries and job-selection
// rebuilds, and the global hot key that calls up the mini jobs view. Real interpreter, real
// widgets.

#include "ListDockFixture.h"
#include "PluginTestHost.h"
#include "ScriptTestSupport.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "platform/HotKey.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "python/PythonEnvironment.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "supervisor/record/VornJob.h"
#include "ui/MiniJobsView.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/ListDockPoll.h"
#include "ui/widget/PythonConsole.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using listdocktest::holdsId;
using plugin::PluginManager;

namespace {

// Stands in for the window system: records what was registered, and reads a hot-key message
// of its own kind ("test-hotkey", the message being the key code).
class RecordingHotKeys : public platform::HotKeyBackend
{
public:
    bool registerHotKey(QWidget* window, const platform::HotKey& hotKey) override
    {
        registered.append({window, hotKey.modifiers, hotKey.key});
        return true;
    }
    bool unregisterHotKey(QWidget*) override { return true; }
    std::optional<quint16> hotKeyCode(const QByteArray& eventType, void* message) const override
    {
        if (eventType != "test-hotkey")
            return std::nullopt;
        return *static_cast<quint16*>(message);
    }

    struct Registration
    {
        QWidget* window;
        quint16 modifiers;
        quint16 key;
    };
    QList<Registration> registered;
};

// Entry texts of a menu, sub-menus as "title>" followed by their entries.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            out << QStringLiteral("-");
        else if (action->menu())
            out << action->text() + ">" + texts(action->menu()).join(',');
        else
            out << action->text();
    }
    return out;
}

std::shared_ptr<type::VornJob> job(int id)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = id;
    return job;
}

} // namespace

class TestMainWindowPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void externalViewerEntries();
    void malformedViewerIsSkipped();
    void switchesRebuildTheSubmitMenu();
    void panelsAsDocks();
    void jobSelectionRebuildsVisiblePanels();
    void hotKeyTogglesTheMiniView();
    void miniListCopiesTheMainList();
    void miniListFollowsTheWindowsFeed();
    void consoleDockRunsInTheMainModule();

private:
    QStringList jobPluginNames() const
    {
        return PluginManager::getPluginNames(plugin::MENU_PLUGIN_TYPE, plugin::JOB_CONTEXT);
    }
    QMenu* menu(const char* name) const { return m_window->findChild<QMenu*>(QLatin1String(name)); }
    int builds() const
    {
        const python::Module main = util::mainPythonModule();
        main.exec(QStringLiteral("import builtins\n"
                                 "test_builds = getattr(builtins, 'panel_builds', 0)"));
        return main.integer(QStringLiteral("test_builds"));
    }

    QTemporaryDir m_appDir;
    ui::VornUIMainWindow* m_window = nullptr;
    FakeHost m_host;
    std::shared_ptr<RecordingHotKeys> m_hotKeys = std::make_shared<RecordingHotKeys>();
    std::shared_ptr<config::IConfig> m_viewers;
    std::shared_ptr<config::IConfig> m_submissionSwitches;
};

void TestMainWindowPlugins::initTestCase()
{
    const QString panels = m_appDir.path() + "/plugins/panels";
    QVERIFY(QDir().mkpath(panels));
    QVERIFY(QDir().mkpath(m_appDir.path() + "/plugins/python"));
    QFile watcher(panels + "/watcher.py");
    QVERIFY(watcher.open(QIODevice::WriteOnly));
    watcher.write("from PySide2 import QtWidgets\n"
                  "class UserUIPlugin(object):\n"
                  "    name = 'Watcher'\n"
                  "    type = 'panel'\n"
                  "    context = 'panel'\n"
                  "    update_on_job_change = True\n"
                  "    def build_layout(self):\n"
                  "        import builtins\n"
                  "        builtins.panel_builds = getattr(builtins, 'panel_builds', 0) + 1\n"
                  "        layout = QtWidgets.QVBoxLayout()\n"
                  "        layout.addWidget(QtWidgets.QLabel('watching'))\n"
                  "        return layout\n");
    watcher.close();
    util::setApplicationDirectory(m_appDir.path());
    python::PythonEnvironment::start();

    platform::setHotKeyBackend(m_hotKeys);
    m_viewers = memoryPreference(UI_EXTERNAL_VIEWERS, QVariantMap());
    m_submissionSwitches = memoryPreference(UI_ENABLED_SUBMISSION_PLUGINS, QVariantMap());
    memoryPreference(UI_MINIUI_SHORTCUT, QStringLiteral("CTRL+SHIFT+J"));

    m_window = new ui::VornUIMainWindow;
    m_host.window = m_window;
    PluginManager::setMainWindow(&m_host);
    PluginManager::initPluginTypes();
    m_window->construct();
}

void TestMainWindowPlugins::cleanupTestCase()
{
    // As the program ends: the window with its panel docks goes first, then the interpreter.
    delete m_window;
    python::PythonEnvironment::shutdown();
}

void TestMainWindowPlugins::externalViewerEntries()
{
    m_viewers->setValue(QVariantMap{
        {"A", "True%SEPARATOR%/opt/a/viewer%SEPARATOR%-play \"{FRAME_HASHED_FILEPATH}\""},
        {"B", "false%SEPARATOR%/opt/b/viewer%SEPARATOR%{FRAME_FILEPATH}"}});
    QCOMPARE(jobPluginNames(), (QStringList{"Open in A", "Open in B"}));
    for (const QString& name : jobPluginNames()) {
        const auto viewer =
            PluginManager::getPlugin(plugin::MENU_PLUGIN_TYPE, plugin::JOB_CONTEXT, name);
        QCOMPARE(viewer->menuPath(), QStringList{"Open In"});
        // The viewer's own flag wins over whatever the selection would allow.
        QCOMPARE(viewer->updateEnabledFor({"Rendering"}, {"someone"}), name == "Open in A");
    }

    // A new value replaces the entries; nothing of the old list stays behind.
    m_viewers->setValue(QVariantMap{{"C", "true%SEPARATOR%/opt/c%SEPARATOR%{FRAME_PATH}"}});
    QCOMPARE(jobPluginNames(), QStringList{"Open in C"});
}

void TestMainWindowPlugins::malformedViewerIsSkipped()
{
    m_viewers->setValue(QVariantMap{{"A", "true%SEPARATOR%/opt/a%SEPARATOR%{FRAME_PATH}"},
                                    {"M", "true%SEPARATOR%/opt/m"},
                                    {"Z", "true%SEPARATOR%/opt/z%SEPARATOR%{FRAME_PATH}"}});
    // The stored list's one reader skips the damaged entry; the others keep their entries.
    QCOMPARE(jobPluginNames(), (QStringList{"Open in A", "Open in Z"}));
    m_viewers->setValue(QVariantMap{{"Z", "true%SEPARATOR%/opt/z%SEPARATOR%{FRAME_PATH}"}});
    QCOMPARE(jobPluginNames(), QStringList{"Open in Z"});
}

void TestMainWindowPlugins::switchesRebuildTheSubmitMenu()
{
    QMenu* submit = menu("menuSubmit");
    auto plugin = std::make_shared<plugin::pack::MenuFunctionPlugin>(
        [](const QVariant&) {}, QStringLiteral("Submit Shot"), QStringLiteral("submission"),
        QString());
    PluginManager::addInternalPlugin(QStringLiteral("test submission"), plugin);
    PluginManager::registerInternalPlugins(QStringLiteral("test submission"));
    QVERIFY(!texts(submit).contains("Submit Shot"));

    m_submissionSwitches->setValue(QVariantMap());
    QCOMPARE(texts(submit), (QStringList{"Submit Shot", "-"}));
    // Built again, not appended to.
    m_submissionSwitches->setValue(QVariantMap());
    QCOMPARE(texts(submit), (QStringList{"Submit Shot", "-"}));
}

void TestMainWindowPlugins::panelsAsDocks()
{
    auto* dock = m_window->findChild<QDockWidget*>(QStringLiteral("Watcher"));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("  Watcher   "));
    QCOMPARE(dock->parent(), m_window);
    QCOMPARE(m_window->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    const QStringList expected = texts(menu("menuPanels"));
    QCOMPARE(expected.mid(expected.size() - 3), (QStringList{"-", "  Watcher   ", "-"}));
    QCOMPARE(expected.count("  Watcher   "), 1);
    // Rebuilding keeps one entry per panel and the fixed entries in front.
    m_window->refreshPluginContext(plugin::PANEL_PLUGIN_TYPE);
    m_window->rebuildPanelsMenu();
    QCOMPARE(texts(menu("menuPanels")), expected);
}

void TestMainWindowPlugins::jobSelectionRebuildsVisiblePanels()
{
    auto* dock = m_window->findChild<QDockWidget*>(QStringLiteral("Watcher"));
    QVERIFY(dock);
    m_window->show();
    dock->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const int before = builds();
    QVERIFY(before >= 1);

    emit m_window->jobSelectionChanged(job(5));
    QCOMPARE(builds(), before + 1);
    emit m_window->jobSelectionChanged(job(5));
    QCOMPARE(builds(), before + 1);
    // No job any more: the panel must stop describing job 5.
    emit m_window->jobSelectionChanged(nullptr);
    QCOMPARE(builds(), before + 2);
    emit m_window->jobSelectionChanged(nullptr);
    QCOMPARE(builds(), before + 2);

    // A closed panel neither rebuilds nor notes the job; the next change while shown does.
    dock->hide();
    emit m_window->jobSelectionChanged(job(6));
    QCOMPARE(builds(), before + 2);
    dock->show();
    QTRY_VERIFY(!dock->visibleRegion().isEmpty());
    emit m_window->jobSelectionChanged(job(6));
    QCOMPARE(builds(), before + 3);
    m_window->hide();
}

void TestMainWindowPlugins::hotKeyTogglesTheMiniView()
{
    QCOMPARE(m_hotKeys->registered.size(), 1);
    QCOMPARE(m_hotKeys->registered.first().window, m_window);
    QCOMPARE(m_hotKeys->registered.first().modifiers, quint16(6));
    QCOMPARE(m_hotKeys->registered.first().key, quint16(74));

    auto* mini = qobject_cast<ui::MiniJobsView*>(m_window->miniJobsView());
    QVERIFY(mini);
    QCOMPARE(mini->windowTitle(), QStringLiteral("Mini VornUI"));
    QVERIFY(mini->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!mini->isVisible());

    quint16 other = 75;
    QVERIFY(platform::handleHotKeyMessage(m_window, "test-hotkey", &other));
    QCoreApplication::processEvents();
    QVERIFY(!mini->isVisible());

    quint16 key = 74;
    QVERIFY(platform::handleHotKeyMessage(m_window, "test-hotkey", &key));
    QTRY_VERIFY(mini->isVisible());
    // Closed with its title-bar button it only hides; the key brings it back.
    mini->close();
    QVERIFY(!mini->isVisible());
    QVERIFY(platform::handleHotKeyMessage(m_window, "test-hotkey", &key));
    QTRY_VERIFY(mini->isVisible());
    QVERIFY(platform::handleHotKeyMessage(m_window, "test-hotkey", &key));
    QTRY_VERIFY(!mini->isVisible());
    QVERIFY(!platform::handleHotKeyMessage(m_window, "other-message", &key));
}

void TestMainWindowPlugins::miniListCopiesTheMainList()
{
    // The window's own main job list, which the mini view copies.
    auto* main =
        m_window->findChild<ui::widget::CustomModelViewDock*>(QStringLiteral("MainCustomJobDock"));
    QVERIFY(main);
    const QStringList columns = main->columnNames();
    QVERIFY(!columns.isEmpty());

    ui::MiniJobsView mini(m_window);
    mini.setup();
    ui::widget::CustomModelViewDock* dock = mini.jobDock();
    // Hidden, it holds no second copy of the farm's jobs; its first showing fetches them.
    QVERIFY(dock->kind().isEmpty());
    QVERIFY(!dock->itemModel());
    mini.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mini));
    QCOMPARE(dock->objectName(), QStringLiteral("MiniCustomJobDock"));
    QCOMPARE(dock->kind(), QStringLiteral("job"));
    QCOMPARE(dock->columnNames(), columns);
    QCOMPARE(dock->name(), QStringLiteral("MiniJobs"));
    QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
    QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea);
}

// The window's own mini view hears what the window's feed says, each list through its own
// connections: changes, removals, and the call to fetch everything again.
void TestMainWindowPlugins::miniListFollowsTheWindowsFeed()
{
    proxy::VornSupervisorProxyClient* client = m_window->supervisorProxyClient();
    QVERIFY(client);
    auto* mini = qobject_cast<ui::MiniJobsView*>(m_window->miniJobsView());
    QVERIFY(mini);
    ui::widget::CustomModelViewDock* miniDock = mini->jobDock();
    auto* main =
        m_window->findChild<ui::widget::CustomModelViewDock*>(QStringLiteral("MainCustomJobDock"));
    QVERIFY(main);
    QCOMPARE(miniDock->columnNames(), main->columnNames());
    // The lists' own first fetches, which find no farm here, are over first.
    QTRY_VERIFY_WITH_TIMEOUT(!main->fetchPending() && !miniDock->fetchPending(), 20000);

    constexpr int id = 987654;
    auto record = job(id);
    record->name = QStringLiteral("feed job");
    record->status = QStringLiteral("Running");
    emit client->jobsUpdated({{QVariant(id), ui::widget::jobRow(record)}});
    QTRY_VERIFY(holdsId(miniDock, id) && holdsId(main, id));
    emit client->jobsRemoved({QVariant(id)});
    QTRY_VERIFY(!holdsId(miniDock, id) && !holdsId(main, id));

    QSignalSpy refetched(miniDock, &ui::widget::CustomModelViewDock::updateReady);
    emit client->reloadRequired();
    QTRY_VERIFY_WITH_TIMEOUT(!refetched.isEmpty(), 20000);
}

void TestMainWindowPlugins::consoleDockRunsInTheMainModule()
{
    auto* dock = m_window->findChild<QDockWidget*>(QStringLiteral("consoleDock"));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("  Console   "));
    auto* console = dock->findChild<ui::widget::PythonConsole*>();
    QVERIFY(console);
    QVERIFY(!console->push("1+1"));
    QVERIFY(console->toPlainText().contains(">>> 1+1\n2\n>>> "));
    QVERIFY(!console->push("console_value = 40 + 2"));
    QCOMPARE(util::mainPythonModule().integer(QStringLiteral("console_value")), 42);
    QVERIFY(!console->push("[][1]"));
    QVERIFY(console->toPlainText().contains("IndexError: list index out of range"));
}

QTEST_MAIN(TestMainWindowPlugins)
#include "tst_mainwindowplugins.moc"
