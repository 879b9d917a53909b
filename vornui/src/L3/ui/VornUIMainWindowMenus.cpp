// Item context menus of the frame, instance and running-instance trees, and the show/hide-column
// menus of the five item trees' headers.

#include "ui/VornUIMainWindow.h"

#include "plugin/IPlugin.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

namespace ui {

// Gives the item trees their right-click menus. createTreeMenus must run first, since the display
// functions use the menus it makes without checking them; setMenuTree then ties a view to its
// entry in m_menuTrees and connects its signals. A click on an item goes through displayTreeMenu,
// which finds the source item, rebuilds the plugin entries and pops the menu up. A click on a
// header goes through displayHeaderMenu to fillHeaderMenu, which offers to show or hide each
// column.
void VornUIMainWindow::createTreeMenus()
{
    // In the order of m_menuTrees. The first two, jobs and workers, have an empty context and so
    // get a header menu but no item menu.
    const QString contexts[] = {QString(), QString(), plugin::FRAME_CONTEXT,
                                plugin::INSTANCE_CONTEXT, plugin::RUNNING_INSTANCE_CONTEXT};
    for (size_t i = 0; i < m_menuTrees.size(); ++i) {
        MenuTree& entry = m_menuTrees[i];
        entry.context = contexts[i];
        entry.headerMenu = new QMenu(this);
        if (!entry.context.isEmpty())
            entry.itemMenu = new QMenu(this);
    }
}

QMenu* VornUIMainWindow::treeMenu(Tree tree) const
{
    // Useful for the frame, instance and running-instance trees; createTreeMenus makes no item
    // menu for the other two.
    return menuTree(tree).itemMenu;
}

QMenu* VornUIMainWindow::headerMenu(Tree tree) const
{
    return menuTree(tree).headerMenu;
}

void VornUIMainWindow::setMenuTree(Tree tree, QTreeView* view, QAbstractItemModel* model)
{
    MenuTree& entry = menuTree(tree);
    // A tree can be bound again to another view. Without this, clicks on the old view would still
    // open menus, and they would act on the new one. Disconnecting by receiver drops every
    // connection from the old view and its header to this window, also those made elsewhere.
    if (entry.view) {
        entry.view->header()->disconnect(this);
        entry.view->disconnect(this);
    }
    entry.view = view;
    entry.model = model;
    // A null view just unbinds the tree: the display functions return early while the entry has no
    // view.
    if (!view)
        return;

    using HeaderSlot = void (VornUIMainWindow::*)();
    // Both tables are indexed by the numeric value of Tree, so they must keep its order, and a new
    // tree needs an entry in each.
    static const HeaderSlot headerSlots[] = {
        &VornUIMainWindow::displayJobsTreeHeaderMenu,
        &VornUIMainWindow::displayWorkersTreeHeaderMenu,
        &VornUIMainWindow::displayFramesTreeHeaderMenu,
        &VornUIMainWindow::displayInstancesTreeHeaderMenu,
        &VornUIMainWindow::displayRunningInstancesTreeHeaderMenu};
    using ItemSlot = void (VornUIMainWindow::*)(const QPoint&);
    static const ItemSlot itemSlots[] = {nullptr, nullptr, &VornUIMainWindow::displayFrameTreeMenu,
                                         &VornUIMainWindow::displayInstanceTreeMenu,
                                         &VornUIMainWindow::displayRunningInstanceTreeMenu};
    const auto slot = static_cast<size_t>(tree);

    QHeaderView* header = view->header();
    // Qt emits customContextMenuRequested only under this policy; without it the connection below
    // would stay silent.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, headerSlots[slot]);
    // Jobs and workers have a null slot here, so the policy and signals of their item area are
    // left as they are.
    if (itemSlots[slot]) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, itemSlots[slot]);
    }
}

QModelIndex VornUIMainWindow::itemIndexFromProxyIndex(const QAbstractItemModel* model,
                                                      const QModelIndex& index)
{
    QModelIndex source = index;
    const QAbstractItemModel* current = model;
    // Peels off one proxy per turn. With a sorting proxy over a filtering proxy over the source
    // model, the loop runs twice and ends at the source, the first model that is not a proxy. A
    // null model ends it too.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(current)) {
        source = proxy->mapToSource(source);
        current = proxy->sourceModel();
    }
    // An index without an internal pointer carries no item and is reported as invalid, so callers
    // need only test isValid().
    if (!source.isValid() || !source.internalPointer())
        return QModelIndex();
    return source;
}

