// The operations the Parts and the scripting object name on the window, handed to the
// collaborator that does them.
#include "ui/VornUIMainWindow.h"

#include "model/DataModelManager.h"
#include "model/VornItem.h"
#include "supervisor/record/VornJob.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/StatusBanner.h"

namespace ui {

// Status banner.

void VornUIMainWindow::showErrorBanner(const QString& title, const QString& details)
{
    // m_banner, and likewise m_menus, m_state and m_details below, is used without a null check,
    // so each must exist before the first call that reaches it.
    m_banner->show(title, details);
}

void VornUIMainWindow::setProxyConnected(bool connected)
{
    // The slots proxyConnected and proxyDisconnected arrive here with true and false.
    m_banner->setProxyConnected(connected);
}

void VornUIMainWindow::clearBanner()
{
    m_banner->clear();
}

const QString& VornUIMainWindow::bannerText() const
{
    // Callers get a reference, not a copy. One who needs the text after the banner may have
    // changed must keep a QString of their own.
    return m_banner->text();
}

const QString& VornUIMainWindow::proxyBannerTitle()
{
    return window::StatusBanner::proxyTitle();
}

const QString& VornUIMainWindow::proxyBannerDetails()
{
    return window::StatusBanner::proxyDetails();
}

bool VornUIMainWindow::followProxyClient(QObject* client)
{
    // The result has to be passed on, or the caller would not learn that the client could not be
    // followed.
    return m_banner->followProxyClient(client);
}

void VornUIMainWindow::followCentralStoreWrites()
{
    m_banner->followCentralStoreWrites();
}

const QString& VornUIMainWindow::unsavedPreferenceBannerTitle()
{
    return window::StatusBanner::unsavedPreferenceTitle();
}

const QString& VornUIMainWindow::centralPreferencesBannerTitle()
{
    return window::StatusBanner::centralPreferencesTitle();
}

// Returned by value, unlike the banner titles and the proxy details, so the caller owns the
// string.
QString VornUIMainWindow::centralPreferencesBannerDetails()
{
    return window::StatusBanner::centralPreferencesDetails();
}

// Tree menus.

void VornUIMainWindow::buildPluginMenu(const QString& context, QMenu* menu)
{
    // Asked of the class and not of m_menus, so it depends only on the context and the menu passed
    // in. rebuildTreeMenu, in contrast, goes through this window's m_menus.
    window::TreeMenus::buildPluginMenu(context, menu);
}

// The Tree value is the key: treeMenu, headerMenu and the display slots below name a tree by it
// and do not pass the view again.
void VornUIMainWindow::setMenuTree(Tree tree, QTreeView* view, QAbstractItemModel* model)
{
    m_menus->setMenuTree(tree, view, model);
}

void VornUIMainWindow::setPluginMenuBuilder(PluginMenuBuilder builder)
{
    // The builder came in by value, so it is moved on to spare a second copy. It must not be used
    // here after this line.
    m_menus->setPluginMenuBuilder(std::move(builder));
}

QMenu* VornUIMainWindow::treeMenu(Tree tree) const
{
    return m_menus->treeMenu(tree);
}

QMenu* VornUIMainWindow::headerMenu(Tree tree) const
{
    return m_menus->headerMenu(tree);
}

QModelIndex VornUIMainWindow::itemIndexFromProxyIndex(const QAbstractItemModel* model,
                                                      const QModelIndex& index)
{
    // Works from the given model and index alone, with no state of this window.
    return window::TreeMenus::itemIndexFromProxyIndex(model, index);
}

void VornUIMainWindow::rebuildTreeMenu(const QString& context, QMenu* menu)
{
    m_menus->rebuildTreeMenu(context, menu);
}

void VornUIMainWindow::fillHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model)
{
    window::TreeMenus::fillHeaderMenu(menu, view, model);
}

void VornUIMainWindow::showHeaderMenu(QMenu* menu, QTreeView* view, QAbstractItemModel* model)
{
    window::TreeMenus::showHeaderMenu(menu, view, model);
}

// A context menu signal brings only a position, so each of these slots fixes the tree itself. A
// click at (12, 40) in the frames becomes displayTreeMenu(Tree::Frames, (12, 40)). The job and
// worker lists take another way, through showListMenu, because they can be shown in several docks.
void VornUIMainWindow::displayFrameTreeMenu(const QPoint& position)
{
    m_menus->displayTreeMenu(Tree::Frames, position);
}

void VornUIMainWindow::displayInstanceTreeMenu(const QPoint& position)
{
    m_menus->displayTreeMenu(Tree::Instances, position);
}

void VornUIMainWindow::displayRunningInstanceTreeMenu(const QPoint& position)
{
    m_menus->displayTreeMenu(Tree::RunningInstances, position);
}

