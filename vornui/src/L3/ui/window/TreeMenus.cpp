/*
 * Builds and opens the context menus of the main window's trees and lists, and loads the plugins
 * that fill them. A right click on a tree arrives through the connections made in setMenuTree, is
 * checked against the row under it, and has its menu emptied and refilled just before it opens, so
 * the entries fit the current selection. Job and worker lists take another path: showListMenu
 * evaluates the plugins against the dock's selected records. Plugins are grouped by context name,
 * the key shared by reading, enabling and building.
 */
#include "ui/window/TreeMenus.h"

#include "logging/LogManager.h"
#include "model/VornItem.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "plugin/pack/MenuFunctionPlugin.h"
#include "plugin/pack/MenuPlugin.h"
#include "plugin/pack/MenuPluginContexts.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/Constants.h"
#include "util/VornUIError.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

namespace ui::window {

namespace {

constexpr int STATUS_MESSAGE_MS = 8000;
const QString POPULATION_SOURCE = QStringLiteral("vornui/src/L3/ui/vornUIMainWindow");
const QString SUBMISSION_PLUGIN_CONTEXT = QStringLiteral("submission");

using ContextFactory = std::shared_ptr<plugin::pack::IMenuPluginContext> (*)();

// Each instantiation has the plain signature of ContextFactory, so the folder table can hold its
// address. Running out of memory surfaces as the application's own error type.
template<typename Context> std::shared_ptr<plugin::pack::IMenuPluginContext> makeContext()
{
    try {
        return std::make_shared<Context>();
    } catch (const std::bad_alloc&) {
        throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
    }
}

// Ties a plugin folder, relative to a root, to the context its plugins belong to, the tree whose
// item menu they fill and the maker of the context object they run with.
struct MenuFolder
{
    QString folder;
    QString context;
    TreeMenus::Tree tree;
    ContextFactory makeContext;
};

const QList<MenuFolder>& menuFolders()
{
    static const QList<MenuFolder> folders{
        {QStringLiteral("menus/jobList"), plugin::JOB_CONTEXT, TreeMenus::Tree::Jobs,
         &makeContext<plugin::pack::MenuPluginJobContext>},
        {QStringLiteral("menus/workerList"), plugin::HOST_CONTEXT, TreeMenus::Tree::Workers,
         &makeContext<plugin::pack::MenuPluginHostContext>},
        {QStringLiteral("menus/frameList"), plugin::FRAME_CONTEXT, TreeMenus::Tree::Frames,
         &makeContext<plugin::pack::MenuPluginFrameContext>},
        {QStringLiteral("menus/instanceList"), plugin::INSTANCE_CONTEXT, TreeMenus::Tree::Instances,
         &makeContext<plugin::pack::MenuPluginInstanceContext>}};
    return folders;
}

// Null when the item is null, has no element or holds a record of another type, so callers need a
// single test.
template<class Record> std::shared_ptr<Record> recordOf(const std::shared_ptr<type::VornItem>& item)
{
    return item ? std::dynamic_pointer_cast<Record>(item->element()) : nullptr;
}

void appendDistinct(QStringList& texts, const QString& text)
{
    if (!texts.contains(text))
        texts.append(text);
}

} // namespace

TreeMenus::TreeMenus(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
    // Indexed by the Tree enumerators, so the order must match theirs. An empty context means no
    // item menu: Jobs and Workers get a header menu here and nothing more.
    const QString contexts[] = {QString(), QString(), plugin::FRAME_CONTEXT,
                                plugin::INSTANCE_CONTEXT, plugin::RUNNING_INSTANCE_CONTEXT};
    for (size_t i = 0; i < m_trees.size(); ++i) {
        MenuTree& entry = m_trees[i];
        entry.context = contexts[i];
        entry.headerMenu = new QMenu(owner);
        if (!entry.context.isEmpty())
            entry.itemMenu = new QMenu(owner);
    }
}

QMenu* TreeMenus::treeMenu(Tree tree) const
{
    return menuTree(tree).itemMenu;
}

QMenu* TreeMenus::headerMenu(Tree tree) const
{
    return menuTree(tree).headerMenu;
}

void TreeMenus::setMenuTree(Tree tree, QTreeView* view, QAbstractItemModel* model)
{
    MenuTree& entry = menuTree(tree);
    // The old view may live on, or be the same one given again; left connected, it would still
    // open this entry's menus, or open them twice.
    if (entry.view) {
        entry.view->header()->disconnect(this);
        entry.view->disconnect(this);
    }
    entry.view = view;
    entry.model = model;
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, tree] { displayHeaderMenu(tree); });
    // For Jobs and Workers the view's own context-menu policy stays untouched, since their item
    // menus open through showListMenu.
    if (entry.itemMenu) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint& position) { displayTreeMenu(tree, position); });
    }
}

