/*
 * Keeps one process-wide registry that files plugins by type, context and name, and runs them with
 * the selection of their context. Built-in plugins wait in named sets until they are registered,
 * while file plugins are built by a factory during the scan of a folder tree. Both end in the same
 * tables, so plugins of one name in one context compete for a single place. The order of calls
 * matters: the main window comes first because the plugin types are built with its pointer, then
 * the types, which empty the menu tables, then the folder scans, and the context copies last.
 */
#include "plugin/PluginManager.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "plugin/IPlugin.h"
#include "plugin/IPluginType.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "plugin/pack/MenuPlugin.h"
#include "plugin/pack/PanelPlugin.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "preference/PreferenceManager.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "util/Assert.h"
#include "util/Constants.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

namespace plugin {

namespace {

const QString kManagerSource = QStringLiteral("vornui/src/L3/plugin/pluginManager");

void verbose(const QString& message)
{
    logging::LogManager::log(LOG_LEVEL_VERBOSE, message, kManagerSource, __LINE__);
}

PluginManager& self()
{
    return *PluginManager::instance();
}

} // namespace

// Runs once, from inside instance(). It must not call self() or instance(), because that would
// re-enter the initialisation of the static that is still being built.
PluginManager::PluginManager()
{
    // Plugins hold Python objects and Qt objects that Python made (a panel's layout): they go
    // while the interpreter and the application object still exist.
    QObject::connect(python::PythonEnvironment::instance(),
                     &python::PythonEnvironment::aboutToFinalize,
                     python::PythonEnvironment::instance(), [this] { releasePython(); });
}

PluginManager::~PluginManager() = default;

// The caller passes its own __LINE__, so the report points at the failed check and not at this
// helper.
void PluginManager::check(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, kManagerSource, line, message);
}

std::shared_ptr<PluginManager> PluginManager::instance()
{
    // The constructor is private, so std::make_shared could not reach it; the static is created on
    // the first call.
    static const std::shared_ptr<PluginManager> manager(new PluginManager);
    return manager;
}

// Empties every table that can hold a plugin or a Python callable, but keeps the main window
// pointer. Menu actions hold their plugins weakly, so a click after this finds nothing to run.
void PluginManager::releasePython()
{
    m_installCallbacks.clear();
    m_plugins.clear();
    m_internalPlugins.clear();
    m_copiedContexts.clear();
    m_pluginTypes.clear();
}

// Stores the pointer without owning it. Call it before initPluginTypes: the plugin types receive
// the pointer when they are constructed, so a window set later does not reach them.
void PluginManager::setMainWindow(PluginHost* host)
{
    check(host != nullptr, __LINE__, NO_MAIN_WINDOW_MESSAGE);
    self().m_mainWindow = host;
}

PluginHost* PluginManager::mainWindow()
{
    return self().m_mainWindow;
}

void PluginManager::initPluginTypes()
{
    PluginManager& manager = self();
    PluginHost* host = manager.m_mainWindow;
    manager.m_pluginTypes.insert(JOB_CONTEXT, std::make_shared<JobPluginType>(host));
    manager.m_pluginTypes.insert(HOST_CONTEXT, std::make_shared<HostPluginType>(host));
    manager.m_pluginTypes.insert(FRAME_CONTEXT, std::make_shared<FramePluginType>(host));
    manager.m_pluginTypes.insert(INSTANCE_CONTEXT,
                                 std::make_shared<InstancePluginType>(host, false));
    manager.m_pluginTypes.insert(RUNNING_INSTANCE_CONTEXT,
                                 std::make_shared<InstancePluginType>(host, true));
    // The empty tables make the five contexts known to getPlugin and copyPlugins even when no
    // plugin is ever filed there. Calling this again drops the file plugins and copies of these
    // contexts; the built-in ones return through the registration below.
    for (const QString& context :
         {JOB_CONTEXT, HOST_CONTEXT, FRAME_CONTEXT, INSTANCE_CONTEXT, RUNNING_INSTANCE_CONTEXT})
        manager.m_plugins[MENU_PLUGIN_TYPE][context] = PluginTable();
    registerAllInternalPlugins();
}

// Only stores the plugin in its set. A plugin added after initPluginTypes stays out of the tables
// until registerInternalPlugins is called for the set.
void PluginManager::addInternalPlugin(const QString& set, const PluginPtr& plugin)
{
    check(plugin != nullptr, __LINE__,
          QStringLiteral("Invalid internal plugin added to PluginManager"));
    self().m_internalPlugins[set].append(plugin);
}