// The header slots take no position and differ only in the Tree they name. Unlike the position
// slots above, they cover jobs and workers too.
void VornUIMainWindow::displayJobsTreeHeaderMenu()
{
    m_menus->displayHeaderMenu(Tree::Jobs);
}

void VornUIMainWindow::displayWorkersTreeHeaderMenu()
{
    m_menus->displayHeaderMenu(Tree::Workers);
}

void VornUIMainWindow::displayFramesTreeHeaderMenu()
{
    m_menus->displayHeaderMenu(Tree::Frames);
}

void VornUIMainWindow::displayInstancesTreeHeaderMenu()
{
    m_menus->displayHeaderMenu(Tree::Instances);
}

void VornUIMainWindow::displayRunningInstancesTreeHeaderMenu()
{
    m_menus->displayHeaderMenu(Tree::RunningInstances);
}

// The flag picks the list: true for jobs, false for workers, as in mainListDock and
// currentListDock.
QMenu* VornUIMainWindow::listMenu(bool jobs)
{
    return m_menus->listMenu(jobs);
}

// Called from the handler that connectListDock installs. The dock is passed along because main and
// custom docks share this path, and the menu has to act on the one that was clicked.
void VornUIMainWindow::showJobListMenu(widget::CustomModelViewDock* dock, const QPoint& point)
{
    m_menus->showListMenu(true, dock, point);
}

// The counterpart of showJobListMenu; false selects the worker list.
void VornUIMainWindow::showWorkerListMenu(widget::CustomModelViewDock* dock, const QPoint& point)
{
    m_menus->showListMenu(false, dock, point);
}

// Window state.

const QString& VornUIMainWindow::themeName() const
{
    return m_state->themeName();
}

void VornUIMainWindow::loadThemes()
{
    m_state->loadThemes();
}

void VornUIMainWindow::applyThemeAndFont()
{
    m_state->applyThemeAndFont();
}

void VornUIMainWindow::applyPanelTabPosition()
{
    m_state->applyPanelTabPosition();
}

void VornUIMainWindow::centreOnScreen(QWidget* widget)
{
    window::WindowState::centreOnScreen(widget);
}

QRect VornUIMainWindow::defaultGeometry(const QRect& available)
{
    return window::WindowState::defaultGeometry(available);
}

QByteArray VornUIMainWindow::saveLayoutState() const
{
    return m_state->saveLayoutState();
}

// Takes bytes of the kind saveLayoutState returns; nothing is checked here before they reach
// m_state.
void VornUIMainWindow::restoreLayoutState(const QByteArray& state)
{
    m_state->restoreLayoutState(state);
}

QList<QPair<QString, QTreeView*>> VornUIMainWindow::fixedTrees() const
{
    return m_state->fixedTrees();
}

QString VornUIMainWindow::treeStateKey(const QString& name, bool additionalDock)
{
    return window::WindowState::treeStateKey(name, additionalDock);
}

void VornUIMainWindow::restoreWindowSettings()
{
    m_state->restoreWindowSettings();
}

void VornUIMainWindow::saveWindowSettings()
{
    m_state->saveWindowSettings();
}

void VornUIMainWindow::setAdditionalDockCreator(AdditionalDockCreator creator)
{
    // Moved for the same reason as the plugin menu builder: the parameter is already this
    // function's own copy.
    m_state->setAdditionalDockCreator(std::move(creator));
}

void VornUIMainWindow::buildLayoutsMenu()
{
    m_state->buildLayoutsMenu();
}

void VornUIMainWindow::switchLayout(const QString& context, const QString& name)
{
    m_state->switchLayout(context, name);
}

void VornUIMainWindow::applyViewPrivileges()
{
    m_state->applyViewPrivileges();
}

QString VornUIMainWindow::saveLayoutUnderName(const QString& name)
{
    return m_state->saveLayoutUnderName(name);
}

void VornUIMainWindow::removeLayouts(const QStringList& names)
{
    m_state->removeLayouts(names);
}

// Got from the names alone, without m_state, so the question can be had without opening
// removeLayoutsDialog.
VornUIMainWindow::Question VornUIMainWindow::layoutRemovalQuestion(const QStringList& names)
{
    return window::WindowState::layoutRemovalQuestion(names);
}

QString VornUIMainWindow::aboutText()
{
    return window::WindowState::aboutText();
}

void VornUIMainWindow::applyPluginDirectoryPaths(config::IConfig* preference)
{
    m_state->applyPluginDirectoryPaths(preference);
}

// Goes to the class while its neighbours go to m_state: applying the timeout needs no particular
// window.
void VornUIMainWindow::applySupervisorTimeout(config::IConfig* preference)
{
    window::WindowState::applySupervisorTimeout(preference);
}

