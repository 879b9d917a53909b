// What a selection in the job and worker list docks, main and custom alike, does to the rest of
// the window, and the wiring of their menus (window::TreeMenus).
#include "ui/VornUIMainWindow.h"

#include "model/DataModelManager.h"
#include "model/VornItem.h"
#include "plugin/IPlugin.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginNames.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/JobPropertyPanes.h"
#include "ui/widget/BookmarkText.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/AdministrationPanes.h"

#include <QMenu>
#include <QTimer>
#include <QTreeView>

namespace ui {

namespace {

template<class Record> std::shared_ptr<Record> recordOf(const std::shared_ptr<type::VornItem>& item)
{
    return item ? std::dynamic_pointer_cast<Record>(item->element()) : nullptr;
}

} // namespace

void VornUIMainWindow::jobSelected(widget::CustomModelViewDock* dock, const ListItems& items)
{
    if (!dock)
        return;
    // An emptied selection of the list the panes follow leaves them with no job.
    if (items.isEmpty()) {
        if (dock == currentListDock(true))
            m_details->selectJob(nullptr);
        return;
    }
    const auto job = recordOf<type::VornJob>(items.first());
    if (!job)
        return;
    setCurrentListDock(true, dock);
    m_details->selectJob(job);
}

void VornUIMainWindow::workerSelected(widget::CustomModelViewDock* dock, const ListItems& items)
{
    if (!dock || items.isEmpty())
        return;
    const auto worker = recordOf<type::VornWorker>(items.first());
    if (!worker)
        return;
    setCurrentListDock(false, dock);
    showWorkerProperties(worker);
    m_administration->showWorker(worker);
    QTimer::singleShot(1, this, [this] { emit workerSelectionChanged(); });
}

void VornUIMainWindow::connectListDock(widget::CustomModelViewDock* dock, bool jobs)
{
    QPointer<widget::CustomModelViewDock> target(dock);
    dock->setSelectionCallback([this, target, jobs](const ListItems& items) {
        if (jobs)
            jobSelected(target, items);
        else
            workerSelected(target, items);
    });
    connect(dock, &QWidget::customContextMenuRequested, this, [this, dock, jobs](const QPoint& at) {
        if (jobs)
            showJobListMenu(dock, at);
        else
            showWorkerListMenu(dock, at);
    });
    if (jobs) {
        // A double click shows the current job afresh, its full record fetched again.
        connect(dock, &widget::CustomModelViewDock::doubleClicked, this, [this] {
            if (const JobPtr job = currentJob())
                refreshJob(job);
        });
        // After a reload (a reconnect, the reset button) the selected job's panes are asked
        // afresh, with the list's new record.
        connect(dock, &widget::CustomModelViewDock::selectionReloaded, this,
                [this, target](const std::shared_ptr<type::VornItem>& item) {
                    if (target && target == currentListDock(true))
                        if (const auto job = recordOf<type::VornJob>(item))
                            m_details->reloadJob(job);
                });
    }
    // The user's first stored preset of the kind sets the first grouping.
    const auto presets = dock->presets();
    if (!presets.isEmpty())
        dock->setLevels(presets.first().state);
}

} // namespace ui
