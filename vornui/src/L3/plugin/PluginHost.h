#pragma once

#include <QList>
#include <QStringList>

class QMainWindow;

namespace plugin {

// What the plugins need of the main window: the current selection of each list, the window
// that takes panel docks, and the refresh of the frame and instance lists after a plugin
// changed them. The main window implements it and registers itself with the plugin manager
// (PluginManager::setMainWindow), then initPluginTypes, pack::registerMenuPluginContexts, the
// read*Plugins of each plugin root and copyPlugins("menu", "instance", "runningInstance").
// Before each context-menu popup it calls updateEnabledFor on the plugins of the list's context
// (PluginManager::getPlugins("menu", context)), clears the menu and calls buildPluginMenu.
class PluginHost
{
public:
    virtual ~PluginHost() = default;

    virtual QMainWindow* pluginWindow() = 0;

    // Selected job ids, in the order of the list.
    virtual QList<int> selectedJobIds() const = 0;
    virtual QStringList selectedWorkerNames() const = 0;
    // "jobId:agendaIndex" per selected frame.
    virtual QStringList selectedFrameIds() const = 0;
    // "jobId:instanceId" per selected instance of the job's instances, or of the running ones.
    virtual QStringList selectedInstanceIds(bool running) const = 0;

    // One text per selected item (duplicates allowed; a null text for an item without one).
    virtual QStringList selectedJobStatusTexts() const = 0;
    virtual QStringList selectedJobOwnerTexts() const = 0;
    virtual QStringList selectedWorkerStateTexts() const = 0;
    virtual QStringList selectedFrameStatusTexts() const = 0;
    virtual QStringList selectedInstanceStatusTexts() const = 0;

    virtual void refreshFrames() = 0;
    virtual void refreshInstances() = 0;
};

} // namespace plugin