QModelIndex TreeMenus::itemIndexFromProxyIndex(const QAbstractItemModel* model,
                                               const QModelIndex& index)
{
    QModelIndex source = index;
    const QAbstractItemModel* current = model;
    // Each turn peels off one proxy, mapping the index before stepping to the model below, since
    // mapToSource expects an index of its own proxy. With a sort proxy over a filter proxy, the
    // loop runs twice and ends at the filter's source.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(current)) {
        source = proxy->mapToSource(source);
        current = proxy->sourceModel();
    }
    if (!source.isValid() || !source.internalPointer())
        return QModelIndex();
    return source;
}

void TreeMenus::buildPluginMenu(const QString& context, QMenu* menu)
{
    // The enabled states are settled before the entries are added, so the menu is built from the
    // current ones.
    for (const auto& menuPlugin :
         plugin::PluginManager::getPlugins(plugin::MENU_PLUGIN_TYPE, context))
        menuPlugin->updateEnabled();
    plugin::PluginManager::buildPluginMenu(context, menu);
}

void TreeMenus::rebuildTreeMenu(const QString& context, QMenu* menu)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The menu is emptied even when no builder is set, so entries for an earlier selection never
    // linger.
    menu->clear();
    if (m_builder)
        m_builder(context, menu);
    QApplication::restoreOverrideCursor();
}

void TreeMenus::displayTreeMenu(Tree tree, const QPoint& position)
{
    const MenuTree& entry = menuTree(tree);
    if (!entry.view || !entry.itemMenu)
        return;
    const QModelIndex index = entry.view->indexAt(position);
    if (!index.isValid())
        return;
    // A row can be valid in the view and still have no item behind it; neither that nor a click on
    // empty space opens a menu.
    if (!itemIndexFromProxyIndex(entry.view->model(), index).isValid())
        return;
    rebuildTreeMenu(entry.context, entry.itemMenu);
    entry.itemMenu->popup(entry.view->mapToGlobal(position));
}

void TreeMenus::fillHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model)
{
    menu->clear();
    // The header's count includes hidden sections, which is what lets a hidden column be offered
    // again.
    const int count = view->header()->count();
    for (int column = 0; column < count; ++column) {
        QString name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // A column without a header title still needs a readable entry.
        if (name.isEmpty())
            name = QStringLiteral("Thumbnail");
        const QString text = view->isColumnHidden(column) ? QStringLiteral("Show %1").arg(name)
                                                          : QStringLiteral("Hide %1").arg(name);
        // Owned by the menu, so that refilling it deletes the previous entries.
        auto* action = new QAction(text, menu);
        QPointer<QTreeView> target(view);
        // The state is read again at the click, so the entry toggles what the column is then, not
        // what it was when the text was made. The guarded pointer covers a view destroyed before
        // its menu.
        connect(action, &QAction::triggered, action, [target, column] {
            if (target)
                target->setColumnHidden(column, !target->isColumnHidden(column));
        });
        menu->addAction(action);
    }
}

void TreeMenus::showHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model)
{
    fillHeaderMenu(menu, view, model);
    // Blocks until the menu closes, which displayHeaderMenu relies on to act after the choice.
    menu->exec(QCursor::pos());
}

void TreeMenus::displayHeaderMenu(Tree tree)
{
    const MenuTree& entry = menuTree(tree);
    if (!entry.view)
        return;
    // The guarded pointer is null both when no model was given and when the given one has been
    // destroyed; the view's own model then supplies the titles.
    QAbstractItemModel* model = entry.model ? entry.model.data() : entry.view->model();
    if (!model)
        return;
    showHeaderMenu(entry.headerMenu, entry.view, model);
    // A frame column that was just shown gets its values.
    if (tree == Tree::Frames) {
        // The menu has closed by now, so a chosen toggle is already applied. The refresh also runs
        // when a column was hidden or nothing was picked.
        if (plugin::PluginHost* host = plugin::PluginManager::mainWindow())
            host->refreshFrames();
    }
}

QMenu* TreeMenus::listMenu(bool jobs)
{
    // A reference to the array slot, so that the menu made on the first call is stored there and
    // reused by later ones.
    QMenu*& menu = m_listMenus[jobs ? 0 : 1];
    if (!menu) {
        menu = new QMenu(m_owner);
        menu->setObjectName(jobs ? QStringLiteral("jobListMenu")
                                 : QStringLiteral("workerListMenu"));
    }
    return menu;
}

