#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "supervisor/record/VornItemData.h"

#include <array>
#include <functional>
#include <memory>

namespace logging::pack {
class TextFieldLogger;
}
namespace model {
class CustomFieldFilterProxyModel;
class VornItemCustomTreeProxyModel;
} // namespace model
namespace type {
class VornItem;
class VornJob;
class VornWorker;
} // namespace type

class QAbstractItemModel;
class QDockWidget;
class VnQuery;
class QLabel;
class QMenu;
class QModelIndex;
class QTreeView;

namespace ui {

namespace widget {
class CustomModelViewDock;
}

namespace Ui {
class VornUIMainWindow;
}

// The program's one main window. Its widgets, actions, menus and docks come from the Designer
// form (VornUIMainWindow.ui); later code reaches them through form() by their object names, which
// saved window states and layouts rely on.
class VornUIMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The five trees whose headers open a show/hide-column menu; the last three also open a
    // plugin menu on their items.
    enum class Tree { Jobs, Workers, Frames, Instances, RunningInstances };

    // Fills an emptied plugin menu for a context ("frame", "instance", "runningInstance"). The
    // window starts with the plugin manager's: each menu plugin of the context re-evaluates its
    // enabled state for the current selection, then the manager adds the entries.
    using PluginMenuBuilder = std::function<void(const QString& context, QMenu* menu)>;
    static void buildPluginMenu(const QString& context, QMenu* menu);

    explicit VornUIMainWindow(QWidget* parent = nullptr);
    ~VornUIMainWindow() override;

    Ui::VornUIMainWindow* form() const { return m_form; }

    // Builds the window from its form: docks in place of the placeholders, the detail trees on
    // their models, the log pane's logger, the title, themes, the Panels menu and the panes the
    // user's rights allow. Run once, after the preferences are loaded.
    void construct();

    const QString& themeName() const { return m_themeName; }
    const QString& titleString() const { return m_titleString; }
    bool isAdmin() const { return m_isAdmin; }

    // Themes shipped beside the program (and in the extra plugin folders), one menu entry each.
    void loadThemes();
    void applyThemeAndFont();
    void applyPanelTabPosition();
    // Default geometry: 80 % of the screen's height, 1.7 times as wide, centred.
    static void centreOnScreen(QWidget* widget);

    // Status-bar banner: at most one shows; a new one replaces it.
    void showErrorBanner(const QString& title, const QString& details);
    void setProxyConnected(bool connected);
    void clearBanner();
    const QString& bannerText() const { return m_bannerText; }
    static const QString& proxyBannerTitle();
    static const QString& proxyBannerDetails();

    // Follows a proxy client's connected() and disconnected() signals, which it emits off the GUI
    // thread: both arrive queued, with this window as context. Earlier connections of the client
    // to this window are removed first. False when the client lacks either signal.
    bool followProxyClient(QObject* client);

    // Item and header menus. A tree view given here gets the custom context-menu policy on itself
    // (item menus) and its header, wired to the matching display slot. The model is the one whose
    // header titles the column menu shows; null means the view's own model.
    void setMenuTree(Tree tree, QTreeView* view, QAbstractItemModel* model = nullptr);
    void setPluginMenuBuilder(PluginMenuBuilder builder)
    {
        m_pluginMenuBuilder = std::move(builder);
    }
    QMenu* treeMenu(Tree tree) const;
    QMenu* headerMenu(Tree tree) const;

