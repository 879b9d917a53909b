// The plugin menus of the job and worker list docks, main and custom alike, and what a
// selection in those lists does to the rest of the window.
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

#include <QMenu>
#include <QTimer>
#include <QTreeView>

namespace ui {

namespace {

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

QMenu* VornUIMainWindow::listMenu(bool jobs)
{
    QMenu*& menu = m_listMenus[jobs ? 0 : 1];
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(jobs ? QStringLiteral("jobListMenu")
                                 : QStringLiteral("workerListMenu"));
    }
    return menu;
}

void VornUIMainWindow::showJobListMenu(widget::CustomModelViewDock* dock, const QPoint& point)
{
    if (!dock)
        return;
    const ListItems items = dock->selectedItems();
    const auto& plugins =
        plugin::PluginManager::getPlugins(plugin::MENU_PLUGIN_TYPE, plugin::JOB_CONTEXT);
    if (items.size() <= kEvaluatedJobSelection) {
        QStringList statuses;
        QStringList owners;
        for (const auto& item : items) {
            if (const auto job = recordOf<type::VornJob>(item)) {
                appendDistinct(statuses, job->status);
                appendDistinct(owners, job->user);
            }
        }
        if (statuses.isEmpty())
            return; // no job selected
        for (const auto& menuPlugin : plugins)
            menuPlugin->updateEnabledFor(statuses, owners);
    } else {
        for (const auto& menuPlugin : plugins)
            menuPlugin->setEnabled(true);
    }
    // The entries act on the selection of the list the menu was opened on.
    setCurrentListDock(true, dock);
    QMenu* menu = listMenu(true);
    menu->clear();
    plugin::PluginManager::buildPluginMenu(plugin::JOB_CONTEXT, menu);
    if (!menu->actions().isEmpty())
        menu->popup(dock->treeView()->mapToGlobal(point));
}

void VornUIMainWindow::showWorkerListMenu(widget::CustomModelViewDock* dock, const QPoint& point)
{
    if (!dock)
        return;
    QStringList states;
    for (const auto& item : dock->selectedItems()) {
        if (const auto worker = recordOf<type::VornWorker>(item))
            appendDistinct(states, worker->state);
    }
    if (states.isEmpty())
        return;
    for (const auto& menuPlugin :
         plugin::PluginManager::getPlugins(plugin::MENU_PLUGIN_TYPE, plugin::HOST_CONTEXT))
        menuPlugin->updateEnabledFor(states, QStringList());
    setCurrentListDock(false, dock);
    QMenu* menu = listMenu(false);
    menu->clear();
    plugin::PluginManager::buildPluginMenu(plugin::HOST_CONTEXT, menu);
    if (!menu->actions().isEmpty())
        menu->popup(dock->treeView()->mapToGlobal(point));
}

void VornUIMainWindow::jobSelected(widget::CustomModelViewDock* dock, const ListItems& items)
{
    if (!dock || items.isEmpty())
        return;
    const auto job = recordOf<type::VornJob>(items.first());
    if (!job)
        return;
    setCurrentListDock(true, dock);
    for (LogStream stream : {StdoutStream, StderrStream}) {
        if (widget::BookmarkText* pane = logPane(stream))
            pane->scrollToTop();
    }
    // The job already shown keeps its panes; a reselection only changes the current list.
    if (m_currentJob && m_currentJob->numericId == job->numericId)
        return;
    loadAndShowJob(job, [this, job] {
        model::DataModelManager::setCurrentJob(job);
        QTimer::singleShot(1, this, [this, job] { emit jobSelectionChanged(job); });
    });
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
            if (const JobPtr job = m_currentJob)
                refreshJob(job);
        });
    }
    // The user's first stored preset of the kind sets the first grouping.
    const auto presets = dock->presets();
    if (!presets.isEmpty())
        dock->setLevels(presets.first().state);
}

} // namespace ui
