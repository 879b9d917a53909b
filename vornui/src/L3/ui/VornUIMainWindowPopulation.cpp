// What follows construction: plugin types, preference hooks, saved state, and 3000 ms later the
// menu and submission plugins of every plugin root in the context menus and the Submit menu.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "plugin/pack/SubmissionPlugin.h"
#include "ui/widget/ModifyJobWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/MenuPlugin.h"
#include "plugin/pack/MenuPluginContexts.h"
#include "ui/util/WaitCursorGuard.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/VornUIError.h"

#include <QCoreApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace ui {

namespace {

// Completes the window in two stages. populateMainWindow registers the plugin types, restores the
// saved settings and arranges the second stage, loadMenusAndPlugins, at once or after a delay.
// That stage reads plugins from the folders given by pluginRoots and the preferences, then has
// completeEnableSwitches add newly found names to the enable preferences. A flag on the window
// keeps it from running twice. Modifying jobs and opening a job's submission plugin are separate
// requests that stand outside this sequence.
constexpr int PLUGIN_MENUS_DELAY_MS = 3000;
constexpr int STATUS_MESSAGE_MS = 8000;
const QString POPULATION_SOURCE = QStringLiteral("vornui/src/L3/ui/vornUIMainWindow");
const QString SUBMISSION_PLUGIN_CONTEXT = QStringLiteral("submission");

void logPopulation(const QString& level, const QString& message, int line)
{
    logging::LogManager::log(level, message, POPULATION_SOURCE, line);
}

// Adds the names the map lacks as on; true when one was added.
bool addMissingNames(QVariantMap& map, const QStringList& names)
{
    bool added = false;
    for (const QString& name : names) {
        // A name already in the map keeps its value, so a plugin that was switched off stays off:
        // a map with A false and the names A and B ends with A false and B true.
        if (!map.contains(name)) {
            map.insert(name, true);
            added = true;
        }
    }
    return added;
}

} // namespace

QStringList VornUIMainWindow::pluginRoots()
{
    // The application's own folder is worked out once and always comes first. The additional paths
    // are read on each call, so a changed preference shows the next time.
    static const QString first = ::util::applicationDirectory() + QStringLiteral("/plugins");
    QStringList roots{first};
    if (config::ConfigManager::contains(ADDITIONAL_PLUGIN_PATHS))
        roots += config::ConfigManager::get(ADDITIONAL_PLUGIN_PATHS)->value().toStringList();
    return roots;
}

void VornUIMainWindow::setUpWindowActions()
{
    plugin::integration::setWindowActions(this);
}

void VornUIMainWindow::populateMainWindow()
{
    util::WaitCursorGuard wait;
    // Also registers the built-in actions added at start-up.
    plugin::PluginManager::initPluginTypes();
    restoreWindowSettings();

    // With a submit option set, the plugins are loaded right away, and loadMenusAndPlugins then
    // leaves out the menu plugins. Otherwise the timer has the window as its context, so it does
    // not fire on a destroyed window.
    if (config::InternalConfigManager::isAnySubmitOptionSet())
        loadMenusAndPlugins();
    else
        QTimer::singleShot(PLUGIN_MENUS_DELAY_MS, this, &VornUIMainWindow::loadMenusAndPlugins);

    // The banner appears only when central preferences are off for a reason other than the
    // supervisor having disabled them.
    if (!config::InternalConfigManager::useCentralizedPreferences() &&
        !config::InternalConfigManager::centralizedDisabledBySupervisor())
        showErrorBanner(centralPreferencesBannerTitle(), centralPreferencesBannerDetails());
    followCentralStoreWrites();
}