// Settles which plugins are enabled, reports the chosen list, then refills and opens the menu. A
// selection that yields no record of the kind stops it before the list is reported.
void TreeMenus::showListMenu(bool jobs, widget::CustomModelViewDock* dock, const QPoint& point)
{
    if (!dock)
        return;
    const ListItems items = dock->selectedItems();
    const QString context = jobs ? plugin::JOB_CONTEXT : plugin::HOST_CONTEXT;
    const auto& plugins = plugin::PluginManager::getPlugins(plugin::MENU_PLUGIN_TYPE, context);
    // Ten selected jobs are still evaluated, eleven are not. Workers are evaluated whatever their
    // number.
    if (!jobs || items.size() <= kEvaluatedJobSelection) {
        QStringList states;
        QStringList owners;
        for (const auto& item : items) {
            if (!jobs) {
                if (const auto worker = recordOf<type::VornWorker>(item))
                    appendDistinct(states, worker->state);
            } else if (const auto job = recordOf<type::VornJob>(item)) {
                // Plugins judge the distinct values, not the rows: three jobs of one user, two
                // running and one failed, give two states and one owner.
                appendDistinct(states, job->status);
                appendDistinct(owners, job->user);
            }
        }
        if (states.isEmpty())
            return; // nothing of the kind selected
        // For workers the owners list is still empty here.
        for (const auto& menuPlugin : plugins)
            menuPlugin->updateEnabledFor(states, owners);
    } else {
        for (const auto& menuPlugin : plugins)
            menuPlugin->setEnabled(true);
    }
    // The entries act on the selection of the list the menu was opened on.
    if (m_listChosen)
        m_listChosen(jobs, dock);
    QMenu* menu = listMenu(jobs);
    menu->clear();
    plugin::PluginManager::buildPluginMenu(context, menu);
    // A context without entries opens nothing rather than an empty frame.
    if (!menu->actions().isEmpty())
        menu->popup(dock->treeView()->mapToGlobal(point));
}

// For every root, reads the four folders, adds their entries to the item menus that exist and
// registers the contexts. Jobs and Workers have no item menu, so their plugins are just read here
// and reach a menu in showListMenu.
void TreeMenus::readMenuPlugins(const QStringList& roots)
{
    for (const QString& root : roots) {
        for (const MenuFolder& folder : menuFolders()) {
            plugin::PluginManager::readMenuPlugins(root + QLatin1Char('/') + folder.folder);
            if (QMenu* menu = treeMenu(folder.tree))
                plugin::PluginManager::buildPluginMenu(folder.context, menu);
            plugin::pack::MenuPlugin::registerContext(folder.context, folder.makeContext());
        }
        // Lets waiting events through between roots, so the window keeps responding while many
        // plugins load.
        QCoreApplication::processEvents();
    }
    // Running instances have no folder of their own and borrow the instance plugins. The copy has
    // to wait until every root is read, or it would miss the plugins of later roots.
    plugin::PluginManager::copyPlugins(plugin::MENU_PLUGIN_TYPE, plugin::INSTANCE_CONTEXT,
                                       plugin::RUNNING_INSTANCE_CONTEXT);
    if (QMenu* menu = treeMenu(Tree::RunningInstances))
        plugin::PluginManager::buildPluginMenu(plugin::RUNNING_INSTANCE_CONTEXT, menu);
    plugin::pack::MenuPlugin::registerContext(
        plugin::RUNNING_INSTANCE_CONTEXT, makeContext<plugin::pack::MenuPluginInstanceContext>());
}

void TreeMenus::readSubmissionPlugins(const QString& directory)
{
    // Until the submission forms exist, a submission plugin file is a Submit menu entry named
    // after the file that says so when chosen.
    QPointer<TreeMenus> target(this);
    // The callback makes the plugin from the path alone, and its entry may be chosen long after
    // this call, hence the guarded pointer instead of a plain this.
    plugin::PluginManager::readPlugins(
        directory, QString(),
        [target](const QString& path, const QString&) -> plugin::PluginManager::PluginPtr {
            // Cuts just the last suffix, so "shot.render.py" becomes "shot.render".
            const QString name = QFileInfo(path).completeBaseName();
            return std::make_shared<plugin::pack::MenuFunctionPlugin>(
                [target, name](const QVariant&) {
                    const QString message =
                        QObject::tr("Submission is not available yet: the %1 form cannot be "
                                    "opened.")
                            .arg(name);
                    logging::LogManager::log(LOG_LEVEL_WARNING, message, POPULATION_SOURCE,
                                             __LINE__);
                    // The warning is logged either way; the status bar hears of it while this
                    // object still exists.
                    if (target)
                        emit target->statusMessage(message, STATUS_MESSAGE_MS);
                },
                name, SUBMISSION_PLUGIN_CONTEXT, QString());
        });
}

} // namespace ui::window