    // The source index behind a view index, through every proxy in between; invalid when the
    // source row carries no item.
    static QModelIndex itemIndexFromProxyIndex(const QAbstractItemModel* model,
                                               const QModelIndex& index);
    void rebuildTreeMenu(const QString& context, QMenu* menu);
    // One "Show <title>" or "Hide <title>" entry per column of the view, in section order.
    static void fillHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model);
    // Fills the menu and runs it at the mouse cursor.
    static void showHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model);

    // Lists: rows of the job and worker list docks, and the docks' configuration.
    static const QStringList& jobQueryFields();
    static const QStringList& filterComparators();
    // The job query the job lists send: fields less the excluded ones, the column filters of
    // the preferences, the list limits.
    static VnQuery jobListQuery();
    static type::VornItemModelData fetchJobs();
    static type::VornItemModelData fetchWorkers();
    static QString progressText(const type::VornJob& job);
    static type::VornItemData jobRow(const std::shared_ptr<type::VornJob>& job);
    static type::VornItemData workerRow(const std::shared_ptr<type::VornWorker>& worker);
    static QVariant jobStatusColor(const std::shared_ptr<type::VornItem>& item);
    static QVariant workerStateColor(const std::shared_ptr<type::VornItem>& item);
    static void updateEtaCell(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                              const QModelIndex& index);
    static void updateAverageCell(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                                  const QModelIndex& index);
    void setupJobListDock(widget::CustomModelViewDock* dock, const QString& name);
    void setupWorkerListDock(widget::CustomModelViewDock* dock, const QString& name);
    // The job properties text; computes and stores the job's average work time first.
    static QString jobInformationText(type::VornJob& job);
    static double averageWorkTime(const type::VornJob& job);
    // Custom list docks, kept under their titles ("Jobs (name)", "Workers (name)").
    using NamePrompt = std::function<QString(const QString& title, const QString& label)>;
    void setNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }
    widget::CustomModelViewDock* addCustomJobDock(const QString& name, bool show);
    widget::CustomModelViewDock* addCustomWorkerDock(const QString& name, bool show);
    void promptCustomJobDock();
    void promptCustomWorkerDock();
    void removeCustomDock(const QString& title);
    QMap<QString, QPointer<widget::CustomModelViewDock>> customDocks() const
    {
        return m_customDocks;
    }

signals:
    void titleStringChanged(const QString& titleString);

public slots:
    void displayFrameTreeMenu(const QPoint& position);
    void displayInstanceTreeMenu(const QPoint& position);
    void displayRunningInstanceTreeMenu(const QPoint& position);
    void displayJobsTreeHeaderMenu();
    void displayWorkersTreeHeaderMenu();
    void displayFramesTreeHeaderMenu();
    void displayInstancesTreeHeaderMenu();
    void displayRunningInstancesTreeHeaderMenu();
    void on_actionExit_triggered();

private slots:
    void proxyConnected();
    void proxyDisconnected();

private:
    void arrangeDefaultDocks();
    void startTitleTask();
    void replaceDock(QDockWidget*& formDock, QDockWidget* replacement, const QString& objectName);
    // Lists: the main job and worker docks in place of the form's placeholders.
    void setUpListDocks();
    widget::CustomModelViewDock* addCustomDock(const QString& name, bool show, bool jobs);
    void promptCustomDock(const QString& titleFormat, bool jobs);
    NamePrompt m_namePrompt;
    QMap<QString, QPointer<widget::CustomModelViewDock>> m_customDocks;

    struct MenuTree
    {
        QPointer<QTreeView> view;
        QPointer<QAbstractItemModel> model;
        QMenu* itemMenu = nullptr;
        QMenu* headerMenu = nullptr;
        QString context;
    };

    MenuTree& menuTree(Tree tree) { return m_menuTrees[static_cast<size_t>(tree)]; }
    const MenuTree& menuTree(Tree tree) const { return m_menuTrees[static_cast<size_t>(tree)]; }
    void createTreeMenus();
    void displayTreeMenu(Tree tree, const QPoint& position);
    void displayHeaderMenu(Tree tree);

    Ui::VornUIMainWindow* m_form = nullptr;
    std::array<MenuTree, 5> m_menuTrees;
    PluginMenuBuilder m_pluginMenuBuilder = &VornUIMainWindow::buildPluginMenu;
    QLabel* m_bannerLabel = nullptr;
    QWidget* m_bannerButton = nullptr;
    QString m_bannerText;
    QString m_themeName;
    QString m_userName;
    QString m_titleString;
    bool m_isAdmin = false;
    std::shared_ptr<logging::pack::TextFieldLogger> m_logFieldLogger;
    model::CustomFieldFilterProxyModel* m_frameProxyModel = nullptr;
    model::CustomFieldFilterProxyModel* m_instanceProxyModel = nullptr;
    QWidget* m_miniJobsView = nullptr;
};

} // namespace ui
