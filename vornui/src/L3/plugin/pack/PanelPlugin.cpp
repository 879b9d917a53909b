/*
 * Builds a dock for a panel that a Python file describes and rebuilds its content when the
 * selected job changes. The constructor reads the file for its name and update flags, then gives
 * the dock a widget made for the same path. Later job changes go to that widget, and the last job
 * it was built for is remembered to avoid needless rebuilds. Dock and widget are held in pointers
 * that become null if something else deletes them.
 */
#include "plugin/pack/PanelPlugin.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/PluginFile.h"
#include "ui/widget/PanelPluginWidget.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QFrame>
#include <QVBoxLayout>

namespace plugin::pack {

namespace {
const QString kPanelSource = QStringLiteral("vornui/src/L3/plugin/pack/panelPlugin");
}

PanelPlugin::PanelPlugin(const QString& path, const QString& nameFilter, QObject* parent)
    : IPlugin(path, parent)
{
    setType(PANEL_PLUGIN_TYPE);
    setContext(PANEL_PLUGIN_TYPE);
    const PluginFile file(util::mainPythonModule(), path, kPanelSource);
    setType(file.attribute("type").toString());
    setContext(file.attribute("context").toString());
    const QString pluginName = file.attribute("name").toString();
    setName(pluginName);
    // Without a name the constructor stops before creating the dock, so dock() and widget() stay
    // null.
    if (pluginName.isEmpty()) {
        logging::LogManager::log(
            LOG_LEVEL_WARNING, QStringLiteral("Panel plugin from %1 does not set a name").arg(path),
            kPanelSource, __LINE__);
        setValid(false);
        setEnabled(false);
        return;
    }
    setValid(true);
    setText(pluginName);
    m_pluginKey = PluginFile::key(type(), pluginName);
    m_updateOnJobChange = file.attribute("update_on_job_change").toBool();
    m_updateOnWorkerChange = file.attribute("update_on_worker_change").toBool();
    m_updateOnFrameChange = file.attribute("update_on_frame_change").toBool();
    m_updateOnInstanceChange = file.attribute("update_on_instance_change").toBool();

    m_dock = new QDockWidget(QStringLiteral("  %1   ").arg(pluginName));
    m_dock->setObjectName(pluginName);
    auto* frame = new QFrame(m_dock);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    m_widget = new ui::widget::PanelPluginWidget(path, frame);
    // The panel takes the height; the spacer only what a panel with a maximum height leaves.
    layout->addWidget(m_widget, 1);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));
    m_dock->setWidget(frame);

    // A panel the filter rejects already has its dock by now; the destructor deletes it if no
    // window took it.
    if (!nameFilter.isEmpty() && nameFilter != pluginName)
        setValid(false);
    updateEnabled();
}

PanelPlugin::~PanelPlugin()
{
    // A dock the main window took is the window's; one it never took is ours.
    if (m_dock && !m_dock->parent())
        delete m_dock;
}

QDockWidget* PanelPlugin::dock() const
{
    return m_dock;
}

ui::widget::PanelPluginWidget* PanelPlugin::widget() const
{
    return m_widget;
}

void PanelPlugin::evaluateEnabled()
{
    // Without central preferences the panel is enabled. With them it is looked up under the menu
    // plugin type, with the panel type as its context.
    setEnabled(!config::InternalConfigManager::useCentralizedPreferences() ||
               PluginManager::isEnabled(MENU_PLUGIN_TYPE, PANEL_PLUGIN_TYPE, name()));
}

void PanelPlugin::jobSelectionChanged(int jobId)
{
    // A hidden panel returns before the id is remembered, so a later call with that same job can
    // still rebuild it once it is visible.
    if (!m_updateOnJobChange || !m_widget || jobId == m_lastJobId ||
        m_widget->visibleRegion().isEmpty())
        return;
    m_lastJobId = jobId;
    m_widget->buildUI();
}

void PanelPlugin::jobReloaded(int jobId)
{
    // The same job, but what the farm says of it may have changed.
    m_lastJobId = -1;
    // With job 12 remembered, this call for 12 would return at once; after the reset it rebuilds
    // if the panel is visible.
    jobSelectionChanged(jobId);
}

} // namespace plugin::pack
