// The window's side of its job and worker lists: the list docks collaborator does the work.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "listdata/ListQuery.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "supervisor/record/ListTable.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/ListDocks.h"

#include "VnQuery.h"

namespace ui {

// Passes the window's list work on to one window::ListDocks object and to the functions of
// listdata and type::list. listDocks() builds that object on first use and keeps it in
// m_listDocks, so whichever call comes first creates it. setUpListDocks puts the main job and
// worker docks in place and registers the job text task; setUpLiveLists starts the feed and then
// follows its client. The wiring of a dock comes back to the window through connectListDock.
window::ListDocks* VornUIMainWindow::listDocks() const
{
    // Later calls return the same object, so the wiring callback is installed once.
    if (!m_listDocks) {
        // The accessor is const so that customDocks() and supervisorProxyClient() can use it,
        // while ListDocks and the callback work with a non-const window.
        auto* self = const_cast<VornUIMainWindow*>(this);
        // Reads the Panels menu from the form, so the form must be set up before the first call.
        m_listDocks = new window::ListDocks(self, m_form->menuPanels);
        // Set before the object is handed out, so that no caller can set up a dock through it
        // while the wiring is still absent.
        m_listDocks->setDockWiring([self](widget::CustomModelViewDock* dock, bool jobs) {
            self->connectListDock(dock, jobs);
        });
    }
    return m_listDocks;
}

void VornUIMainWindow::setUpListDocks()
{
    // The docks keep their own object names, which saved window states refer to; their
    // names are their titles.
    auto* jobs = new widget::CustomModelViewDock(this);
    replaceDock(m_form->customJobDock, jobs, QStringLiteral("MainCustomJobDock"));
    setupJobListDock(jobs, type::list::kJobDockName);
    auto* workers = new widget::CustomModelViewDock(this);
    replaceDock(m_form->customWorkerDock, workers, QStringLiteral("MainCustomWorkerDock"));
    setupWorkerListDock(workers, type::list::kWorkerDockName);

    // The task receives the window and the job as arguments, so it is registered as a plain
    // function with no object bound to it.
    setJobPropertiesTask(&VornUIMainWindow::startJobInformationTask);
    connect(m_form->addCustomJobView, &QAction::triggered, this,
            &VornUIMainWindow::promptCustomJobDock);
    connect(m_form->addCustomWorkerView, &QAction::triggered, this,
            &VornUIMainWindow::promptCustomWorkerDock);
}

void VornUIMainWindow::setUpLiveLists()
{
    listDocks()->startFeed();
    // The client is asked for after startFeed, so that the window follows the one in use once the
    // feed has started.
    followProxyClient(listDocks()->proxyClient());
}
void VornUIMainWindow::stopLiveLists()
{
    // This goes through listDocks() too, so a stop before any other list call builds the object
    // first.
    listDocks()->stopFeed();
}
proxy::VornSupervisorProxyClient* VornUIMainWindow::supervisorProxyClient() const
{
    return listDocks()->proxyClient();
}
void VornUIMainWindow::setProxyPorts(quint16 feedPort, quint16 recoveryPort)
{
    // Called on the class: setting the ports neither needs nor creates a ListDocks object.
    window::ListDocks::setProxyPorts(feedPort, recoveryPort);
}
// Like the query, row and fetch functions that follow, this goes straight to a namespace function
// and leaves m_listDocks alone.
void VornUIMainWindow::markJobListsStale()
{
    listdata::markJobListsStale();
}

const QStringList& VornUIMainWindow::jobQueryFields()
{
    return listdata::jobQueryFields();
}
const QStringList& VornUIMainWindow::filterComparators()
{
    return listdata::filterComparators();
}
VnQuery VornUIMainWindow::jobListQuery()
{
    return listdata::jobListQuery();
}
QString VornUIMainWindow::progressText(const type::VornJob& job)
{
    return type::list::progressText(job);
}
type::VornItemData VornUIMainWindow::jobRow(const std::shared_ptr<type::VornJob>& job)
{
    return type::list::jobRow(job);
}
type::VornItemData VornUIMainWindow::workerRow(const std::shared_ptr<type::VornWorker>& worker)
{
    return type::list::workerRow(worker);
}
type::VornItemModelData VornUIMainWindow::fetchJobs()
{
    return listdata::fetchJobs();
}
type::VornItemModelData VornUIMainWindow::fetchWorkers()
{
    return listdata::fetchWorkers();
}
void VornUIMainWindow::prefetchLists()
{
    listdata::prefetchLists();
}
type::VornItemModelData VornUIMainWindow::queryWorkerRows()
{
    return listdata::queryWorkerRows();
}
QVariant VornUIMainWindow::jobStatusColor(const std::shared_ptr<type::VornItem>& item)
{
    // The colour and cell functions are called on the class as well, so they work without a
    // ListDocks object.
    return window::ListDocks::jobStatusColor(item);
}
QVariant VornUIMainWindow::workerStateColor(const std::shared_ptr<type::VornItem>& item)
{
    return window::ListDocks::workerStateColor(item);
}
void VornUIMainWindow::updateEtaCell(
    const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model, const QModelIndex& index)
{
    window::ListDocks::updateEtaCell(model, index);
}
void VornUIMainWindow::updateAverageCell(
    const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model, const QModelIndex& index)
{
    window::ListDocks::updateAverageCell(model, index);
}

void VornUIMainWindow::setupJobListDock(widget::CustomModelViewDock* dock, const QString& name)
{
    listDocks()->setupJobListDock(dock, name);
}
void VornUIMainWindow::setupWorkerListDock(widget::CustomModelViewDock* dock, const QString& name)
{
    listDocks()->setupWorkerListDock(dock, name);
}
widget::CustomModelViewDock* VornUIMainWindow::addCustomJobDock(const QString& name, bool show)
{
    // The last argument picks the kind of dock, true for jobs and false for workers;
    // promptCustomDock below takes the same flag.
    return listDocks()->addCustomDock(name, show, true);
}
widget::CustomModelViewDock* VornUIMainWindow::addCustomWorkerDock(const QString& name, bool show)
{
    return listDocks()->addCustomDock(name, show, false);
}
void VornUIMainWindow::promptCustomJobDock()
{
    listDocks()->promptCustomDock(true);
}
void VornUIMainWindow::promptCustomWorkerDock()
{
    listDocks()->promptCustomDock(false);
}
void VornUIMainWindow::removeCustomDock(const QString& title)
{
    listDocks()->removeCustomDock(title);
}
void VornUIMainWindow::setNamePrompt(NamePrompt prompt)
{
    // The prompt was taken by value, and moving it on saves a second copy.
    listDocks()->setNamePrompt(std::move(prompt));
}
QMap<QString, QPointer<widget::CustomModelViewDock>> VornUIMainWindow::customDocks() const
{
    // The values are QPointers, so an entry whose dock has been destroyed reads as null and must
    // be checked before use.
    return listDocks()->customDocks();
}

} // namespace ui
