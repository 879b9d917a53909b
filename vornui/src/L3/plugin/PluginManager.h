#pragma once

#include "python/Object.h"
#include "util/NonCopyable.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;

namespace plugin {

class IPlugin;
class IPluginType;
class PluginHost;

// The registry of the program's plugins: reads plugin files from folder trees, keeps the
// built-in plugins in named sets, files every plugin under its type, context and name, builds
// the menus from them and runs a plugin with the current selection of its context.
// One per process; every operation is static and runs on the GUI thread.
class PluginManager : public type::NonCopyable
{
public:
    using PluginPtr = std::shared_ptr<IPlugin>;
    using PluginTable = QMap<QString, PluginPtr>;
    // Builds a plugin of one kind from a file and a name filter.
    using PluginFactory = std::function<PluginPtr(const QString& path, const QString& nameFilter)>;

    ~PluginManager() override;

    static std::shared_ptr<PluginManager> instance();

    static void setMainWindow(PluginHost* host);
    static PluginHost* mainWindow();

    // Creates the five plugin types and empties the five context-menu tables but for the
    // built-in plugins.
    static void initPluginTypes();

    static void addInternalPlugin(const QString& set, const PluginPtr& plugin);
    static void registerInternalPlugins(const QString& set);
    static void registerAllInternalPlugins();
    static void removeInternalPlugins(const QString& set);

    // Reads every ".py" file below the folder with the kind's factory; a later definition of
    // the same type, context and name replaces an earlier one unless it is disabled.
    static void readPlugins(const QString& directory, const QString& nameFilter,
                            const PluginFactory& factory);
    static void readMenuPlugins(const QString& directory, const QString& nameFilter = QString());
    static void readPanelPlugins(const QString& directory, const QString& nameFilter = QString());
    static void readSubmissionPlugins(const QString& directory,
                                      const QString& nameFilter = QString());

    // Gives toContext the plugins of fromContext: copies of menu plugins, shared plugins of
    // other types.
    static void copyPlugins(const QString& type, const QString& fromContext,
                            const QString& toContext);

    // The preference switch "UI_ENABLED_<CONTEXT>_PLUGINS" of a plugin; on unless it says off.
    static bool isEnabled(const QString& type, const QString& context, const QString& name);

    static PluginPtr getPlugin(const QString& type, const QString& context, const QString& name);
    static QStringList getContexts(const QString& type);
    static QStringList getPluginNames(const QString& type, const QString& context);
    static PluginTable& getPlugins(const QString& type, const QString& context);

    // Runs the plugin with the selection of the context's plugin type, taken now.
    static void runPlugin(const QString& type, const QString& context, const QString& name);

    // Python callables of submission types; dropped before the interpreter ends.
    static void addInstallCallback(const QString& category, const QString& name,
                                   const python::Object& callable);
    static void runInstallCallback(const QString& category, const QString& name);

    // Menus. buildPluginMenu adds the menu plugins of a context (grouped, in name order,
    // nested by menu path, disabled ones left out) to a menu it does not clear; each action
    // runs its plugin with the menu's context. Callers re-evaluate the plugins of the context
    // (IPlugin::updateEnabledFor) and clear the menu before each build.
    static void buildPluginMenu(const QString& context, QMenu* menu);
    static void buildInstallMenu(QMenu* menu);
    // Adds the toggle actions of the enabled panels' docks and puts those docks in the main
    // window's right dock area; a disabled panel's dock is hidden and its entry taken out.
    static void buildPanelsMenu(QMenu* menu);

    // Distinct texts of the current selection, sorted.
    static QStringList selectedJobStatuses();
    static QStringList selectedJobOwners();
    static QStringList selectedWorkerStates();
    static QStringList selectedFrameStatuses();
    static QStringList selectedInstanceStatuses();

private:
    PluginManager();
    static void check(bool condition, int line, const QString& message);
    static bool isRegistered(const PluginPtr& plugin);
    void releasePython();
    static QMenu* subMenu(QMap<QStringList, QMenu*>& cache, QMenu* menu, const QStringList& path);

    QMap<QString, QMap<QString, PluginTable>> m_plugins;
    QMap<QString, std::shared_ptr<IPluginType>> m_pluginTypes;
    QMap<QString, QList<PluginPtr>> m_internalPlugins;
    QMap<QString, QStringList> m_copiedContexts;
    QMap<QString, QMap<QString, python::Object>> m_installCallbacks;
    PluginHost* m_mainWindow = nullptr;
};

} // namespace plugin
