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

// Turns what is selected in the lists and detail trees into records, ids and display texts. Job
// and worker queries read the current list dock of their kind, which falls back to the main one;
// frame and instance queries read the detail trees, whose proxy rows are first mapped back to
// source rows. Frame and instance records are then picked by id out of the selected jobs, so they
// come back empty when their job is not selected. Running instances are matched against the items
// of the main job list instead, selected or not.
constexpr int INSTANCE_HOST_COLUMN = 3;

// Source rows of a tree's selection (column 0), in the order the selection model reports.
QList<QModelIndex> selectedSourceRows(const QTreeView* tree)
{
    QList<QModelIndex> rows;
    if (!tree || !tree->selectionModel())
        return rows;
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(tree->model());
    // selectedRows(0) reports a row only when all its columns are selected. The mapping matters
    // because callers hand these indexes to the source models, and a sorted or filtered proxy
    // numbers rows differently: proxy row 0 may be source row 5.
    for (const QModelIndex& index : tree->selectionModel()->selectedRows(0))
        rows.append(proxy ? proxy->mapToSource(index) : index);
    return rows;
}

// Job id and instance id of each selected row of the running-instances tree.
QList<QPair<int, int>> runningInstanceRows(const QTreeView* tree)
{
    QList<QPair<int, int>> rows;
    for (const QModelIndex& row : selectedSourceRows(tree)) {
        // Taken from the index itself, so both columns are read from the source model with or
        // without a proxy. toInt() turns a value that is no number into 0.
        const QAbstractItemModel* model = row.model();
        rows.append({model->index(row.row(), 0, row.parent()).data(Qt::EditRole).toInt(),
                     model->index(row.row(), 1, row.parent()).data(Qt::EditRole).toInt()});
    }
    return rows;
}

// The records of the selected job with that id whose id is wanted, in the job's order.
template<typename Record, typename Field>
QList<Record> recordsOfJob(const QList<std::shared_ptr<type::VornJob>>& jobs, int jobId,
                           const QList<int>& wanted, Field field)
{
    // With jobId 9, wanted {3, 1} and a job 9 whose records have the ids 1, 2 and 3, the result is
    // 1, 3: the job's order, not the order of selection. No matching job gives an empty list.
    QList<Record> records;
    for (const auto& job : jobs) {
        if (job->numericId != jobId)
            continue;
        for (const Record& record : (*job).*field) {
            if (wanted.contains(record.id))
                records.append(record);
        }
        break;
    }
    return records;
}

} // namespace

widget::CustomModelViewDock* VornUIMainWindow::mainListDock(bool jobs) const
{
    // The object name is tried first and the form's member is the fallback. The cast yields null
    // when that member is not a list dock, so the result can be null.
    if (auto* dock =
            findChild<widget::CustomModelViewDock*>(jobs ? MAIN_JOB_DOCK : MAIN_WORKER_DOCK))
        return dock;
    return qobject_cast<widget::CustomModelViewDock*>(jobs ? m_form->customJobDock
                                                           : m_form->customWorkerDock);
}

widget::CustomModelViewDock* VornUIMainWindow::currentListDock(bool jobs) const
{
    // A QPointer turns null when its dock is destroyed, for instance an additional list that was
    // closed and deleted; the next call then goes back to the main dock and remembers it.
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
            // asJob() decides whether the element is a job; the static cast then merely retypes
            // the shared pointer, so the caller shares ownership of the record.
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

// The returned pointers own nothing. They are good only while the frame model keeps its items, so
// use them at once and do not hold them across a refresh.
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
        for (const auto& [jobId, instanceId] : runningInstanceRows(runningInstancesTree()))
            ids.append(QStringLiteral("%1:%2").arg(jobId).arg(instanceId));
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
    // Ids 12 and 15 become "12 15". With nothing selected the text is empty and still replaces
    // what the clipboard held.
    QApplication::clipboard()->setText(texts.join(QLatin1Char(' ')));
}

void VornUIMainWindow::copySelectedJobIds()
{
    // as_const selects the const overload; a plain call would pick this method again and recurse
    // without end.
    std::as_const(*this).copySelectedJobIds();
}