void VornUIMainWindow::buildPluginMenu(const QString& context, QMenu* menu)
{
    // The enabled states are refreshed before the menu is built from these plugins.
    for (const auto& menuPlugin :
         plugin::PluginManager::getPlugins(plugin::MENU_PLUGIN_TYPE, context))
        menuPlugin->updateEnabled();
    plugin::PluginManager::buildPluginMenu(context, menu);
}

void VornUIMainWindow::rebuildTreeMenu(const QString& context, QMenu* menu)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    menu->clear();
    // The builder is replaceable; with none set, the menu stays empty after the clear.
    if (m_pluginMenuBuilder)
        m_pluginMenuBuilder(context, menu);
    // Override cursors are stacked, so each one set must be restored exactly once.
    QApplication::restoreOverrideCursor();
}

void VornUIMainWindow::displayTreeMenu(Tree tree, const QPoint& position)
{
    const MenuTree& entry = menuTree(tree);
    if (!entry.view)
        return;
    const QModelIndex index = entry.view->indexAt(position);
    if (!index.isValid())
        return;
    // The clicked index belongs to the view's outermost model; a row that leads to no source item
    // gets no menu.
    if (!itemIndexFromProxyIndex(entry.view->model(), index).isValid())
        return;
    rebuildTreeMenu(entry.context, entry.itemMenu);
    // popup returns at once, unlike the exec used for header menus.
    entry.itemMenu->popup(entry.view->mapToGlobal(position));
}

void VornUIMainWindow::fillHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model)
{
    menu->clear();
    // Columns are counted on the view but named by the model passed in, so the two must agree on
    // column order.
    const int count = view->header()->count();
    for (int column = 0; column < count; ++column) {
        QString name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // A column without header text is listed as "Show Thumbnail" or "Hide Thumbnail".
        if (name.isEmpty())
            name = QStringLiteral("Thumbnail");
        const QString text = view->isColumnHidden(column) ? QStringLiteral("Show %1").arg(name)
                                                          : QStringLiteral("Hide %1").arg(name);
        // Owned by the menu, so that refilling it deletes the previous entries.
        auto* action = new QAction(text, menu);
        QPointer<QTreeView> target(view);
        // The column's state is read again on the click, so the toggle follows what is visible
        // then and not the wording of the entry. The guard covers a view that has gone since.
        connect(action, &QAction::triggered, action, [target, column] {
            if (target)
                target->setColumnHidden(column, !target->isColumnHidden(column));
        });
        menu->addAction(action);
    }
}

void VornUIMainWindow::showHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model)
{
    fillHeaderMenu(menu, view, model);
    // exec blocks until the menu closes. displayFramesTreeHeaderMenu relies on this to refresh the
    // frames after the choice was made.
    menu->exec(QCursor::pos());
}

void VornUIMainWindow::displayHeaderMenu(Tree tree)
{
    const MenuTree& entry = menuTree(tree);
    if (!entry.view)
        return;
    // The model given to setMenuTree wins; the view's own model serves when none was given or it
    // has been destroyed.
    QAbstractItemModel* model = entry.model ? entry.model.data() : entry.view->model();
    if (!model)
        return;
    showHeaderMenu(entry.headerMenu, entry.view, model);
}

void VornUIMainWindow::displayFrameTreeMenu(const QPoint& position)
{
    displayTreeMenu(Tree::Frames, position);
}

void VornUIMainWindow::displayInstanceTreeMenu(const QPoint& position)
{
    displayTreeMenu(Tree::Instances, position);
}

void VornUIMainWindow::displayRunningInstanceTreeMenu(const QPoint& position)
{
    displayTreeMenu(Tree::RunningInstances, position);
}

void VornUIMainWindow::displayJobsTreeHeaderMenu()
{
    displayHeaderMenu(Tree::Jobs);
}

void VornUIMainWindow::displayWorkersTreeHeaderMenu()
{
    displayHeaderMenu(Tree::Workers);
}

void VornUIMainWindow::displayFramesTreeHeaderMenu()
{
    displayHeaderMenu(Tree::Frames);
    // A column that was just shown gets its values.
    if (plugin::PluginHost* host = plugin::PluginManager::mainWindow())
        host->refreshFrames();
}

void VornUIMainWindow::displayInstancesTreeHeaderMenu()
{
    displayHeaderMenu(Tree::Instances);
}

void VornUIMainWindow::displayRunningInstancesTreeHeaderMenu()
{
    displayHeaderMenu(Tree::RunningInstances);
}

} // namespace ui
