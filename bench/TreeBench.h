// What the grouping-tree and the farm-scale benchmarks share: the synthetic job rows, the
// stock Qt tree grouped by user then status, one side's build measured in its own process, and
// running a side as a child process of the benchmark.
#pragma once

#include "supervisor/record/VornItemData.h"
#include "supervisor/record/VornJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace bench {

// A column's position here is its key in the values that row() fills and its cell index in Stock,
// so the two lists must stay in step. Grouping reads columns 2 (status) and 5 (user) by number.
inline const QStringList COLUMNS{"ID",  "Progress",  "Status",  "Name",    "Priority", "User",
                                 "ETA", "Submitted", "Started", "Average", "Complete", "Slots"};
inline const QStringList STATUSES{"pending", "running", "complete",
                                  "failed",  "blocked", "suspended"};

// The second field of statm counts resident pages: 25600 pages of 4096 bytes give 100 MB. An
// unreadable file gives 0.
inline double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The remainder is padded to two digits, so ids 1 and 41 both belong to "user01".
inline QString userOf(int id)
{
    return QStringLiteral("user%1").arg(id % 40, 2, 10, QLatin1Char('0'));
}

// Everything derives from the id and status, so repeated runs get the same data. Id 1000 is named
// "shot_3_lighting_v12 beauty" and has priority 50; priorities stay within 50 to 69.
inline type::VornItemData row(int id, const QString& status)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = id;
    job->pgrp = id;
    job->status = status;
    job->user = userOf(id);
    job->name = QStringLiteral("shot_%1_lighting_v%2 beauty").arg(id % 997).arg(id % 13);
    job->priority = 50 + id % 20;
    job->timeSubmit = QDateTime::fromSecsSinceEpoch(1765000000 + id);
    type::VornItemData data;
    data.values = {{0, id},
                   {1, QStringLiteral("%1%").arg(id % 100)},
                   {2, status},
                   {3, job->name},
                   {4, job->priority},
                   {5, job->user},
                   {6, QStringLiteral("--")},
                   {7, job->timeSubmit},
                   {8, QStringLiteral("--")},
                   {9, QStringLiteral("--")},
                   {10, QStringLiteral("--")},
                   {11, QStringLiteral("4/8")}};
    data.element = job;
    return data;
}

// Users repeat every 40 ids and statuses every 6, so a user meets just three statuses, and a large
// count fills 120 user/status groups rather than 240.
inline type::VornItemModelData allJobs(int count)
{
    type::VornItemModelData batch;
    for (int id = 1; id <= count; ++id)
        batch.insert(id, row(id, STATUSES[id % STATUSES.size()]));
    return batch;
}

// 1000 jobs whose status moves on: each leaves its group for another.
inline type::VornItemModelData movingBatch(int count, int round, int size = 1000)
{
    type::VornItemModelData batch;
    QRandomGenerator random(quint32(round + 1));
    // There are only count distinct ids to draw, so a larger size would keep the loop below
    // running forever.
    size = std::min(size, count);
    while (batch.size() < size) {
        const int id = 1 + int(random.bounded(count));
        // Drawing an id again replaces its entry, so the loop counts distinct jobs. In round 1 the
        // status shifts two places: job 7 goes from "running" to "failed".
        batch.insert(id, row(id, STATUSES[(id + round + 1) % STATUSES.size()]));
    }
    return batch;
}

