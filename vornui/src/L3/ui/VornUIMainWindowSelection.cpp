// What the user has selected, in the forms plugins, built-in actions and scripts need.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "model/CustomFieldFilterProxyModel.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/widget/CustomModelViewDock.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QTreeView>

namespace ui {

namespace {


// Source rows of a tree's selection (column 0), in the order the selection model reports.
QList<QModelIndex> selectedSourceRows(const QTreeView* tree)
{
    QList<QModelIndex> rows;
    if (!tree || !tree->selectionModel())
        return rows;
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(tree->model());
    for (const QModelIndex& index : tree->selectionModel()->selectedRows(0))
        rows.append(proxy ? proxy->mapToSource(index) : index);
    return rows;
}

} // namespace

widget::CustomModelViewDock* VornUIMainWindow::mainListDock(bool jobs) const
{
    if (auto* dock = findChild<widget::CustomModelViewDock*>(jobs ? MAIN_JOB_DOCK : MAIN_WORKER_DOCK))
        return dock;
    return qobject_cast<widget::CustomModelViewDock*>(jobs ? m_form->customJobDock
                                                           : m_form->customWorkerDock);
}

widget::CustomModelViewDock* VornUIMainWindow::currentListDock(bool jobs) const
{
    QPointer<widget::CustomModelViewDock>& current = jobs ? m_currentJobDock : m_currentWorkerDock;
    if (!current)
        current = mainListDock(jobs);
    return current;
}

void VornUIMainWindow::setCurrentListDock(bool jobs, widget::CustomModelViewDock* dock)
{
    (jobs ? m_currentJobDock : m_currentWorkerDock) = dock;
}

QList<std::shared_ptr<type::VornJob>> VornUIMainWindow::selectedJobs() const
{
    QList<std::shared_ptr<type::VornJob>> jobs;
    if (const widget::CustomModelViewDock* dock = currentListDock(true)) {
        for (const auto& item : dock->selectedItems()) {
            auto element = item ? item->element() : nullptr;
            if (element && element->asJob())
                jobs.append(std::static_pointer_cast<type::VornJob>(element));
        }
    }
    return jobs;
}

QList<int> VornUIMainWindow::selectedJobIds() const
{
    QList<int> ids;
    for (const auto& job : selectedJobs())
        ids.append(job->numericId);
    return ids;
}

QList<std::shared_ptr<type::VornWorker>> VornUIMainWindow::selectedWorkers() const
{
    QList<std::shared_ptr<type::VornWorker>> workers;
    if (const widget::CustomModelViewDock* dock = currentListDock(false)) {
        for (const auto& item : dock->selectedItems()) {
            auto element = item ? item->element() : nullptr;
            if (element && element->asWorker())
                workers.append(std::static_pointer_cast<type::VornWorker>(element));
        }
    }
    return workers;
}

QStringList VornUIMainWindow::selectedWorkerNames() const
{
    QStringList names;
    for (const auto& worker : selectedWorkers())
        names.append(worker->name);
    return names;
}

QList<model::FrameItem*> VornUIMainWindow::selectedFrameItems() const
{
    QList<model::FrameItem*> items;
    const auto frames = model::DataModelManager::frameModel();
    for (const QModelIndex& row : selectedSourceRows(m_form->framesTree)) {
        if (const auto item = frames->item(row))
            items.append(item.get());
    }
    return items;
}

QStringList VornUIMainWindow::selectedFrameIds() const
{
    QStringList ids;
    for (const model::FrameItem* item : selectedFrameItems())
        ids.append(QStringLiteral("%1:%2").arg(item->data(1).toInt()).arg(item->data(2).toInt()));
    return ids;
}

QList<model::InstanceItem*> VornUIMainWindow::selectedInstanceItems() const
{
    QList<model::InstanceItem*> items;
    const auto instances = model::DataModelManager::instanceModel();
    for (const QModelIndex& row : selectedSourceRows(m_form->instancesTree)) {
        if (const auto item = instances->item(row))
            items.append(item.get());
    }
    return items;
}

QStringList VornUIMainWindow::selectedInstanceIds(bool running) const
{
    QStringList ids;
    if (running) {
        const auto* tree = findChild<QTreeView*>(QStringLiteral("runningInstancesTree"));
        for (const QModelIndex& row : selectedSourceRows(tree)) {
            const QAbstractItemModel* model = row.model();
            ids.append(QStringLiteral("%1:%2")
                           .arg(model->index(row.row(), 0, row.parent()).data(Qt::EditRole).toInt())
                           .arg(model->index(row.row(), 1, row.parent()).data(Qt::EditRole).toInt()));
        }
        return ids;
    }
    for (const model::InstanceItem* item : selectedInstanceItems())
        ids.append(QStringLiteral("%1:%2").arg(item->data(0).toInt()).arg(item->data(1).toInt()));
    return ids;
}

void VornUIMainWindow::copySelectedJobIds() const
{
    QStringList texts;
    for (int id : selectedJobIds())
        texts.append(QString::number(id));
    QApplication::clipboard()->setText(texts.join(QLatin1Char(' ')));
}

void VornUIMainWindow::filterList(bool jobs, const QString& text)
{
    if (widget::CustomModelViewDock* dock = mainListDock(jobs)) {
        dock->setSearchText(text);
        dock->raise();
    }
}

void VornUIMainWindow::filterJobList(const QString& text)
{
    filterList(true, text);
}

void VornUIMainWindow::filterWorkerList(const QString& text)
{
    filterList(false, text);
}

QMainWindow* VornUIMainWindow::pluginWindow()
{
    return this;
}

QStringList VornUIMainWindow::selectedJobStatusTexts() const
{
    QStringList texts;
    for (const auto& job : selectedJobs())
        texts.append(job->status);
    return texts;
}

QStringList VornUIMainWindow::selectedJobOwnerTexts() const
{
    QStringList texts;
    for (const auto& job : selectedJobs())
        texts.append(job->user);
    return texts;
}

QStringList VornUIMainWindow::selectedWorkerStateTexts() const
{
    QStringList texts;
    for (const auto& worker : selectedWorkers())
        texts.append(worker->state);
    return texts;
}

QStringList VornUIMainWindow::selectedFrameStatusTexts() const
{
    QStringList texts;
    for (const model::FrameItem* item : selectedFrameItems())
        texts.append(item->data(model::FrameModel::kStatusColumn).toString());
    return texts;
}

QStringList VornUIMainWindow::selectedInstanceStatusTexts() const
{
    QStringList texts;
    for (const model::InstanceItem* item : selectedInstanceItems())
        texts.append(item->data(model::InstanceModel::kStatusColumn).toString());
    return texts;
}

void VornUIMainWindow::refreshFrames()
{
    model::DataModelManager::refreshFrames();
}

void VornUIMainWindow::refreshInstances()
{
    model::DataModelManager::refreshInstances();
}

} // namespace ui
