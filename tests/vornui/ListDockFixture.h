#pragma once

// Helpers of the list dock tests: the farm's jobs as list rows, the records a dock shows, and
// answers to the modal boxes a dock opens.
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "supervisor/VnjobinfoCache.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/ListDockPoll.h"

#include "VnQuery.h"

#include <QApplication>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace listdocktest {

inline const QStringList& jobColumns()
{
    static const QStringList columns{"ID",  "Progress",  "Status",  "Name",    "Priority", "User",
                                     "ETA", "Submitted", "Started", "Average", "Complete", "Slots"};
    return columns;
}

inline type::VornItemModelData fetchFarmJobs()
{
    util::VornJobVector jobs;
    util::VnjobinfoCache::fetchJobs(VnQuery(), jobs);
    type::VornItemModelData rows;
    for (const auto& job : jobs) {
        if (job)
            rows.insert(job->numericId, ui::widget::jobRow(job));
    }
    return rows;
}

// Record rows the view shows, below every group.
inline QList<QModelIndex> shownRecords(const ui::widget::CustomModelViewDock& dock,
                                       const QModelIndex& parent = QModelIndex())
{
    QList<QModelIndex> rows;
    const QAbstractItemModel* model = dock.treeView()->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (dock.treeModel()->isGroupIndex(dock.filterModel()->mapToSource(index)))
            rows += shownRecords(dock, index);
        else
            rows.append(index);
    }
    return rows;
}

// The dock's flat list holds a row with this id.
inline bool holdsId(const ui::widget::CustomModelViewDock* dock, int id)
{
    const auto items = dock->items();
    return std::any_of(items.cbegin(), items.cend(),
                       [id](const auto& item) { return item->data(0).toInt() == id; });
}

inline QStringList topLevelTexts(const ui::widget::CustomModelViewDock& dock)
{
    QStringList texts;
    const QAbstractItemModel* model = dock.treeView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// Runs the answer on the next modal widget of type T once it is shown.
template<class T> void answerNextModal(const std::function<void(T*)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal) {
            answerNextModal<T>(answer);
            return;
        }
        answer(modal);
    });
}

} // namespace listdocktest
