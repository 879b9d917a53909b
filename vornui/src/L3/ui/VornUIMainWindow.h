#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace logging::pack {
class TextFieldLogger;
}
namespace model {
class CustomFieldFilterProxyModel;
}

class QAbstractItemModel;
class QDockWidget;
class QLabel;
class QMenu;
class QModelIndex;
class QTreeView;

// WindowState: forward declarations
namespace config {
class IConfig;
}
namespace ui::widget {
class CustomModelViewDock;
}

namespace ui {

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

    // WindowState: window settings, layouts, the Layout menu and small actions.
    // The state block of a layout: the window's dock arrangement, then the header states of
    // the five fixed trees ("jobs", "frames", "instances", "workers", "running_instances").
    QByteArray saveLayoutState() const;
    void restoreLayoutState(const QByteArray& state);
    QList<QPair<QString, QTreeView*>> fixedTrees() const;
    static QString treeStateKey(const QString& name, bool additionalDock);
    void restoreWindowSettings();
    void saveWindowSettings();
    // Makes an additional list dock ("job" or "worker") of that name when settings are restored.
    using AdditionalDockCreator = std::function<QDockWidget*(const QString& kind,
                                                             const QString& name)>;
    void setAdditionalDockCreator(AdditionalDockCreator creator);
    void buildLayoutsMenu();
    void switchLayout(const QString& context, const QString& name);
    void applyViewPrivileges();
    // Saves the window as the user's layout; empty when stored, else what went wrong.
    QString saveLayoutUnderName(const QString& name);
    void removeLayouts(const QStringList& names);
    struct Question
    {
        QString title;
        QString text;
        QString informativeText;
        QString key;
    };
    static Question layoutRemovalQuestion(const QStringList& names);
    static QString aboutText();
    // centreOnScreen's geometry for a screen's available area.
    static QRect defaultGeometry(const QRect& available);
    void applyPluginDirectoryPaths(config::IConfig* preference);
    // Blanks around every separator of a search text go.
    static QString joinSearchTerms(const QString& text, const QString& separator);
    void toggleMiniJobsView();
    void closeEvent(QCloseEvent* event) override;
    static void applySupervisorTimeout(config::IConfig* preference);
    void applyFontSize(config::IConfig* preference);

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
    // WindowState: slots
    void saveCurrentLayout(bool checked = false);
    void removeLayoutsDialog();
    void showAboutBox();
    void openPluginDirectories();
    void jobsDockFloated(bool floating);
    void jobsSearchChange(const QString& text);
    void workersSearchChange(const QString& text);

private slots:
    void proxyConnected();
    void proxyDisconnected();

private:
    void arrangeDefaultDocks();
    void startTitleTask();
    void replaceDock(QDockWidget*& formDock, QDockWidget* replacement, const QString& objectName);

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

    // WindowState: private
    void setUpWindowState();
    void installPreferenceApplyFunctions();
    void installApplyFunction(config::IConfig* preference,
                              void (VornUIMainWindow::*apply)(config::IConfig*));
    void applyDefaultLayout();
    QDockWidget* mainListDock(bool jobs) const;
    QList<widget::CustomModelViewDock*> additionalListDocks() const;
    AdditionalDockCreator m_additionalDockCreator;
};

} // namespace ui