void PluginManager::registerInternalPlugins(const QString& set)
{
    PluginManager& manager = self();
    const auto found = manager.m_internalPlugins.constFind(set);
    if (found == manager.m_internalPlugins.cend())
        return;
    for (const PluginPtr& plugin : found.value()) {
        // The built-in plugin takes the place of whatever holds its name, so registering a set
        // again after a folder scan also displaces file plugins of the same names.
        PluginTable& table = manager.m_plugins[plugin->type()][plugin->context()];
        table.remove(plugin->name());
        table.insert(plugin->name(), plugin);
    }
}

void PluginManager::registerAllInternalPlugins()
{
    for (const QString& set : self().m_internalPlugins.keys())
        registerInternalPlugins(set);
}

void PluginManager::removeInternalPlugins(const QString& set)
{
    PluginManager& manager = self();
    const auto found = manager.m_internalPlugins.find(set);
    if (found == manager.m_internalPlugins.end())
        return;
    for (const PluginPtr& plugin : found.value()) {
        PluginTable& table = manager.m_plugins[plugin->type()][plugin->context()];
        // Only this plugin: a file plugin of the same name stays.
        if (table.value(plugin->name()) == plugin)
            table.remove(plugin->name());
    }
    // The set stays as an empty list, so a later registerInternalPlugins on it does nothing until
    // plugins are added again.
    found.value().clear();
}

// Walks the tree, skips whatever is not a ".py" file or gives no valid plugin, and files the rest.
// QDirIterator does not sort, so which of two equal names in one tree is read later depends on the
// file system.
void PluginManager::readPlugins(const QString& directory, const QString& nameFilter,
                                const PluginFactory& factory)
{
    const QString root = QFileInfo(directory).filePath();
    QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // The scan runs at start-up with the window on screen.
        QCoreApplication::processEvents();
        if (!path.endsWith(QLatin1String(".py")) || !entries.fileInfo().isFile())
            continue;
        QCoreApplication::processEvents();
        PluginPtr plugin = factory(path, nameFilter);
        if (!plugin || !plugin->isValid()) {
            // With a name filter set, files that give no plugin are skipped without a message.
            if (nameFilter.isEmpty())
                verbose(QStringLiteral("File does not define a plugin: %1\n").arg(path));
            continue;
        }
        QCoreApplication::processEvents();

        // The folders between the root and the file become the menu path. With the root
        // "/plugins", the file "/plugins/Tools/Render/a.py" gives "Tools/Render/a.py", then
        // "Tools/Render/", then the parts "Tools" and "Render". A file directly in the root gets
        // an empty path and sits at the top of the menu.
        QString relative = path;
        relative.remove(root + QLatin1Char('/'));
        relative.remove(entries.fileName());
        plugin->setMenuPath(relative.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        QCoreApplication::processEvents();

        // The table is looked up after the last processEvents, so no reference into the registry
        // is held while events are handled.
        PluginTable& table = self().m_plugins[plugin->type()][plugin->context()];
        // A disabled plugin is filed when its name is still free, but it does not push out an
        // earlier definition. An enabled one does.
        if (table.contains(plugin->name())) {
            if (!plugin->enabled())
                continue;
            verbose(QStringLiteral("Duplicate plugin definition %1, re-defining...\n")
                        .arg(plugin->name()));
        }
        table.insert(plugin->name(), plugin);
    }
}

void PluginManager::readMenuPlugins(const QString& directory, const QString& nameFilter)
{
    readPlugins(directory, nameFilter, [](const QString& path, const QString& filter) {
        return std::make_shared<pack::MenuPlugin>(path, filter);
    });
}

void PluginManager::readPanelPlugins(const QString& directory, const QString& nameFilter)
{
    readPlugins(directory, nameFilter, [](const QString& path, const QString& filter) {
        return std::make_shared<pack::PanelPlugin>(path, filter);
    });
}

void PluginManager::readSubmissionPlugins(const QString& directory, const QString& nameFilter)
{
    readPlugins(directory, nameFilter, [](const QString& path, const QString& filter) {
        return std::make_shared<pack::SubmissionPlugin>(path, filter);
    });
}