QList<type::VornWork> VornUIMainWindow::selectedFrames() const
{
    // The job of the last selected frame counts.
    int jobId = -1;
    QList<int> wanted;
    for (const model::FrameItem* item : selectedFrameItems()) {
        jobId = item->jobId();
        // The frame's name is read as a number, and that number is the id looked up in the job's
        // agenda: "7" asks for record 7.
        wanted.append(item->name().toInt());
    }
    if (wanted.isEmpty())
        return {};
    return recordsOfJob<type::VornWork>(selectedJobs(), jobId, wanted, &type::VornJob::agenda);
}

QList<type::VornSubJob> VornUIMainWindow::selectedInstances() const
{
    int jobId = -1;
    QList<int> wanted;
    for (const model::InstanceItem* item : selectedInstanceItems()) {
        jobId = item->jobId();
        wanted.append(item->id());
    }
    if (wanted.isEmpty())
        return {};
    return recordsOfJob<type::VornSubJob>(selectedJobs(), jobId, wanted, &type::VornJob::subJobs);
}

QTreeView* VornUIMainWindow::runningInstancesTree() const
{
    return findChild<QTreeView*>(QStringLiteral("runningInstancesTree"));
}

QList<type::VornSubJob> VornUIMainWindow::selectedRunningInstances() const
{
    // Grouped by job, as the rows may span several: 41:3, 42:1 and 41:5 give {41: [3, 5], 42:
    // [1]}. The result follows the order of the dock and of each job's subJobs, not that of the
    // rows.
    QMap<int, QList<int>> wanted;
    for (const auto& [jobId, instanceId] : runningInstanceRows(runningInstancesTree()))
        wanted[jobId].append(instanceId);
    QList<type::VornSubJob> instances;
    const widget::CustomModelViewDock* dock = mainListDock(true);
    if (wanted.isEmpty() || !dock)
        return instances;
    // Only jobs the main list holds.
    for (const auto& item : dock->items()) {
        // The local shared pointer keeps the record alive while the raw job pointer is in use
        // below.
        const auto element = item ? item->element() : nullptr;
        const type::VornJob* job = element ? element->asJob() : nullptr;
        if (!job || !wanted.contains(job->numericId))
            continue;
        for (const type::VornSubJob& instance : job->subJobs) {
            if (wanted.value(job->numericId).contains(instance.id))
                instances.append(instance);
        }
    }
    return instances;
}

QStringList VornUIMainWindow::selectedInstanceHosts(bool running) const
{
    QStringList hosts;
    if (running) {
        // These hosts come from the job records, so a row whose job the main list lacks adds no
        // entry; for the other tree the host is read from the item's column.
        for (const type::VornSubJob& instance : selectedRunningInstances())
            hosts.append(instance.host);
        return hosts;
    }
    for (const model::InstanceItem* item : selectedInstanceItems())
        hosts.append(item->data(INSTANCE_HOST_COLUMN).toString());
    return hosts;
}

void VornUIMainWindow::clearJobSelection()
{
    if (widget::CustomModelViewDock* dock = currentListDock(true))
        dock->treeView()->clearSelection();
}

void VornUIMainWindow::selectWorkerOfSelectedInstance()
{
    const QWidget* focus = QApplication::focusWidget();
    // Keyboard focus tells which instance tree is meant; with no focus widget, or a different one,
    // the instances tree counts.
    const bool running = focus && focus->objectName() == QLatin1String("runningInstancesTree");
    const QStringList hosts = selectedInstanceHosts(running);
    // Exactly one entry is required. Two selected instances on the same host give two entries, and
    // nothing happens.
    if (hosts.size() != 1 || hosts.first().isEmpty())
        return;
    widget::CustomModelViewDock* workers = mainListDock(false);
    if (!workers)
        return;
    activateWindow();
    // The host name serves as the worker's id here. ClearAndSelect drops the earlier selection, so
    // it does not mix with the new one.
    workers->selectById(hosts.first(),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current, true);
    workers->raise();
}

void VornUIMainWindow::filterList(bool jobs, const QString& text)
{
    // The search goes to the main list even when another list is the current one, and raising the
    // dock brings the result into view.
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

// Walks the same selection in the same order as selectedJobIds(), so entry n of both lists belongs
// to the same job while the selection stays unchanged.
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

// Covers the instances tree, in step with selectedInstanceIds(false); rows of the running tree are
// not included.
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
