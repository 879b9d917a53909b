// The job and worker list docks of the main window: what their fetchers ask the farm for, how a
// record becomes a row, the row colours and the ETA and Average cells.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "model/DataModelManager.h"
#include "model/VornItem.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "supervisor/JobListLimits.h"
#include "supervisor/VnjobinfoCache.h"
#include "supervisor/record/ListTable.h"
#include "ui/ThemeManager.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/PythonModules.h"
#include "util/Table.h"
#include "util/TimeText.h"

#include "VnQuery.h"

#include <atomic>

#include <QDebug>
#include <QElapsedTimer>
#include <QFuture>
#include <QInputDialog>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent>

namespace ui {

namespace {

constexpr int kJobCacheKeepMs = 10000;
const QString kJobDockTitle = QStringLiteral("Jobs (%1)");
const QString kWorkerDockTitle = QStringLiteral("Workers (%1)");

const QString kUserNamePlaceholder = QStringLiteral("USERNAME");

VnString vnText(const QString& text)
{
    return VnString(text.toUtf8().constData());
}

// The job behind a list row (its column 0 item), or null.
type::VornJob* jobOfRow(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                        const QModelIndex& index)
{
    if (!model || !index.isValid())
        return nullptr;
    const auto item = model->itemFromIndex(index.sibling(index.row(), 0));
    if (!item || !item->element())
        return nullptr;
    return item->element()->asJob();
}

QVariant colourOf(const std::shared_ptr<type::VornItem>& item, int column,
                  const QMap<QString, QColor>& colours)
{
    // A state the theme leaves transparent, or does not name, gets no background at all (an
    // invalid colour would paint black).
    if (!item)
        return QVariant();
    const QColor colour = colours.value(item->data(column).toString(), QColor());
    return colour.isValid() && colour.alpha() != 0 ? QVariant::fromValue(colour) : QVariant();
}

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

} // namespace

void VornUIMainWindow::markJobListsStale()
{
    staleJobListsMark() = listClock().elapsed();
}

const QStringList& VornUIMainWindow::jobQueryFields()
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
        "prod_custom4", "prod_custom5"};
    return fields;
}

const QStringList& VornUIMainWindow::filterComparators()
{
    static const QStringList comparators{"<", ">", "<=", ">=", "=", "<>", "!="};
    return comparators;
}

VnQuery VornUIMainWindow::jobListQuery()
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
        value.replace(kUserNamePlaceholder, util::currentUserName());
        query.filterList().append(new VnFilter(vnText(column), vnText(comparator), vnText(value)));
    }

    util::applyJobListLimits(query);
    return query;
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
    util::VornJobVector jobs;
    if (jobCacheMayBeStale())
        util::VnjobinfoCache::fetchJobs(jobListQuery(), jobs);
    else
        util::VnjobinfoCache::fetchJobsCached(jobListQuery(), jobs, kJobCacheKeepMs);
    type::VornItemModelData rows;
    for (const auto& job : jobs) {
        if (job)
            rows.insert(QVariant(job->numericId), jobRow(job));
    }
    return rows;
}

void VornUIMainWindow::prefetchLists()
{
    // Job answers land in the job cache, which the job lists' first fetch reads.
    QtConcurrent::run([] { fetchJobs(); });
    PrefetchedWorkers& prefetched = prefetchedWorkers();
    QMutexLocker locker(&prefetched.mutex);
    prefetched.rows = QtConcurrent::run(&queryWorkerRows);
    prefetched.started.start();
    prefetched.waiting = true;
}

type::VornItemModelData VornUIMainWindow::fetchWorkers()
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

type::VornItemModelData VornUIMainWindow::queryWorkerRows()
{
    util::VornWorkerVector workers;
    util::VnjobinfoCache::fetchWorkers(VnQuery(), workers);
    type::VornItemModelData rows;
    for (const auto& worker : workers) {
        if (worker)
            rows.insert(QVariant(worker->name), workerRow(worker));
    }
    return rows;
}

QVariant VornUIMainWindow::jobStatusColor(const std::shared_ptr<type::VornItem>& item)
{
    return colourOf(item, type::list::kJobStatusColumn,
                    ThemeManager::instance()->jobStatusColors());
}

QVariant VornUIMainWindow::workerStateColor(const std::shared_ptr<type::VornItem>& item)
{
    return colourOf(item, type::list::kWorkerStatusColumn,
                    ThemeManager::instance()->workerStatusColors());
}

void VornUIMainWindow::updateEtaCell(
    const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model, const QModelIndex& index)
{
    type::VornJob* job = jobOfRow(model, index);
    if (!job)
        return;
    const type::VornStatusTally& tally = job->todoTally;
    const double remaining = double(tally.total) - double(tally.done);
    const double seconds = tally.running == 0 ? 0.0 : remaining / tally.running * job->averageTime;
    if (seconds <= 0) {
        model->setData(index, type::list::kUnsetText, Qt::EditRole);
        job->eta = type::list::kUnsetText;
        return;
    }
    model->setData(index, util::formatDuration(qint64(seconds)), Qt::EditRole);
    job->eta = seconds;
}