// The second pass handles events that were posted while the first one ran.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The name must be free of spaces, because runPart() accepts only lines of exactly two words.
inline void print(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// Full build shown in an expanded view, memory per job, and one batch of 1000 moving jobs, for
// one side in the process that runs it. `apply` may print its own shares of the batch.
template<typename Side, typename Shown, typename Apply>
void measureSide(int count, Shown shown, Apply apply)
{
    type::VornItemModelData jobs = allJobs(count);
    // Freed heap pages go back to the system before each memory reading, or they would still count
    // as resident.
    malloc_trim(0);
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    auto side = std::make_unique<Side>();
    side->build(jobs);
    QTreeView view;
    view.setUniformRowHeights(true);
    // The model belongs to the side, which is declared before the view and so outlives it.
    view.setModel(shown(*side));
    view.expandAll();
    view.resize(1200, 800);
    view.show();
    settle();
    print("build_ms", timer.elapsed());
    jobs.clear();
    malloc_trim(0);
    print("memory_per_job_bytes", (residentMegabytes() - before) * 1024 * 1024 / count);

    // The batch is made before the timer restarts, which keeps the cost of making its rows out of
    // batch_ms.
    const type::VornItemModelData moving = movingBatch(count, 1);
    timer.restart();
    apply(*side, moving, timer);
    settle();
    print("batch_ms", timer.nsecsElapsed() / 1e6);
}

// --- the stock comparison -------------------------------------------------------------------

struct Stock
{
    // The model owns the items; the hashes below hold plain pointers to them, valid only while the
    // items exist.
    QStandardItemModel model;
    QHash<int, QStandardItem*> idItems;
    QHash<QString, QStandardItem*> userGroups;
    QHash<QString, QStandardItem*> statusGroups; // "user/status"

    // Looking up a missing key inserts a null pointer, and the reference lets the new item be
    // stored in that same slot. A user's group is created before its first status group, which
    // hangs under it.
    QStandardItem* groupFor(const QString& user, const QString& status)
    {
        QStandardItem*& userGroup = userGroups[user];
        if (!userGroup) {
            userGroup = new QStandardItem(user);
            model.appendRow(userGroup);
        }
        QStandardItem*& statusGroup = statusGroups[user + '/' + status];
        if (!statusGroup) {
            statusGroup = new QStandardItem(status);
            userGroup->appendRow(statusGroup);
        }
        return statusGroup;
    }

    // The cells have no owner until the caller appends them to a group.
    static QList<QStandardItem*> cells(const type::VornItemData& data)
    {
        QList<QStandardItem*> rowItems;
        for (int column = 0; column < COLUMNS.size(); ++column) {
            auto* cell = new QStandardItem;
            cell->setData(data.values.value(column), Qt::DisplayRole);
            cell->setFlags(cell->flags() | Qt::ItemNeverHasChildren);
            rowItems.append(cell);
        }
        return rowItems;
    }

    // The status is what follows the first slash of the key, so user names must not contain one:
    // "user01/running" with 12 rows becomes "running (12)". A group that has lost its last row
    // stays, with a count of 0.
    void relabel()
    {
        for (auto it = statusGroups.begin(); it != statusGroups.end(); ++it)
            it.value()->setText(QStringLiteral("%1 (%2)")
                                    .arg(it.key().section('/', 1))
                                    .arg(it.value()->rowCount()));
    }

    // Meant for one call on an empty Stock, since a second would append the rows again. Labels
    // come last, when the row counts are final.
    void build(const type::VornItemModelData& jobs)
    {
        model.setHorizontalHeaderLabels(COLUMNS);
        for (auto it = jobs.cbegin(); it != jobs.cend(); ++it) {
            const QList<QStandardItem*> rowItems = cells(it.value());
            groupFor(it->values.value(5).toString(), it->values.value(2).toString())
                ->appendRow(rowItems);
            idItems.insert(it.key().toInt(), rowItems.first());
        }
        relabel();
    }

    // Every id in the batch must have been built before, since the item found for it is used
    // without a check. movingBatch() ensures this by drawing from 1 to count.
    void apply(const type::VornItemModelData& batch)
    {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            QStandardItem* first = idItems.value(it.key().toInt());
            QStandardItem* group = first->parent();
            // takeRow() detaches the cells without deleting them. The same items are updated and
            // appended to the new group, so the pointers in idItems stay valid.
            const QList<QStandardItem*> rowItems = group->takeRow(first->row());
            for (int column = 0; column < rowItems.size(); ++column)
                rowItems[column]->setData(it->values.value(column), Qt::DisplayRole);
            groupFor(it->values.value(5).toString(), it->values.value(2).toString())
                ->appendRow(rowItems);
        }
        relabel();
    }
};

inline void runStock(int count)
{
    measureSide<Stock>(
        count, [](Stock& stock) { return &stock.model; },
        [](Stock& stock, const type::VornItemModelData& moving, const QElapsedTimer&) {
            stock.apply(moving);
        });
}

// Runs this benchmark again as `--part PART COUNT SECONDS` and reads back its "name value" lines.
inline QMap<QString, double> runPart(const QString& part, int count, int seconds)
{
    QProcess child;
    // Errors go straight to the terminal, leaving only the figures in the captured output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--part"), part, QString::number(count), QString::number(seconds)});
    // There is no time limit, and the exit code is not looked at: a child that fails to start
    // yields an empty map, and one that ends early yields the figures it had printed.
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 2)
            figures.insert(QString::fromLatin1(words[0]), words[1].toDouble());
    }
    return figures;
}

} // namespace bench
