// External viewers in the job menu, the plugin enable switches, and the mini jobs view: its
// set-up on the live feed and the global hot key that calls it up.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "platform/HotKey.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/ExternalViewer.h"
#include "ui/ExternalViewerLaunch.h"
#include "ui/MiniJobsView.h"
#include "ui/util/WaitCursorGuard.h"

#include <QMenu>
#include <QPointer>

namespace ui {

namespace {

// Ties preferences to the plugin menus and connects the mini jobs view. An apply function
// installed on a preference runs when its value changes: the viewer list is rebuilt as internal
// plugins of the job menu, and a plugin switch updates the plugins of its context, then the Submit
// or Panels menu where that applies. These functions are stored in the preferences, not in the
// window, so they reach it through a QPointer. The hot key is registered during set-up and its
// messages arrive in nativeEvent().
const QString EXTERNAL_VIEWERS = QStringLiteral("External Viewers");
const QString SUBMISSION_CONTEXT = QStringLiteral("submission");

// Each switch preference and the plugin context it governs.
const QList<QPair<const ConfigDefinition*, QString>>& pluginSwitches()
{
    // Built at the first call, not at program start, so the list does not depend on the order in
    // which constants of different files are initialised.
    static const QList<QPair<const ConfigDefinition*, QString>> switches{
        {&UI_ENABLED_JOB_PLUGINS, plugin::JOB_CONTEXT},
        {&UI_ENABLED_HOST_PLUGINS, plugin::HOST_CONTEXT},
        {&UI_ENABLED_FRAME_PLUGINS, plugin::FRAME_CONTEXT},
        {&UI_ENABLED_INSTANCE_PLUGINS, plugin::INSTANCE_CONTEXT},
        {&UI_ENABLED_SUBMISSION_PLUGINS, SUBMISSION_CONTEXT},
        {&UI_ENABLED_PANEL_PLUGINS, plugin::PANEL_PLUGIN_TYPE}};
    return switches;
}

// Runs the preference's apply function after every change of its value, and now when asked.
void installApply(const ConfigDefinition& definition, QObject* context,
                  const config::IConfig::ApplyFunction& function, bool runNow = true)
{
    if (!config::ConfigManager::contains(definition))
        return;
    const std::shared_ptr<config::IConfig> preference = config::ConfigManager::get(definition);
    preference->setApplyFunction(function);
    // Captures the raw pointer on purpose: the connection ends with the preference that sends the
    // signal, whereas a captured shared pointer would make the preference keep itself alive. It
    // also ends when context is destroyed.
    QObject::connect(preference.get(), &config::IConfig::valueChanged, context,
                     [raw = preference.get()] { raw->apply(); });
    if (runNow)
        preference->apply();
}

void updatePlugins(const QString& type, const QString& context)
{
    // Lets refreshPluginContext() try both plugin types for a context, although one of them may
    // not know it.
    if (!plugin::PluginManager::getContexts(type).contains(context))
        return;
    for (const auto& plugin : plugin::PluginManager::getPlugins(type, context))
        plugin->updateEnabled();
}

} // namespace

void VornUIMainWindow::setUpViewers()
{
    QPointer<VornUIMainWindow> window(this);
    // Runs at once as well, so stored viewers are registered during set-up and not just after the
    // first change.
    installApply(UI_EXTERNAL_VIEWERS, this, [window](config::IConfig* viewers) {
        if (window)
            window->rebuildExternalViewers(viewers);
    });
    // The capture context = context is needed because C++17 lambdas cannot capture a structured
    // binding by name; it also gives the later call its own copy.
    for (const auto& [definition, context] : pluginSwitches()) {
        // Not at once: the Submit menu shows "Loading..." until the plugins are read.
        installApply(
            *definition, this,
            [window, context = context](config::IConfig*) {
                if (window)
                    window->refreshPluginContext(context);
            },
            false);
    }

    if (config::ConfigManager::contains(UI_MINIUI_SHORTCUT)) {
        const QString shortcut = config::ConfigManager::get(UI_MINIUI_SHORTCUT)->value().toString();
        if (!shortcut.isEmpty())
            platform::registerGlobalHotKey(shortcut, this);
    }
}

void VornUIMainWindow::rebuildExternalViewers(config::IConfig* viewers)
{
    // The whole group is dropped and built anew, so a removed or renamed viewer leaves no entry
    // behind. With null viewers the group ends up empty.
    plugin::PluginManager::removeInternalPlugins(EXTERNAL_VIEWERS);
    // Entries that are no viewers are skipped; the others keep their menu entries.
    const ExternalViewers stored = viewers ? ExternalViewer::read(*viewers) : ExternalViewers();
    for (const ExternalViewer& entry : stored) {
        // Copied out of the entry because the callbacks run long after the local list is gone.
        const bool enabled = entry.isEnabled();
        const QString executable = entry.executable();
        const QString argumentTemplate = entry.arguments();
        QPointer<VornUIMainWindow> window(this);
        auto viewer = std::make_shared<plugin::pack::MenuFunctionPlugin>(
            [window, executable, argumentTemplate](const QVariant&) {
                if (window)
                    window->openInViewer(executable, argumentTemplate);
            },
            tr("Open in %1").arg(entry.name()), plugin::JOB_CONTEXT, QString());
        // The state is fixed at rebuild time; changing an entry's switch takes effect through the
        // next rebuild.
        viewer->setEnabledCheck([enabled](bool) { return enabled; });
        viewer->setMenuPath({QStringLiteral("Open In")});
        plugin::PluginManager::addInternalPlugin(EXTERNAL_VIEWERS, viewer);
    }
    plugin::PluginManager::registerInternalPlugins(EXTERNAL_VIEWERS);
    // Without a job menu only the registered plugins change. An existing one is cleared first, or
    // its old entries would stay beside the new ones.
    if (QMenu* jobMenu = treeMenu(Tree::Jobs)) {
        jobMenu->clear();
        plugin::PluginManager::buildPluginMenu(plugin::JOB_CONTEXT, jobMenu);
    }
}

int VornUIMainWindow::openInViewer(const QString& executable, const QString& argumentTemplate)
{
    // Once per folder: every selected job shows the same frames, so starting the viewer per job
    // would only open the same files again.
    const auto frames = model::DataModelManager::frameModel();
    if (!frames)
        return 0;
    return openFramesInViewer(executable, argumentTemplate, frames->outputPaths());
}

void VornUIMainWindow::refreshPluginContext(const QString& context)
{
    // Enabled states are updated before a menu is rebuilt below, so that it is built from the new
    // states.
    updatePlugins(plugin::MENU_PLUGIN_TYPE, context);
    updatePlugins(plugin::PANEL_PLUGIN_TYPE, context);
    if (context == SUBMISSION_CONTEXT) {
        util::WaitCursorGuard wait;
        // Cleared even when no submission plugins exist, so the "Loading..." entry does not stay
        // behind.
        m_form->menuSubmit->clear();
        if (plugin::PluginManager::getContexts(plugin::MENU_PLUGIN_TYPE).contains(context))
            plugin::PluginManager::buildPluginMenu(context, m_form->menuSubmit);
    } else if (context == plugin::PANEL_PLUGIN_TYPE) {
        util::WaitCursorGuard wait;
        rebuildPanelsMenu();
    }
}

void VornUIMainWindow::setUpMiniJobsView()
{
    // The cast gives null when there is no view or it has another type, and the call does nothing.
    if (auto* mini = qobject_cast<MiniJobsView*>(m_miniJobsView))
        mini->setup();
}

void VornUIMainWindow::toggleMiniJobsView()
{
    if (auto* mini = qobject_cast<MiniJobsView*>(m_miniJobsView))
        mini->toggle();
}

bool VornUIMainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    // Returning true ends Qt's handling of a hot key message; other messages go on to the base
    // class.
    if (platform::handleHotKeyMessage(this, eventType, message))
        return true;
    return QMainWindow::nativeEvent(eventType, message, result);
}

} // namespace ui
