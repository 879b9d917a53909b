#pragma once

#include "model/JobHistory.h"
#include "plugin/PluginHost.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "supervisor/record/VornItemData.h"
#include "ui/window/DetailPanes.h"
#include "ui/window/TreeMenus.h"
#include "ui/window/WindowState.h"

#include <array>
#include <functional>
#include <memory>

namespace logging::pack {
class TextFieldLogger;
}
namespace model {
class CustomFieldFilterProxyModel;
class FrameItem;
class InstanceItem;
class VornItemCustomTreeProxyModel;
} // namespace model
// Details: the records the detail panes show.
namespace type {
class VornJob;
class VornWorker;
} // namespace type
namespace config {
class IConfig;
}
namespace type {
class VornJob;
}
namespace proxy {
class VornSupervisorProxyClient;
}
namespace cache::pack {
class LogCacheable;
}
namespace ui::widget {
class BookmarkText;
class PropertiesWidget;
} // namespace ui::widget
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

// WindowState: forward declarations
namespace config {
class IConfig;
}
namespace ui::widget {
class CustomModelViewDock;
}

// Population: the window serves the built-in actions and the scripting object.
#include "plugin/integration/WindowActions.h"

namespace ui {

namespace widget {
class CustomModelViewDock;
}

namespace Ui {
class VornUIMainWindow;
}
// Object names of the main job and worker lists, which saved states and layouts rely on.
inline const QString MAIN_JOB_DOCK = QStringLiteral("MainCustomJobDock");
inline const QString MAIN_WORKER_DOCK = QStringLiteral("MainCustomWorkerDock");

namespace window {
class AdministrationPanes;
class ListDocks;
class StatusBanner;
} // namespace window

// The program's one main window. Its widgets, actions, menus and docks come from the Designer
// form (VornUIMainWindow.ui); later code reaches them through form() by their object names, which
// saved window states and layouts rely on. The window is a shell: the detail panes, the window
// state, the context menus and the status banner are collaborators of their own (ui/window/);
// what the Parts and the scripting object name stays here as one-line forwarders.
namespace widget {
class CustomModelViewDock;
}

class VornUIMainWindow : public QMainWindow,
                         public plugin::PluginHost,
                         public plugin::integration::WindowActions
{
    Q_OBJECT

public:
    using Tree = window::TreeMenus::Tree;
    using PluginMenuBuilder = window::TreeMenus::PluginMenuBuilder;
    static void buildPluginMenu(const QString& context, QMenu* menu);

    explicit VornUIMainWindow(QWidget* parent = nullptr);
    ~VornUIMainWindow() override;

    Ui::VornUIMainWindow* form() const { return m_form; }
    // The collaborators, for the panes that plug into them.
    window::DetailPanes* detailPanes() const { return m_details; }
    window::WindowState* windowState() const { return m_state; }
    window::TreeMenus* treeMenus() const { return m_menus; }
    window::StatusBanner* statusBanner() const { return m_banner; }
    window::AdministrationPanes* administrationPanes() const { return m_administration; }

    // Selection: what plugins, actions and scripts act on, in selection order.
    QList<std::shared_ptr<type::VornJob>> selectedJobs() const;
    QList<int> selectedJobIds() const override;
    QList<std::shared_ptr<type::VornWorker>> selectedWorkers() const;
    QStringList selectedWorkerNames() const override;
    QStringList selectedFrameIds() const override;
    QList<model::FrameItem*> selectedFrameItems() const;
    QStringList selectedInstanceIds(bool running) const override;
    QList<model::InstanceItem*> selectedInstanceItems() const;
    QStringList selectedJobStatusTexts() const override;
    QStringList selectedJobOwnerTexts() const override;
    QStringList selectedWorkerStateTexts() const override;
    QStringList selectedFrameStatusTexts() const override;
    QStringList selectedInstanceStatusTexts() const override;
    QMainWindow* pluginWindow() override;
    void refreshFrames() override;
    void refreshInstances() override;
    void copySelectedJobIds() const;
    void filterJobList(const QString& text);
    void filterWorkerList(const QString& text);
    // The job or worker list whose selection counts: the one chosen last, else the main list.
    widget::CustomModelViewDock* currentListDock(bool jobs) const;
    void setCurrentListDock(bool jobs, widget::CustomModelViewDock* dock);
    widget::CustomModelViewDock* mainListDock(bool jobs) const;

    // Builds the window from its form: docks in place of the placeholders, the detail trees on
    // their models, the log pane's logger, the title, themes, the Panels menu and the panes the
    // user's rights allow. Run once, after the preferences are loaded.
    void construct();

    const QString& themeName() const;
    const QString& titleString() const { return m_titleString; }
    bool isAdmin() const { return m_isAdmin; }

    // Window state (window::WindowState).
    void loadThemes();
    void applyThemeAndFont();
    void applyPanelTabPosition();
    static void centreOnScreen(QWidget* widget);

    // Status-bar banner (window::StatusBanner).
    void showErrorBanner(const QString& title, const QString& details);
    void setProxyConnected(bool connected);
    void clearBanner();
    const QString& bannerText() const;
    static const QString& proxyBannerTitle();
    static const QString& proxyBannerDetails();
    bool followProxyClient(QObject* client);
    void followCentralStoreWrites();
    static const QString& unsavedPreferenceBannerTitle();

    // Item and header menus (window::TreeMenus).
    void setMenuTree(Tree tree, QTreeView* view, QAbstractItemModel* model = nullptr);
    void setPluginMenuBuilder(PluginMenuBuilder builder);
    QMenu* treeMenu(Tree tree) const;
    QMenu* headerMenu(Tree tree) const;
    static QModelIndex itemIndexFromProxyIndex(const QAbstractItemModel* model,
                                               const QModelIndex& index);
    void rebuildTreeMenu(const QString& context, QMenu* menu);
    static void fillHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model);
    static void showHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model);

    // Viewers: external viewer entries, plugin enable switches, the mini jobs view's hot key.
    void setUpViewers();
    // One "Open in <name>" job entry per configured viewer; a malformed entry ends the list.
    void rebuildExternalViewers(config::IConfig* viewers);
    // The plugins of a context re-evaluate their switches; the Submit or Panels menu follows.
    void refreshPluginContext(const QString& context);
    // Starts the viewer once per folder of the shown frames.
    int openInViewer(const QString& executable, const QString& argumentTemplate);
    QWidget* miniJobsView() const { return m_miniJobsView; }

    // Panels: the panel plugins of every plugin root as docks on the right.
    void setUpPanels();
    // The enabled panels' toggles after the fixed entries of the Panels menu, their docks here.
    void rebuildPanelsMenu();
    // The dock folder of each plugin root.
    static QStringList panelFolders();
    // Details (window::DetailPanes).
    using LogStream = window::DetailPanes::LogStream;
    static constexpr LogStream StdoutStream = window::DetailPanes::StdoutStream;
    static constexpr LogStream StderrStream = window::DetailPanes::StderrStream;
    using JobPtr = window::DetailPanes::JobPtr;
    using JobTask = std::function<void(VornUIMainWindow* window, const JobPtr& job)>;
    const JobPtr& currentJob() const;
    widget::BookmarkText* logPane(LogStream stream) const;
    widget::PropertiesWidget* jobPackageText() const;
    widget::PropertiesWidget* jobInternalDetailsText() const;
    widget::PropertiesWidget* hostPropertiesWidget() const;
    void setJobPropertiesTask(JobTask task);
    static QMutex& historyLock();
    model::JobHistory jobHistory() const;
    static std::shared_ptr<cache::pack::LogCacheable>
    jobLogCache(const JobPtr& job, const model::JobHistory& history, int stream);
    void showJobLog(const JobPtr& job, const std::shared_ptr<model::InstanceItem>& instance,
                    LogStream stream);
    void showWorkLog(const JobPtr& job, const std::shared_ptr<model::FrameItem>& frame,
                     LogStream stream);
    void loadAndShowJob(const JobPtr& job, std::function<void()> then);
    static QString askedSupervisorText();
    void setLogTarget(const JobPtr& job, const std::shared_ptr<model::InstanceItem>& instance);
    const JobPtr& logJob() const;
    const std::shared_ptr<model::FrameItem>& logFrame() const;
    const JobPtr& staleLogJob(LogStream stream) const;
    void applyLogRegexes();
    void showInstanceHistory(const std::shared_ptr<model::InstanceItem>& instance);
    void showWorkerProperties(const std::shared_ptr<type::VornWorker>& worker);
    void updateFrameImages(const JobPtr& job);
    // Lists: rows of the job and worker list docks, and the docks' configuration.
    static const QStringList& jobQueryFields();
    static const QStringList& filterComparators();
    // The job query the job lists send: fields less the excluded ones, the column filters of
    // the preferences, the list limits.
    static VnQuery jobListQuery();
    static type::VornItemModelData fetchJobs();
    static type::VornItemModelData fetchWorkers();
    // Sends the first job and worker queries in the background, so that their answers are
    // on their way while the window is built; the lists' first fetches take them.
    static void prefetchLists();
    // The workers as list rows, asked of the supervisor now.
    static type::VornItemModelData queryWorkerRows();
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
    void setNamePrompt(NamePrompt prompt);
    widget::CustomModelViewDock* addCustomJobDock(const QString& name, bool show);
    widget::CustomModelViewDock* addCustomWorkerDock(const QString& name, bool show);
    void promptCustomJobDock();
    void promptCustomWorkerDock();
    void removeCustomDock(const QString& title);
    QMap<QString, QPointer<widget::CustomModelViewDock>> customDocks() const;
    // The list docks collaborator: the job and worker lists and their live feed.
    window::ListDocks* listDocks() const;
    // WindowState (window::WindowState): window settings, layouts, the Layout menu.
    QByteArray saveLayoutState() const;
    void restoreLayoutState(const QByteArray& state);
    QList<QPair<QString, QTreeView*>> fixedTrees() const;
    static QString treeStateKey(const QString& name, bool additionalDock);
    void restoreWindowSettings();
    void saveWindowSettings();
    using AdditionalDockCreator = window::WindowState::AdditionalDockCreator;
    void setAdditionalDockCreator(AdditionalDockCreator creator);
    void buildLayoutsMenu();
    void switchLayout(const QString& context, const QString& name);
    void applyViewPrivileges();
    QString saveLayoutUnderName(const QString& name);
    void removeLayouts(const QStringList& names);
    using Question = window::WindowState::Question;
    static Question layoutRemovalQuestion(const QStringList& names);
    static QString aboutText();
    static QRect defaultGeometry(const QRect& available);
    void applyPluginDirectoryPaths(config::IConfig* preference);
    // Blanks around every separator of a search text go.
    static QString joinSearchTerms(const QString& text, const QString& separator);
    void closeEvent(QCloseEvent* event) override;
    static void applySupervisorTimeout(config::IConfig* preference);
    void applyFontSize(config::IConfig* preference);
    // Population: what follows construction (plugin types, state, the deferred plugin menus)
    // and what the built-in actions and scripts ask of the window.
    void populateMainWindow();
    // Menu and submission plugins into the context menus and the Submit menu; runs once.
    void loadMenusAndPlugins();
    bool menusAndPluginsLoaded() const { return m_menusAndPluginsLoaded; }
    // The program's own plugin folder, then ADDITIONAL_PLUGIN_PATHS in order.
    static QStringList pluginRoots();
    // Every plugin name a switch map lacks is added as on; names present keep their value.
    static void completeEnableSwitches();
    static const QString& centralPreferencesBannerTitle();
    static QString centralPreferencesBannerDetails();
    QList<type::VornWork> selectedFrames() const override;
    QList<type::VornSubJob> selectedInstances() const override;
    QList<type::VornSubJob> selectedRunningInstances() const override;
    QStringList selectedInstanceHosts(bool running) const override;
    void copySelectedJobIds() override;
    void clearJobSelection() override;
    void selectWorkerOfSelectedInstance() override;
    void modifyJobs(const QStringList& ids) override;
    bool openSubmit(int jobId) override;
    // ContextMenus: the plugin menus of the job and worker lists and their selection handlers.
    using ListItems = window::TreeMenus::ListItems;
    static constexpr int kEvaluatedJobSelection = window::TreeMenus::kEvaluatedJobSelection;
    void showJobListMenu(widget::CustomModelViewDock* dock, const QPoint& point);
    void showWorkerListMenu(widget::CustomModelViewDock* dock, const QPoint& point);
    void jobSelected(widget::CustomModelViewDock* dock, const ListItems& items);
    void workerSelected(widget::CustomModelViewDock* dock, const ListItems& items);
    QMenu* listMenu(bool jobs);
    static void startJobInformationTask(VornUIMainWindow* window, const JobPtr& job);
    // The feed's ports; tests run their farms on free ones.
    static void setProxyPorts(quint16 feedPort, quint16 recoveryPort);
    // After a reconnect or an unfillable gap the job lists reload past the job cache, which
    // may hold an answer from before the outage.
    static void markJobListsStale();
    // MiniFeed: the feed the main lists follow, for the mini jobs view; null before set-up.
    proxy::VornSupervisorProxyClient* supervisorProxyClient() const;

    // Events: window events and small slots.
    // Every dock shows its title as "  <title>   ".
    static void padDockTitle(QDockWidget* dock);
    // The side of small square tool buttons: the main job list's preset chooser's height.
    int toolButtonSize() const;
    // Another job list (the mini jobs view's) set up like the main job list, with its levels.
    void shareJobListSetup(widget::CustomModelViewDock* dock) const;
    void openSettings(const QString& tabName);
    static QString documentationAddress(bool vornUI);
    void applyLogRefresh(config::IConfig* preference);
    void refreshLogsTask();