// Copies what fromContext holds at this moment; plugins read afterwards do not appear in
// toContext, so the folder scans must be over.
void PluginManager::copyPlugins(const QString& type, const QString& fromContext,
                                const QString& toContext)
{
    PluginManager& manager = self();
    // The checks read through value(), which inserts nothing, so a wrong type or context is
    // reported and not created as an empty table.
    check(manager.m_plugins.contains(type), __LINE__,
          QStringLiteral("No valid plugin type '%1'").arg(type));
    check(manager.m_plugins.value(type).contains(fromContext), __LINE__,
          QStringLiteral("No valid plugin context '%1::%2'").arg(type, fromContext));
    QMap<QString, PluginTable>& contexts = manager.m_plugins[type];
    const PluginTable source = contexts.value(fromContext);
    if (type != MENU_PLUGIN_TYPE) {
        // Other types share the same plugin objects, so a change to one of them shows in both
        // contexts.
        contexts[toContext] = source;
    } else {
        PluginTable& target = contexts[toContext];
        for (auto entry = source.cbegin(); entry != source.cend(); ++entry) {
            PluginPtr copy;
            // This cast comes first, so that an object passing both casts is copied as a
            // MenuFunctionPlugin and not cut down to a MenuPlugin.
            if (auto function = std::dynamic_pointer_cast<pack::MenuFunctionPlugin>(entry.value()))
                copy = std::make_shared<pack::MenuFunctionPlugin>(*function);
            else if (auto menu = std::dynamic_pointer_cast<pack::MenuPlugin>(entry.value()))
                copy = std::make_shared<pack::MenuPlugin>(*menu);
            if (!copy)
                continue;
            // Each context needs its own object, because a menu plugin carries one context and one
            // enabled state.
            copy->setContext(toContext);
            target.insert(entry.key(), copy);
        }
    }
    manager.m_copiedContexts[fromContext].append(toContext);
}

// The type plays no part in the key. For the context "runningInstance" the key is
// "UI_ENABLED_RUNNINGINSTANCE_PLUGINS"; its value maps plugin names to switches, and a missing
// preference or name counts as on.
bool PluginManager::isEnabled(const QString&, const QString& context, const QString& name)
{
    const QString key = QStringLiteral("UI_ENABLED_%1_PLUGINS").arg(context.toUpper());
    const auto preference = preference::PreferenceManager::preference(key, QVariantMap());
    if (!preference)
        return true;
    const QVariantMap switches = preference->value().toMap();
    return switches.contains(name) ? switches.value(name).toBool() : true;
}

// Reads through a const registry, so a failed lookup leaves no empty entries behind. An unknown
// type, context or name fails a check, so callers that get past it hold a plugin that is not null.
PluginManager::PluginPtr PluginManager::getPlugin(const QString& type, const QString& context,
                                                  const QString& name)
{
    const PluginManager& manager = self();
    check(manager.m_plugins.contains(type), __LINE__,
          QStringLiteral("No such plugin type '%1'").arg(type));
    const auto& contexts = manager.m_plugins[type];
    check(contexts.contains(context), __LINE__,
          QStringLiteral("No such context '%1' in plugin type '%2'").arg(context, type));
    const PluginPtr plugin = contexts[context].value(name);
    check(plugin != nullptr, __LINE__,
          QStringLiteral("Invalid plugin %1::%2::%3").arg(type, context, name));
    return plugin;
}

QStringList PluginManager::getContexts(const QString& type)
{
    return self().m_plugins[type].keys();
}

QStringList PluginManager::getPluginNames(const QString& type, const QString& context)
{
    return getPlugins(type, context).keys();
}

// Returns the live table, not a copy, so changes made through it change the registry. An unknown
// type or context is created empty instead of being reported.
PluginManager::PluginTable& PluginManager::getPlugins(const QString& type, const QString& context)
{
    return self().m_plugins[type][context];
}

void PluginManager::runPlugin(const QString& type, const QString& context, const QString& name)
{
    const PluginPtr plugin = getPlugin(type, context, name);
    check(mainWindow() != nullptr, __LINE__, NO_MAIN_WINDOW_MESSAGE);
    // The selection stays an invalid QVariant when the context has no plugin type, which is the
    // case for contexts other than the five made by initPluginTypes.
    QVariant selection;
    if (const auto pluginType = self().m_pluginTypes.value(context))
        selection = pluginType->selection();
    plugin->run(selection);
}

// A null callable is ignored, so it neither adds a menu entry nor replaces an earlier callable of
// that name.
void PluginManager::addInstallCallback(const QString& category, const QString& name,
                                       const python::Object& callable)
{
    if (callable.isNull())
        return;
    self().m_installCallbacks[category].insert(name, callable);
}

void PluginManager::runInstallCallback(const QString& category, const QString& name)
{
    // Takes its own copy of the callable, so the call does not depend on the table entry staying
    // in place while the script runs.
    const python::Object callable = self().m_installCallbacks.value(category).value(name);
    python::call(callable);
}

} // namespace plugin
