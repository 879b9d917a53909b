#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QMenu;
class QModelIndex;
class QPoint;
class QTreeView;
class QWidget;

namespace type {
class VornItem;
}
namespace ui::widget {
class CustomModelViewDock;
}

namespace ui::window {

// The window's context menus: item menus of the frame, instance and running-instance trees,
// show/hide-column menus of the five trees' headers, the plugin menus of the job and worker
// lists, and the menu and submission plugins read from the plugin folders (the context menus
// and the Submit menu).
class TreeMenus : public QObject
{
    Q_OBJECT

public:
    // The five trees whose headers open a show/hide-column menu; the last three also open a
    // plugin menu on their items.
    enum class Tree { Jobs, Workers, Frames, Instances, RunningInstances };

    // Fills an emptied plugin menu for a context ("frame", "instance", "runningInstance").
    // The default is the plugin manager's: each menu plugin of the context re-evaluates its
    // enabled state for the current selection, then the manager adds the entries.
    using PluginMenuBuilder = std::function<void(const QString& context, QMenu* menu)>;
    static void buildPluginMenu(const QString& context, QMenu* menu);

    using ListItems = QVector<std::shared_ptr<type::VornItem>>;
    // Up to this many selected jobs the job plugins are evaluated for the selection; more
    // enable them all, so that the menu opens quickly.
    static constexpr int kEvaluatedJobSelection = 10;
    // Told which list a list menu opened on: its entries act on that list's selection.
    using ListChosen = std::function<void(bool jobs, widget::CustomModelViewDock* dock)>;

    // The menus are children of `owner`.
    explicit TreeMenus(QWidget* owner);

    // A tree view given here gets the custom context-menu policy on itself (item menus) and its
    // header. The model is the one whose header titles the column menu shows; null means the
    // view's own model.
    void setMenuTree(Tree tree, QTreeView* view, QAbstractItemModel* model = nullptr);
    void setPluginMenuBuilder(PluginMenuBuilder builder) { m_builder = std::move(builder); }
    QMenu* treeMenu(Tree tree) const;
    QMenu* headerMenu(Tree tree) const;
    void displayTreeMenu(Tree tree, const QPoint& position);
    void displayHeaderMenu(Tree tree);
    void rebuildTreeMenu(const QString& context, QMenu* menu);

    // The source index behind a view index, through every proxy in between; invalid when the
    // source row carries no item.
    static QModelIndex itemIndexFromProxyIndex(const QAbstractItemModel* model,
                                               const QModelIndex& index);
    // One "Show <title>" or "Hide <title>" entry per column of the view, in section order.
    static void fillHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model);
    // Fills the menu and runs it at the mouse cursor.
    static void showHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model);

    // The job or worker list menu, built for the dock's selection; nothing opens without one.
    void setListChosen(ListChosen chosen) { m_listChosen = std::move(chosen); }
    void showListMenu(bool jobs, widget::CustomModelViewDock* dock, const QPoint& point);
    QMenu* listMenu(bool jobs);

    // The menu plugins of each root's menu folders into the item menus, and the contexts the
    // plugins run in.
    void readMenuPlugins(const QStringList& roots);
    // A folder's submission plugins, as Submit menu entries.
    void readSubmissionPlugins(const QString& directory);

signals:
    // What a Submit menu entry has to say for now, for the status bar.
    void statusMessage(const QString& text, int timeoutMs);

private:
    struct MenuTree
    {
        QPointer<QTreeView> view;
        QPointer<QAbstractItemModel> model;
        QMenu* itemMenu = nullptr;
        QMenu* headerMenu = nullptr;
        QString context;
    };
    MenuTree& menuTree(Tree tree) { return m_trees[static_cast<size_t>(tree)]; }
    const MenuTree& menuTree(Tree tree) const { return m_trees[static_cast<size_t>(tree)]; }

    QWidget* m_owner;
    std::array<MenuTree, 5> m_trees;
    PluginMenuBuilder m_builder = &TreeMenus::buildPluginMenu;
    ListChosen m_listChosen;
    QMenu* m_listMenus[2] = {nullptr, nullptr};
};

} // namespace ui::window
