// The menus built from the plugin registry, and the selection facts the enabled rules read.

#include "plugin/IPlugin.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/PanelPlugin.h"

#include <QDockWidget>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>

#include <algorithm>

namespace plugin {

namespace {

// Drops null texts but keeps empty ones, since only isNull is tested. For example "Running", null,
// "Done", "Running" becomes "Done", "Running". The case-sensitive sort puts upper-case letters
// before lower-case ones.
QStringList distinctSorted(QStringList texts)
{
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [](const QString& text) { return text.isNull(); }),
                texts.end());
    texts.removeDuplicates();
    texts.sort(Qt::CaseSensitive);
    return texts;
}

// Takes the PluginHost getter as a member pointer, so the selected* methods share one path.
// Without a main window the result is an empty list and not a failed check.
QStringList fromHost(QStringList (PluginHost::*texts)() const)
{
    const PluginHost* host = PluginManager::mainWindow();
    return host ? distinctSorted((host->*texts)()) : QStringList();
}

} // namespace

// Finds or creates the nested menu for a path, keeping every level in the cache so that plugins
// with a common prefix share their menus. With "A" cached and the path "A", "B", "C", the loop
// moves "C" and "B" to missing and stops at "A"; then "A/B" and "A/B/C" are created and cached.
QMenu* PluginManager::subMenu(QMap<QStringList, QMenu*>& cache, QMenu* menu,
                              const QStringList& path)
{
    const auto cached = [&cache](const QStringList& prefix) {
        QMenu* found = cache.value(prefix);
        check(
            found != nullptr, __LINE__,
            QStringLiteral("Invalid sub menu found at %1").arg(prefix.join(QStringLiteral("->"))));
        return found;
    };
    if (cache.contains(path))
        return cached(path);
    QStringList prefix = path;
    QStringList missing;
    QMenu* target = menu;
    // Shortens the path from its end, so the longest cached prefix is found first. If none is
    // cached, target stays the top menu and all levels are created.
    while (!prefix.isEmpty()) {
        missing.prepend(prefix.takeLast());
        if (!prefix.isEmpty() && cache.contains(prefix)) {
            target = cached(prefix);
            break;
        }
    }
    for (const QString& part : qAsConst(missing)) {
        prefix.append(part);
        target = target->addMenu(part);
        check(
            target != nullptr, __LINE__,
            QStringLiteral("Invalid sub menu found at %1").arg(prefix.join(QStringLiteral("->"))));
        cache.insert(prefix, target);
    }
    return target;
}

void PluginManager::buildPluginMenu(const QString& context, QMenu* menu)
{
    check(menu != nullptr, __LINE__, QStringLiteral("The menu is invalid"));
    PluginManager& manager = *instance();
    check(manager.m_plugins.contains(MENU_PLUGIN_TYPE), __LINE__,
          QStringLiteral("The menu plugins aren't initialized"));
    const QMap<QString, PluginTable>& tables = manager.m_plugins[MENU_PLUGIN_TYPE];
    if (!tables.contains(context))
        return;

    // QMap orders the groups by name, and an empty group name comes first. Within a group the
    // plugins keep the name order of the table.
    QMap<QString, QList<PluginPtr>> groups;
    const PluginTable& table = tables[context];
    for (const PluginPtr& plugin : table) {
        check(plugin != nullptr, __LINE__, QStringLiteral("Invalid menu plugin"));
        groups[plugin->group()].append(plugin);
    }

    // Lives for one build and spans all groups, so two groups using the same menu path fill one
    // sub menu.
    QMap<QStringList, QMenu*> subMenus;
    // The menu that took the last action. The separator after a group goes there, so a group whose
    // last plugin sits in a sub menu is closed inside that sub menu.
    QMenu* latest = menu;
    for (const QList<PluginPtr>& group : qAsConst(groups)) {
        for (const PluginPtr& plugin : group) {
            check(plugin != nullptr, __LINE__,
                  QStringLiteral("Invalid menu plugin in context '%1'").arg(context));
            const bool inContext =
                plugin->context() == context ||
                manager.m_copiedContexts.value(plugin->context()).contains(context);
            if (!plugin->enabled() || plugin->type() != MENU_PLUGIN_TYPE || !inContext)
                continue;
            QMenu* target =
                plugin->menuPath().isEmpty() ? menu : subMenu(subMenus, menu, plugin->menuPath());
            // The menu does not take ownership of an action added this way; the plugin is itself
            // the action and lives as long as its shared pointers.
            target->addAction(plugin.get());
            latest = target;
            // A copied plugin runs with the context of the menu it sits in. The plugin is held
            // weakly (the action owns the connection), and an action of a plugin that has left
            // the registry since the menu was built does nothing.
            const std::weak_ptr<IPlugin> weak = plugin;
            // The action outlives the menu's contents and is connected again on each build, so the
            // connection is handed to the plugin. Two live connections would run the plugin twice
            // for one click.
            plugin->setRunConnection(
                QObject::connect(plugin.get(), &QAction::triggered, plugin.get(), [weak, context] {
                    // The locked pointer keeps the plugin alive during the run, even if the script
                    // changes the registry meanwhile.
                    const PluginPtr held = weak.lock();
                    if (held && isRegistered(held))
                        runPlugin(held->type(), context, held->name());
                }));
        }
        latest->addSeparator();
    }
}

