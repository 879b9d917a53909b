// Panel plugins as docks of the main window: read from the "panels" folder of every plugin
// root, offered in the Panels menu, rebuilt when the selected job changes.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/PanelPlugin.h"
#include "ui/window/DetailPanes.h"
#include "supervisor/record/VornJob.h"
#include "util/PythonModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QMenu>

namespace ui {

namespace {

// Number of Panels menu entries that are not plugin panels.
const char FIXED_PANEL_ENTRIES[] = "fixedPanelEntries";

// Visits the panel plugins of every context. An entry of another class fails the cast and is
// skipped.
template<typename Visit> void forEachPanel(Visit visit)
{
    for (const QString& context : plugin::PluginManager::getContexts(plugin::PANEL_PLUGIN_TYPE)) {
        for (const auto& entry :
             plugin::PluginManager::getPlugins(plugin::PANEL_PLUGIN_TYPE, context)) {
            if (const auto panel = std::dynamic_pointer_cast<plugin::pack::PanelPlugin>(entry))
                visit(*panel);
        }
    }
}

} // namespace

QStringList VornUIMainWindow::panelFolders()
{
    QStringList folders;
    for (const QString& root : pluginRoots()) {
        // An empty root would yield "/panels" at the top of the file system. Whether a folder
        // exists is checked later, in setUpPanels.
        if (!root.isEmpty())
            folders << root + QStringLiteral("/panels");
    }
    return folders;
}

void VornUIMainWindow::setUpPanels()
{
    for (const QString& folder : panelFolders()) {
        if (QDir(folder).exists())
            plugin::PluginManager::readPanelPlugins(folder);
    }
    // Must be counted before the first rebuild adds plugin entries. With 4 fixed entries,
    // rebuildPanelsMenu keeps indexes 0 to 3 and clears from 4 on, so a new fixed entry has to be
    // in the menu by now.
    m_form->menuPanels->setProperty(FIXED_PANEL_ENTRIES, m_form->menuPanels->actions().size());
    rebuildPanelsMenu();

    connect(this, &VornUIMainWindow::jobSelectionChanged, this,
            [](const std::shared_ptr<type::VornJob>& job) {
                // No job is news too: a panel must not go on describing the last one.
                const int jobId = job ? job->id().toInt() : -1;
                forEachPanel([jobId](plugin::pack::PanelPlugin& panel) {
                    if (panel.updatesOnJobChange())
                        panel.jobSelectionChanged(jobId);
                });
            });
    // Needs m_details, so the detail panes must exist before this runs.
    connect(m_details, &window::DetailPanes::jobReloaded, this,
            [](const std::shared_ptr<type::VornJob>& job) {
                // The job is used without a null check: this signal has to carry one, whereas a
                // selection change may come without.
                const int jobId = job->id().toInt();
                forEachPanel([jobId](plugin::pack::PanelPlugin& panel) {
                    if (panel.updatesOnJobChange())
                        panel.jobReloaded(jobId);
                });
            });
}

void VornUIMainWindow::rebuildPanelsMenu()
{
    QMenu* menu = m_form->menuPanels;
    const QVariant fixed = menu->property(FIXED_PANEL_ENTRIES);
    // Until setUpPanels has stored the count, fixed and plugin entries cannot be told apart, so
    // the menu is left alone.
    if (!fixed.isValid())
        return;
    // The loop walks a copy of the list, so removing an action does not shift the indexes still to
    // come.
    const QList<QAction*> actions = menu->actions();
    for (int index = fixed.toInt(); index < actions.size(); ++index) {
        menu->removeAction(actions.at(index));
        // removeAction does not delete. Separators owned by the menu would pile up with each
        // rebuild, so they are deleted; other actions are left to their owners.
        if (actions.at(index)->isSeparator() && actions.at(index)->parent() == menu)
            delete actions.at(index);
    }
    plugin::PluginManager::buildPanelsMenu(menu);
    forEachPanel([this](plugin::pack::PanelPlugin& panel) {
        QDockWidget* dock = panel.dock();
        // addDockWidget makes the window the dock's parent, so later rebuilds pass over the dock
        // and do not move it from where the user put it.
        if (dock && panel.enabled() && dock->parent() != this)
            addDockWidget(Qt::RightDockWidgetArea, dock);
    });
}

} // namespace ui