signals:
    void titleStringChanged(const QString& titleString);
    // Details: detail pane deliveries and selection notices.
    void vnjobsFinished(const QString& text);
    void vnhistFinished(const QString& text);
    void stdoutLogCacheFinished(const QStringList& text);
    void stderrLogCacheFinished(const QStringList& text);
    void frameSelectionChanged();
    void instanceSelectionChanged();
    // The details pane shows the farm's answer about the job, or (answered false) that the
    // farm did not answer.
    void jobInformationShown(int jobId, bool answered);
    // A frame's log reached its pane.
    void workLogShown(int stream);

    // Panels: the job whose details are shown changed (null for none).
    void jobSelectionChanged(const std::shared_ptr<type::VornJob>& job);
    // ContextMenus: a worker list's selection was taken.
    void workerSelectionChanged();
    // Events: after the preferences editor closed.
    void endSettings();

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
    // Details: job, frame and instance slots.
    void updateJobsTree(std::shared_ptr<type::VornJob> jobItem);
    void updateFramesTree();
    void updateInstancesTree();
    void fillJobDetails(std::shared_ptr<type::VornJob> job);
    void refreshJob(std::shared_ptr<type::VornJob> job);
    void getCurrentSelectedJobDetails(bool unused = false);
    void instanceSelected(const QModelIndex& current, const QModelIndex& previous);
    void instanceSelected(const QModelIndex& index);
    void instanceSelected(std::shared_ptr<model::InstanceItem> instance);
    bool runningInstanceSelected(const QModelIndex& current, const QModelIndex& previous);
    bool runningInstanceSelected(const QModelIndex& index);
    void frameSelected(const QModelIndex& index);
    void frameSelected(const QModelIndex& current, const QModelIndex& previous);
    void refreshJobsUI();
    void refreshWorkers(bool unused = false);
    void refreshStderr();
    void refreshStdout();

    // Viewers: hidden when visible, otherwise shown and activated.
    void toggleMiniJobsView();
    // WindowState: slots
    void saveCurrentLayout(bool checked = false);
    void removeLayoutsDialog();
    void showAboutBox();
    void openPluginDirectories();
    void jobsDockFloated(bool floating);
    void jobsSearchChange(const QString& text);
    void workersSearchChange(const QString& text);

