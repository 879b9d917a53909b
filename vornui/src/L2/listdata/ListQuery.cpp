#include "listdata/ListQuery.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "supervisor/JobListLimits.h"
#include "supervisor/VnjobinfoCache.h"
#include "supervisor/record/ListTable.h"
#include "util/PythonModules.h"
#include "util/Table.h"

#include "VnQuery.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent>

#include <atomic>

namespace listdata {

namespace {

const QString kUserNamePlaceholder = QStringLiteral("USERNAME");
constexpr int kJobCacheKeepMs = 10000;

const QElapsedTimer& listClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

std::atomic<qint64>& staleJobListsMark()
{
    static std::atomic<qint64> mark{-1};
    return mark;
}

// A cached answer may be as old as its keep time: for that long after the mark, fetch afresh.
// The workers fetched ahead of the window; the first worker fetch takes them while fresh.
struct PrefetchedWorkers
{
    QMutex mutex;
    QFuture<type::VornItemModelData> rows;
    QElapsedTimer started;
    bool waiting = false;
};

PrefetchedWorkers& prefetchedWorkers()
{
    static PrefetchedWorkers prefetched;
    return prefetched;
}

bool jobCacheMayBeStale()
{
    const qint64 mark = staleJobListsMark();
    return mark >= 0 && listClock().elapsed() - mark <= kJobCacheKeepMs;
}

VnString vnText(const QString& text)
{
    return VnString(text.toUtf8().constData());
}

} // namespace

// The range last: the feed's records carry it, and the panes show it.
const QStringList& jobQueryFields()
{
    static const QStringList fields{
        "id",           "pid",          "pgrp",         "cluster",      "priority",
        "status",       "username",     "name",         "label",        "flags",
        "cpus",         "max_cpus",     "todo",         "data",         "restrictions",
        "requirements", "reservations", "hosts",        "omithosts",    "groups",
        "omitgroups",   "env",          "prototype",    "path",         "reason",
        "cpustally",    "todotally",    "lastupdate",   "timesubmit",   "timestart",
        "timecomplete", "eta",          "prod_show",    "prod_shot",    "prod_seq",
        "prod_client",  "prod_dept",    "prod_custom1", "prod_custom2", "prod_custom3",
        "prod_custom4", "prod_custom5", "range"};
    return fields;
}

const QStringList& filterComparators()
{
    static const QStringList comparators{"<", ">", "<=", ">=", "=", "<>", "!="};
    return comparators;
}

VnQuery jobListQuery()
{
    VnQuery query;
    const QStringList excluded =
        config::ConfigManager::get(UI_EXCLUDE_JOB_COLUMNS)->value().toStringList();
    for (const QString& field : jobQueryFields()) {
        if (!excluded.contains(field))
            query.fieldList().append(new VnField(vnText(field)));
    }

    const auto rows =
        config::ConfigManager::get(UI_JOB_COLUMN_FILTERS)->value().value<type::Table>();
    for (const QVector<QString>& row : rows) {
        if (row.size() < 3)
            continue;
        const QString column = row.at(0).simplified();
        if (column.isEmpty()) {
            qWarning().noquote() << "Column name in filter cannot be empty.";
            continue;
        }
        const QString comparator = row.at(1).simplified();
        if (!filterComparators().contains(comparator)) {
            qWarning().noquote() << QStringLiteral(
                                        "Column comparator in filter must be one of (%1).")
                                        .arg(filterComparators().join(QStringLiteral(", ")));
            continue;
        }
        QString value = row.at(2).simplified();
        if (value.isEmpty()) {
            qWarning().noquote() << "Column value in filter cannot be empty.";
            continue;
        }
        // The account the program runs under, not a name the farm was told.
        value.replace(kUserNamePlaceholder, ::util::currentUserName());
        query.filterList().append(new VnFilter(vnText(column), vnText(comparator), vnText(value)));
    }

    ::util::applyJobListLimits(query);
    return query;
}

void markJobListsStale()
{
    staleJobListsMark() = listClock().elapsed();
}

namespace {

::util::VornJobVector fetchJobRecords()
{
    ::util::VornJobVector jobs;
    if (jobCacheMayBeStale())
        ::util::VnjobinfoCache::fetchJobs(listdata::jobListQuery(), jobs);
    else
        ::util::VnjobinfoCache::fetchJobsCached(listdata::jobListQuery(), jobs, kJobCacheKeepMs);
    return jobs;
}

} // namespace

type::VornItemModelData fetchJobs()
{
    const ::util::VornJobVector jobs = fetchJobRecords();
    type::VornItemModelData rows;
    for (const auto& job : jobs) {
        if (job)
            rows.insert(rows.cend(), QVariant(job->numericId), type::list::jobRow(job)); // ids ascend
    }
    return rows;
}

void prefetchLists()
{
    // Job answers land in the job cache, which the job lists' first fetch reads; rows made
    // here would be thrown away, so only the records are fetched.
    QtConcurrent::run([] { fetchJobRecords(); });
    PrefetchedWorkers& prefetched = prefetchedWorkers();
    QMutexLocker locker(&prefetched.mutex);
    prefetched.rows = QtConcurrent::run(&queryWorkerRows);
    prefetched.started.start();
    prefetched.waiting = true;
}

type::VornItemModelData fetchWorkers()
{
    {
        PrefetchedWorkers& prefetched = prefetchedWorkers();
        QMutexLocker locker(&prefetched.mutex);
        if (prefetched.waiting) {
            prefetched.waiting = false;
            // Only as fresh as a cached job answer may be.
            if (prefetched.started.elapsed() <= kJobCacheKeepMs)
                return prefetched.rows.result();
        }
    }
    return queryWorkerRows();
}

type::VornItemModelData queryWorkerRows()
{
    ::util::VornWorkerVector workers;
    ::util::VnjobinfoCache::fetchWorkers(VnQuery(), workers);
    type::VornItemModelData rows;
    for (const auto& worker : workers) {
        if (worker)
            rows.insert(rows.cend(), QVariant(worker->name), type::list::workerRow(worker));
    }
    return rows;
}

} // namespace listdata