void VornUIMainWindow::applyFontSize(config::IConfig* preference)
{
    m_state->applyFontSize(preference);
}

void VornUIMainWindow::openSettings(const QString& tabName)
{
    m_state->openSettings(tabName);
}

QString VornUIMainWindow::documentationAddress(bool vornUI)
{
    return window::WindowState::documentationAddress(vornUI);
}

// The unnamed flag lets this be connected to signals such as QAction::triggered(bool); its value
// is dropped.
void VornUIMainWindow::saveCurrentLayout(bool)
{
    m_state->saveCurrentLayout();
}

void VornUIMainWindow::removeLayoutsDialog()
{
    m_state->removeLayoutsDialog();
}

void VornUIMainWindow::showAboutBox()
{
    m_state->showAboutBox();
}

void VornUIMainWindow::openPluginDirectories()
{
    m_state->openPluginDirectories();
}

// Detail panes.

const VornUIMainWindow::JobPtr& VornUIMainWindow::currentJob() const
{
    // May be null, since emptying the selection of the current job list calls selectJob(nullptr).
    // Test the pointer before use, as the double click handler in connectListDock does.
    return m_details->currentJob();
}

widget::BookmarkText* VornUIMainWindow::logPane(LogStream stream) const
{
    return m_details->logPane(stream);
}

widget::PropertiesWidget* VornUIMainWindow::jobPackageText() const
{
    return m_details->jobPackageText();
}

widget::PropertiesWidget* VornUIMainWindow::jobInternalDetailsText() const
{
    return m_details->jobInternalDetailsText();
}

widget::PropertiesWidget* VornUIMainWindow::hostPropertiesWidget() const
{
    return m_details->hostPropertiesWidget();
}

void VornUIMainWindow::setJobPropertiesTask(JobTask task)
{
    // An empty task must go on as nullptr. Wrapped in the lambda below it would look like a task
    // that is set, and would fail once called.
    if (!task) {
        m_details->setJobPropertiesTask(nullptr);
        return;
    }
    // The panes call a task with the job alone, while a JobTask also wants the window, so the
    // lambda adds it. It copies the task but holds only a plain pointer to the window, so it must
    // not be called after the window is gone.
    m_details->setJobPropertiesTask([this, task](const JobPtr& job) { task(this, job); });
}

// Has the parameters with which setJobPropertiesTask calls a JobTask, window first and then job,
// so it can be passed there as it is. A null window makes it do nothing.
void VornUIMainWindow::startJobInformationTask(VornUIMainWindow* window, const JobPtr& job)
{
    if (window)
        window->m_details->startJobInformationTask(job);
}

// Takes a reference, so the caller must check a JobPtr for null before dereferencing it for this
// call. The same holds for averageWorkTime.
QString VornUIMainWindow::jobInformationText(type::VornJob& job)
{
    return window::DetailPanes::jobInformationText(job);
}

double VornUIMainWindow::averageWorkTime(const type::VornJob& job)
{
    return window::DetailPanes::averageWorkTime(job);
}

// The mutex comes from the class, not from m_details, so callers going through different windows
// lock the same one.
QMutex& VornUIMainWindow::historyLock()
{
    return window::DetailPanes::historyLock();
}

model::JobHistory VornUIMainWindow::jobHistory() const
{
    return m_details->jobHistory();
}

// The history is a parameter and not read from the window, so the lookup depends on no selection
// that may have changed meanwhile. The stream is a plain int here, where the show functions take a
// LogStream.
std::shared_ptr<cache::pack::LogCacheable>
VornUIMainWindow::jobLogCache(const JobPtr& job, const model::JobHistory& history, int stream)
{
    return window::DetailPanes::jobLogCache(job, history, stream);
}

void VornUIMainWindow::showJobLog(const JobPtr& job,
                                  const std::shared_ptr<model::InstanceItem>& instance,
                                  LogStream stream)
{
    m_details->showJobLog(job, instance, stream);
}

void VornUIMainWindow::showWorkLog(const JobPtr& job,
                                   const std::shared_ptr<model::FrameItem>& frame, LogStream stream)
{
    m_details->showWorkLog(job, frame, stream);
}

void VornUIMainWindow::loadAndShowJob(const JobPtr& job, std::function<void()> then)
{
    // The callback is moved, so its captures are not copied again; it must not be called here
    // afterwards.
    m_details->loadAndShowJob(job, std::move(then));
}

QString VornUIMainWindow::askedSupervisorText()
{
    return window::DetailPanes::askedSupervisorText();
}

void VornUIMainWindow::setLogTarget(const JobPtr& job,
                                    const std::shared_ptr<model::InstanceItem>& instance)
{
    m_details->setLogTarget(job, instance);
}

const VornUIMainWindow::JobPtr& VornUIMainWindow::logJob() const
{
    return m_details->logJob();
}

