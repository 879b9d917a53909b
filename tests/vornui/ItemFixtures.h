/*
 * Builds job and worker records in memory and wraps them as row data or as finished items.
 * jobRow() alone decides which job field goes to which column, and both jobBatch() and jobItem()
 * go through it. Rows and items also carry their record as the element, so it can be reached from
 * them.
 */
#pragma once

#include "model/VornItem.h"
#include "supervisor/record/VornItemData.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <QStringList>

#include <memory>

// Small job and worker rows as the list fetchers deliver them.
namespace fixture {

// The column numbers used below are positions in these lists, so reordering a heading means
// changing them too: "Status" is 2 and "User" is 5.
inline const QStringList JOB_COLUMNS{"ID",  "Progress",  "Status",  "Name",    "Priority", "User",
                                     "ETA", "Submitted", "Started", "Average", "Complete", "Slots"};
inline const QStringList WORKER_COLUMNS{"Name",         "State",   "Slots",      "Memory",
                                        "OS",           "Cluster", "Groups",     "Version",
                                        "Running Jobs", "Address", "MAC Address"};

inline std::shared_ptr<type::VornJob> job(int id, const QString& status = "pending",
                                          const QString& user = "ann")
{
    auto record = std::make_shared<type::VornJob>();
    record->numericId = id;
    record->status = status;
    record->user = user;
    record->name = QStringLiteral("job %1").arg(id);
    return record;
}

// Columns without a value here, such as 1 for "Progress", are left out of the map.
inline type::VornItemData jobRow(const std::shared_ptr<type::VornJob>& record)
{
    type::VornItemData data;
    data.values = {{0, record->numericId},
                   {2, record->status},
                   {3, record->name},
                   {4, record->priority},
                   {5, record->user}};
    data.element = record;
    return data;
}

// Rows are keyed by job id, so give each job in a batch its own.
inline type::VornItemModelData jobBatch(const QList<std::shared_ptr<type::VornJob>>& jobs)
{
    type::VornItemModelData batch;
    for (const auto& record : jobs)
        batch.insert(record->numericId, jobRow(record));
    return batch;
}

inline std::shared_ptr<type::VornItem> jobItem(const std::shared_ptr<type::VornJob>& record)
{
    // One empty value per heading, so columns the row lacks stay invalid variants.
    auto item = std::make_shared<type::VornItem>(QVector<QVariant>(JOB_COLUMNS.size()), nullptr);
    const type::VornItemData row = jobRow(record);
    for (auto it = row.values.cbegin(); it != row.values.cend(); ++it)
        item->setData(it.key(), it.value());
    item->setElement(record);
    return item;
}

inline std::shared_ptr<type::VornItem> workerItem(const std::shared_ptr<type::VornWorker>& record)
{
    auto item = std::make_shared<type::VornItem>(QVector<QVariant>(WORKER_COLUMNS.size()), nullptr);
    item->setData(0, record->name);
    item->setData(1, record->state);
    item->setData(4, record->os);
    item->setElement(record);
    return item;
}

} // namespace fixture