private:
    void arrangeDefaultDocks();
    void filterList(bool jobs, const QString& text);
    void startTitleTask();
    void replaceDock(QDockWidget*& formDock, QDockWidget* replacement, const QString& objectName);
    // Lists: the main job and worker docks in place of the form's placeholders.
    void setUpListDocks();
    mutable window::ListDocks* m_listDocks = nullptr;

    Ui::VornUIMainWindow* m_form = nullptr;
    window::StatusBanner* m_banner = nullptr;
    window::TreeMenus* m_menus = nullptr;
    window::WindowState* m_state = nullptr;
    window::DetailPanes* m_details = nullptr;
    window::AdministrationPanes* m_administration = nullptr;
    QString m_userName;
    QString m_titleString;
    bool m_isAdmin = false;
    std::shared_ptr<logging::pack::TextFieldLogger> m_logFieldLogger;
    model::CustomFieldFilterProxyModel* m_frameProxyModel = nullptr;
    model::CustomFieldFilterProxyModel* m_instanceProxyModel = nullptr;
    QWidget* m_miniJobsView = nullptr;
    // Live: the main lists follow the supervisor proxy's feed.
    void setUpLiveLists();
    void stopLiveLists();
    mutable QPointer<widget::CustomModelViewDock> m_currentJobDock;
    mutable QPointer<widget::CustomModelViewDock> m_currentWorkerDock;

    // Viewers: hot-key messages reach the window system's native events.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    // The collaborators' wiring to the window's signals, docks and lists.
    void setUpWindowState();

    // Population: private
    // Serves the built-in actions and scripts; the Administration menu's ping entries.
    void setUpWindowActions();
    QTreeView* runningInstancesTree() const;
    bool m_menusAndPluginsLoaded = false;
    // ContextMenus: private
    // Menu, selection and double-click wiring of a job or worker list dock.
    void connectListDock(widget::CustomModelViewDock* dock, bool jobs);
    // MiniFeed: the mini jobs view copies the main job list and follows the same feed, once
    // both are set up.
    void setUpMiniJobsView();
    // Events: private
    void setUpEvents();
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool m_pipelineDockReady = false;
};

// Work of a pool thread reaches the window through the application object: the window may be
// destroyed at any moment until the call runs, and only the GUI thread may look.
template<class Call> void postToWindow(const QPointer<VornUIMainWindow>& window, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, call] {
            if (window)
                call(window.data());
        },
        Qt::QueuedConnection);
}

} // namespace ui