void VornUIMainWindow::loadMenusAndPlugins()
{
    if (m_menusAndPluginsLoaded)
        return;
    // Set before the work begins: processEvents below can run other queued calls, and a nested
    // call must already stop at the check above.
    m_menusAndPluginsLoaded = true;
    const QStringList roots = pluginRoots();

    if (!config::InternalConfigManager::isAnySubmitOptionSet())
        m_menus->readMenuPlugins(roots);

    for (const QString& root : roots) {
        m_menus->readSubmissionPlugins(root + QStringLiteral("/submission"));
        // Handling events between folders keeps the window responsive while plugins load. Code
        // that runs from here may find only part of the plugins read.
        QCoreApplication::processEvents();
    }
    if (config::ConfigManager::contains(SUBMISSION_ADDITIONAL_PLUGIN_PATHS)) {
        for (const QString& path : config::ConfigManager::get(SUBMISSION_ADDITIONAL_PLUGIN_PATHS)
                                       ->value()
                                       .toStringList()) {
            // These paths are read as given, without the "/submission" that is appended to the
            // roots.
            if (path.isEmpty())
                continue;
            m_menus->readSubmissionPlugins(path);
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();

    refreshPluginContext(SUBMISSION_PLUGIN_CONTEXT);
    // Has to follow the reading of plugins, since the names it adds come from the plugins found so
    // far.
    completeEnableSwitches();

    if (QMenu* install = m_form->installAppUIMenu) {
        plugin::PluginManager::buildInstallMenu(install);
        // A QMenu keeps its own menu action as a child, so a count of 1 means that no install
        // entry was added. The empty menu is deleted, and the form's pointer is cleared so that
        // nobody reaches it afterwards.
        if (install->children().size() < 2) {
            delete install;
            m_form->installAppUIMenu = nullptr;
        }
    }
    m_form->preferencesAction->setEnabled(true);
}

void VornUIMainWindow::completeEnableSwitches()
{
    // Pairs each enable preference with the context whose plugin names it holds.
    const QList<QPair<const ConfigDefinition*, QString>> menuSwitches{
        {&UI_ENABLED_SUBMISSION_PLUGINS, SUBMISSION_PLUGIN_CONTEXT},
        {&UI_ENABLED_JOB_PLUGINS, plugin::JOB_CONTEXT},
        {&UI_ENABLED_HOST_PLUGINS, plugin::HOST_CONTEXT},
        {&UI_ENABLED_FRAME_PLUGINS, plugin::FRAME_CONTEXT},
        {&UI_ENABLED_INSTANCE_PLUGINS, plugin::INSTANCE_CONTEXT}};
    for (const auto& [definition, context] : menuSwitches) {
        if (!config::ConfigManager::contains(*definition))
            continue;
        const auto preference = config::ConfigManager::get(*definition);
        QVariantMap map = preference->value().toMap();
        // The preference is written only when a name was added, so an unchanged map causes no
        // needless change.
        if (addMissingNames(
                map, plugin::PluginManager::getPluginNames(plugin::MENU_PLUGIN_TYPE, context)))
            preference->setValue(map);
    }
    if (!config::ConfigManager::contains(UI_ENABLED_PANEL_PLUGINS))
        return;
    const auto panels = config::ConfigManager::get(UI_ENABLED_PANEL_PLUGINS);
    for (const QString& context : plugin::PluginManager::getContexts(plugin::PANEL_PLUGIN_TYPE)) {
        // All contexts share this one preference, so the map is read again each turn and includes
        // the names stored by the turn before.
        QVariantMap map = panels->value().toMap();
        if (addMissingNames(
                map, plugin::PluginManager::getPluginNames(plugin::PANEL_PLUGIN_TYPE, context)))
            panels->setValue(map);
    }
}

void VornUIMainWindow::modifyJobs(const QStringList& ids)
{
    // The widget lives on the stack and is destroyed when startModification returns, so the whole
    // modification has to happen within that call.
    widget::ModifyJobWidget modification(ids);
    modification.startModification();
}

bool VornUIMainWindow::openSubmit(int jobId)
{
    // Numbers of 0 or less skip the search; cast to unsigned, -1 would otherwise become 4294967295
    // and be looked up as a job.
    const auto plugin =
        jobId > 0 ? plugin::pack::SubmissionPlugin::findPluginForJob(unsigned(jobId), false)
                  : nullptr;
    // The caller tells the user when there is no plugin.
    if (!plugin)
        return false;
    plugin->run(QVariant());
    // True says that a plugin was found and run, not that anything was submitted.
    return true;
}

} // namespace ui