void VornUIMainWindow::updateAverageCell(
    const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model, const QModelIndex& index)
{
    const type::VornJob* job = jobOfRow(model, index);
    if (!job)
        return;
    model->setData(index,
                   job->averageTime > 0 ? util::formatDuration(qint64(job->averageTime))
                                        : type::list::kUnsetText,
                   Qt::EditRole);
}

void VornUIMainWindow::setupJobListDock(widget::CustomModelViewDock* dock, const QString& name)
{
    dock->setup(name, type::list::kJobKindName, type::list::jobTitles(),
                &VornUIMainWindow::fetchJobs, &VornUIMainWindow::jobStatusColor);
    dock->setStatusButtons(type::list::kJobStatusColumn,
                           {QStringLiteral("pending"), QStringLiteral("running"),
                            QStringLiteral("failed"), QStringLiteral("killed"),
                            QStringLiteral("blocked"), QStringLiteral("complete")});
    dock->setColumnCallbacks(
        {{type::list::kJobEtaColumn, &VornUIMainWindow::updateEtaCell},
         {type::list::kJobAverageColumn, &VornUIMainWindow::updateAverageCell}});
    connectListDock(dock, true);
}

void VornUIMainWindow::setupWorkerListDock(widget::CustomModelViewDock* dock, const QString& name)
{
    dock->setup(name, type::list::kWorkerKindName, type::list::workerTitles(),
                &VornUIMainWindow::fetchWorkers, &VornUIMainWindow::workerStateColor);
    dock->setStatusButtons(type::list::kWorkerStatusColumn,
                           {QStringLiteral("idle"), QStringLiteral("running"),
                            QStringLiteral("panic"), QStringLiteral("down"),
                            QStringLiteral("locked")});
    connectListDock(dock, false);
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

    setJobPropertiesTask(&VornUIMainWindow::startJobInformationTask);
    connect(m_form->addCustomJobView, &QAction::triggered, this,
            &VornUIMainWindow::promptCustomJobDock);
    connect(m_form->addCustomWorkerView, &QAction::triggered, this,
            &VornUIMainWindow::promptCustomWorkerDock);
}

widget::CustomModelViewDock* VornUIMainWindow::addCustomDock(const QString& name, bool show,
                                                             bool jobs)
{
    removeCustomDock(name); // a dock of the same name gives way
    auto* dock = new widget::CustomModelViewDock(this);
    dock->setObjectName(name);
    if (jobs)
        setupJobListDock(dock, name);
    else
        setupWorkerListDock(dock, name);
    // Once as every list dock, once more as a custom one.
    padDockTitle(dock);
    padDockTitle(dock);
    if (show) {
        dock->setFloating(false);
        addDockWidget(jobs ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, dock);
        dock->show();
    }
    m_form->menuPanels->addAction(dock->toggleViewAction());
    dock->setRemovable(true);
    m_customDocks.insert(name, dock);
    return dock;
}

widget::CustomModelViewDock* VornUIMainWindow::addCustomJobDock(const QString& name, bool show)
{
    return addCustomDock(name, show, true);
}

widget::CustomModelViewDock* VornUIMainWindow::addCustomWorkerDock(const QString& name, bool show)
{
    return addCustomDock(name, show, false);
}

void VornUIMainWindow::promptCustomDock(const QString& titleFormat, bool jobs)
{
    const auto ask = [this](const QString& title, const QString& label) {
        if (m_namePrompt)
            return m_namePrompt(title, label);
        return QInputDialog::getText(this, title, label);
    };
    QString answer = ask(QStringLiteral("Dock name"), QStringLiteral("Enter dock name"));
    while (!answer.isEmpty() && m_customDocks.contains(titleFormat.arg(answer)))
        answer = ask(QStringLiteral("Unique dock name"),
                     QStringLiteral("Dock of that name already exists"));
    if (!answer.isEmpty())
        addCustomDock(titleFormat.arg(answer), true, jobs);
}

void VornUIMainWindow::promptCustomJobDock()
{
    promptCustomDock(kJobDockTitle, true);
}

void VornUIMainWindow::promptCustomWorkerDock()
{
    promptCustomDock(kWorkerDockTitle, false);
}

void VornUIMainWindow::removeCustomDock(const QString& title)
{
    const auto found = m_customDocks.find(title);
    if (found == m_customDocks.end())
        return;
    QPointer<widget::CustomModelViewDock> dock = found.value();
    m_customDocks.erase(found);
    if (!dock)
        return;
    dock->close();
    // Deleting the dock stops its poll and ends every connection it has, the feed's included.
    dock->disconnect(this);
    disconnect(dock, nullptr, this, nullptr);
    removeDockWidget(dock);
    const QString trimmed = title.trimmed();
    for (QAction* action : m_form->menuPanels->actions()) {
        if (action->text().trimmed() == trimmed)
            m_form->menuPanels->removeAction(action);
    }
    dock->deleteLater();
}

} // namespace ui