// Compares the object and not just the name, so a plugin replaced by a newer definition counts as
// gone. The value() calls insert nothing and give null for an unknown type, context or name.
bool PluginManager::isRegistered(const PluginPtr& plugin)
{
    return instance()
               ->m_plugins.value(plugin->type())
               .value(plugin->context())
               .value(plugin->name()) == plugin;
}

void PluginManager::buildInstallMenu(QMenu* menu)
{
    bool earlierEntries = false;
    const auto& callbacks = instance()->m_installCallbacks;
    for (auto category = callbacks.cbegin(); category != callbacks.cend(); ++category) {
        // A separator stands only between categories that have entries. With two entries in the
        // first, none in the second and one in the third, a single separator comes before the
        // third.
        if (earlierEntries && !category.value().isEmpty())
            menu->addSeparator();
        for (const QString& name : category.value().keys()) {
            QAction* action = menu->addAction(name);
            action->setShortcut(QKeySequence());
            const QString categoryName = category.key();
            // The action keeps the names and not the callable, so a click runs whatever is
            // registered under them at that time.
            QObject::connect(action, &QAction::triggered, action,
                             [categoryName, name] { runInstallCallback(categoryName, name); });
        }
        earlierEntries = earlierEntries || !category.value().isEmpty();
    }
}

// The menu is not cleared here, so the entries of panels that were disabled since the last build
// must be taken out one by one. Adding a toggle action the menu already has does not list it
// twice.
void PluginManager::buildPanelsMenu(QMenu* menu)
{
    PluginManager& manager = *instance();
    if (!manager.m_plugins.contains(PANEL_PLUGIN_TYPE))
        return;
    bool first = true;
    for (const PluginTable& table : manager.m_plugins[PANEL_PLUGIN_TYPE]) {
        for (const PluginPtr& plugin : table) {
            const auto panel = std::dynamic_pointer_cast<pack::PanelPlugin>(plugin);
            QDockWidget* dock = panel ? panel->dock() : nullptr;
            if (!dock)
                continue;
            if (panel->updateEnabled()) {
                // True only for the first enabled panel, so one separator sets off the panel
                // entries from what stands before them.
                if (std::exchange(first, false))
                    menu->addSeparator();
                menu->addAction(dock->toggleViewAction());
                if (PluginHost* host = mainWindow(); host && host->pluginWindow())
                    host->pluginWindow()->addDockWidget(Qt::RightDockWidgetArea, dock);
            } else {
                dock->hide();
                // The entry is found by its text, which for a toggle action is the dock's title.
                // actions() returns a copy of the list, so removing during the loop is fine.
                for (QAction* action : menu->actions()) {
                    if (action->text() == dock->windowTitle())
                        menu->removeAction(action);
                }
            }
        }
    }
    menu->addSeparator();
}

// Asks the main window anew on each call and caches nothing, as do the getters after it, so the
// result follows the selection.
QStringList PluginManager::selectedJobStatuses()
{
    return fromHost(&PluginHost::selectedJobStatusTexts);
}

QStringList PluginManager::selectedJobOwners()
{
    return fromHost(&PluginHost::selectedJobOwnerTexts);
}

QStringList PluginManager::selectedWorkerStates()
{
    return fromHost(&PluginHost::selectedWorkerStateTexts);
}

QStringList PluginManager::selectedFrameStatuses()
{
    return fromHost(&PluginHost::selectedFrameStatusTexts);
}

QStringList PluginManager::selectedInstanceStatuses()
{
    return fromHost(&PluginHost::selectedInstanceStatusTexts);
}

} // namespace plugin