const std::shared_ptr<model::FrameItem>& VornUIMainWindow::logFrame() const
{
    return m_details->logFrame();
}

const VornUIMainWindow::JobPtr& VornUIMainWindow::staleLogJob(LogStream stream) const
{
    return m_details->staleLogJob(stream);
}

void VornUIMainWindow::applyLogRegexes()
{
    m_details->applyLogRegexes();
}

void VornUIMainWindow::showInstanceHistory(const std::shared_ptr<model::InstanceItem>& instance)
{
    m_details->showInstanceHistory(instance);
}

void VornUIMainWindow::showWorkerProperties(const std::shared_ptr<type::VornWorker>& worker)
{
    m_details->showWorkerProperties(worker);
}

void VornUIMainWindow::updateFrameImages(const JobPtr& job)
{
    m_details->updateFrameImages(job);
}

void VornUIMainWindow::applyLogRefresh(config::IConfig* preference)
{
    m_details->applyLogRefresh(preference);
}

void VornUIMainWindow::refreshLogsTask()
{
    m_details->refreshLogsTask();
}

// Hands the job on even when it is null; fillJobDetails is the variant that filters null out.
void VornUIMainWindow::updateJobsTree(std::shared_ptr<type::VornJob> jobItem)
{
    m_details->updateJobsTree(jobItem);
}

void VornUIMainWindow::updateFramesTree()
{
    m_details->updateFramesTree();
}

void VornUIMainWindow::updateInstancesTree()
{
    m_details->updateInstancesTree();
}

void VornUIMainWindow::fillJobDetails(std::shared_ptr<type::VornJob> job)
{
    // A null job is dropped, so this call leaves the panes as they are.
    if (job)
        m_details->updateJobsTree(job);
}

void VornUIMainWindow::refreshJob(std::shared_ptr<type::VornJob> job)
{
    m_details->refreshJob(job);
}

// The two-index form fits the currentChanged signal of a selection model, which sends the new and
// the previous index. Only the new one counts: a move from row 3 to row 5 passes on row 5.
void VornUIMainWindow::instanceSelected(const QModelIndex& current, const QModelIndex&)
{
    m_details->instanceSelected(current);
}

void VornUIMainWindow::instanceSelected(const QModelIndex& index)
{
    m_details->instanceSelected(index);
}

void VornUIMainWindow::instanceSelected(std::shared_ptr<model::InstanceItem> instance)
{
    m_details->instanceSelected(instance);
}

// Unlike the frame and instance handlers, this one returns a result, which reaches direct callers
// but is lost when it runs from an ordinary signal.
bool VornUIMainWindow::runningInstanceSelected(const QModelIndex& current, const QModelIndex&)
{
    return m_details->runningInstanceSelected(current);
}

bool VornUIMainWindow::runningInstanceSelected(const QModelIndex& index)
{
    return m_details->runningInstanceSelected(index);
}

void VornUIMainWindow::frameSelected(const QModelIndex& index)
{
    m_details->frameSelected(index);
}

// Drops the previous index, as the two-index instanceSelected does.
void VornUIMainWindow::frameSelected(const QModelIndex& current, const QModelIndex&)
{
    m_details->frameSelected(current);
}

void VornUIMainWindow::refreshJobsUI()
{
    m_details->refreshJobsUI();
}

// The slot has no argument to name a stream, so the stream is fixed here; refreshStdout differs
// only in that constant.
void VornUIMainWindow::refreshStderr()
{
    m_details->refreshLog(StderrStream);
}

void VornUIMainWindow::refreshStdout()
{
    m_details->refreshLog(StdoutStream);
}

void VornUIMainWindow::refreshWorkers(bool)
{
    // Must stay a named local. A temporary would be destroyed at the end of its own statement,
    // before the update runs.
    ui::util::WaitCursorGuard wait;
    // Runs on the data model manager and not on m_details, and what it updates is the running
    // instances.
    model::DataModelManager::updateRunningInstances();
}

// Reads the selection of the main job list only. The result can therefore differ from currentJob,
// which may come from a custom dock. With three jobs selected, just the first is shown.
void VornUIMainWindow::getCurrentSelectedJobDetails(bool)
{
    const widget::CustomModelViewDock* jobs = mainListDock(true);
    if (!jobs)
        return;
    const auto selected = jobs->selectedItems();
    // The empty test has to come first, because first() must not be called on an empty list. A
    // null first entry is then ruled out before element() is called on it.
    if (selected.isEmpty() || !selected.first())
        return;
    // The cast gives null when the item holds no element or one that is not a job; the panes are
    // then left alone.
    if (auto job = std::dynamic_pointer_cast<type::VornJob>(selected.first()->element()))
        m_details->updateJobsTree(job);
}

} // namespace ui
