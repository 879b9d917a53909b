// The grouped job list at farm scale, beside a stock Qt tree in the same run.
//   bench_groupingtree [JOBS [FEED_SECONDS]]      (default 50000 30)
// Each side runs in a process of its own (so memory figures do not mix): the flat list and the
// grouping tree (user, then status) versus a QStandardItemModel grouped the same way, both shown
// expanded in a QTreeView (offscreen). Printed per side: full build, one batch of 1000 jobs
// moving between groups, memory per job; then the live feed through a sort/filter proxy and a
// view (1000 changed jobs per second, applied every 100 ms, the selected job moving too): the GUI
// thread's busy time per second and its worst stall. The ratios come last.
#include "model/LevelFunction.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "supervisor/record/VornJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

const QStringList COLUMNS{"ID",  "Progress",  "Status",  "Name",    "Priority", "User",
                          "ETA", "Submitted", "Started", "Average", "Complete", "Slots"};
const QStringList STATUSES{"pending", "running", "complete", "failed", "blocked", "suspended"};

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QString userOf(int id)
{
    return QStringLiteral("user%1").arg(id % 40, 2, 10, QLatin1Char('0'));
}

type::VornItemData row(int id, const QString& status)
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

type::VornItemModelData allJobs(int count)
{
    type::VornItemModelData batch;
    for (int id = 1; id <= count; ++id)
        batch.insert(id, row(id, STATUSES[id % STATUSES.size()]));
    return batch;
}

// 1000 jobs whose status moves on: each leaves its group for another.
type::VornItemModelData movingBatch(int count, int round, int size = 1000)
{
    type::VornItemModelData batch;
    QRandomGenerator random(quint32(round + 1));
    size = std::min(size, count);
    while (batch.size() < size) {
        const int id = 1 + int(random.bounded(count));
        batch.insert(id, row(id, STATUSES[(id + round + 1) % STATUSES.size()]));
    }
    return batch;
}

LevelFunction columnLevel(int column)
{
    return LevelFunction(LevelKeyFunction([column](const std::shared_ptr<type::VornItem>& item) {
                             return item->data(column);
                         }),
                         LevelFunction::defaultOrderFunction());
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void print(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// --- this program's models ------------------------------------------------------------------

struct Ours
{
    model::VornItemModel flat{COLUMNS};
    model::VornItemCustomTreeProxyModel tree;

    void build(const type::VornItemModelData& jobs)
    {
        // As a list dock does: an empty tree with its levels, then the first fetch, which the
        // tree takes in one rebuild.
        tree.setSourceModel(&flat);
        for (int column : {5, 2}) {
            const LevelFunction level = columnLevel(column);
            tree.addLevel(level.key, level.groupOrder);
        }
        flat.refresh(jobs);
        tree.refresh(jobs);
    }

    void apply(const type::VornItemModelData& batch)
    {
        flat.refresh(batch);
        tree.refresh(batch);
    }
};

// Full build shown in an expanded view, memory per job, and one batch of 1000 moving jobs, for
// one side in the process that runs it. `apply` may print its own shares of the batch.
template<typename Side, typename Shown, typename Apply>
void measureSide(int count, Shown shown, Apply apply)
{
    type::VornItemModelData jobs = allJobs(count);
    malloc_trim(0);
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    auto side = std::make_unique<Side>();
    side->build(jobs);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(shown(*side));
    view.expandAll();
    view.resize(1200, 800);
    view.show();
    settle();
    print("build_ms", timer.elapsed());
    jobs.clear();
    malloc_trim(0);
    print("memory_per_job_bytes", (residentMegabytes() - before) * 1024 * 1024 / count);

    const type::VornItemModelData moving = movingBatch(count, 1);
    timer.restart();
    apply(*side, moving, timer);
    settle();
    print("batch_ms", timer.nsecsElapsed() / 1e6);
}

void runOurs(int count)
{
    measureSide<Ours>(
        count, [](Ours& ours) { return &ours.tree; },
        [](Ours& ours, const type::VornItemModelData& moving, const QElapsedTimer& timer) {
            ours.flat.refresh(moving);
            print("batch_flat_ms", timer.nsecsElapsed() / 1e6);
            ours.tree.refresh(moving);
            print("batch_models_ms", timer.nsecsElapsed() / 1e6);
        });
}

void runFeed(int count, int seconds)
{
    Ours ours;
    ours.build(allJobs(count));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&ours.tree);
    proxy.setDynamicSortFilter(true);
    proxy.sort(0);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&proxy);
    view.expandAll();
    view.resize(1200, 800);
    view.show();
    settle();

    const int selectedId = 4242 % count + 1;
    auto select = [&] {
        const QList<QModelIndex> rows = ours.tree.indexesOfId(selectedId);
        if (rows.isEmpty())
            return false;
        view.selectionModel()->select(proxy.mapFromSource(rows.first()),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
        return true;
    };
    select();

    double busyMs = 0;
    double worstMs = 0;
    int flushes = 0;
    bool selectionKept = true;
    QElapsedTimer wall;
    wall.start();
    QTimer feed;
    feed.setInterval(100);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        QElapsedTimer spent;
        spent.start();
        type::VornItemModelData batch = movingBatch(count, 1000 + flushes, 100);
        // The selected job moves every second flush.
        if (flushes % 2 == 0)
            batch.insert(selectedId, row(selectedId, STATUSES[flushes / 2 % STATUSES.size()]));
        ours.apply(batch);
        if (view.selectionModel()->selectedRows().isEmpty())
            selectionKept = select() && selectionKept;
        settle();
        const double ms = spent.nsecsElapsed() / 1e6;
        busyMs += ms;
        worstMs = std::max(worstMs, ms);
        if (++flushes >= seconds * 10)
            QCoreApplication::quit();
    });
    feed.start();
    QCoreApplication::exec();
    print("feed_busy_ms_per_s", busyMs / (wall.elapsed() / 1000.0));
    print("feed_worst_stall_ms", worstMs);
    print("feed_selection_kept", selectionKept ? 1 : 0);
}

// --- the stock comparison -------------------------------------------------------------------

struct Stock
{
    QStandardItemModel model;
    QHash<int, QStandardItem*> idItems;
    QHash<QString, QStandardItem*> userGroups;
    QHash<QString, QStandardItem*> statusGroups; // "user/status"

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

    void relabel()
    {
        for (auto it = statusGroups.begin(); it != statusGroups.end(); ++it)
            it.value()->setText(QStringLiteral("%1 (%2)")
                                    .arg(it.key().section('/', 1))
                                    .arg(it.value()->rowCount()));
    }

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

    void apply(const type::VornItemModelData& batch)
    {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            QStandardItem* first = idItems.value(it.key().toInt());
            QStandardItem* group = first->parent();
            const QList<QStandardItem*> rowItems = group->takeRow(first->row());
            for (int column = 0; column < rowItems.size(); ++column)
                rowItems[column]->setData(it->values.value(column), Qt::DisplayRole);
            groupFor(it->values.value(5).toString(), it->values.value(2).toString())
                ->appendRow(rowItems);
        }
        relabel();
    }
};

void runStock(int count)
{
    measureSide<Stock>(
        count, [](Stock& stock) { return &stock.model; },
        [](Stock& stock, const type::VornItemModelData& moving, const QElapsedTimer&) {
            stock.apply(moving);
        });
}

QMap<QString, double> runPart(const QString& part, int count, int seconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--part"), part, QString::number(count), QString::number(seconds)});
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 2)
            figures.insert(QString::fromLatin1(words[0]), words[1].toDouble());
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--part")) {
        const int count = args.value(3).toInt();
        const int seconds = args.value(4).toInt();
        if (args.value(2) == QLatin1String("ours"))
            runOurs(count);
        else if (args.value(2) == QLatin1String("stock"))
            runStock(count);
        else
            runFeed(count, seconds);
        return 0;
    }

    const int count = args.size() > 1 ? args.value(1).toInt() : 50000;
    const int seconds = args.size() > 2 ? args.value(2).toInt() : 30;
    std::printf("jobs %d\n", count);
    const QMap<QString, double> ours = runPart(QStringLiteral("ours"), count, seconds);
    const QMap<QString, double> stock = runPart(QStringLiteral("stock"), count, seconds);
    for (const char* key : {"build_ms", "batch_ms", "memory_per_job_bytes"}) {
        std::printf("tree_%s %.3f\n", key, ours.value(key));
        std::printf("stock_%s %.3f\n", key, stock.value(key));
    }
    const QMap<QString, double> feed = runPart(QStringLiteral("feed"), count, seconds);
    for (auto it = feed.cbegin(); it != feed.cend(); ++it)
        std::printf("%s %.3f\n", qPrintable(it.key()), it.value());
    for (const char* key : {"build_ms", "batch_ms", "memory_per_job_bytes"}) {
        const double denominator = stock.value(key);
        std::printf("ratio_%s %.3f\n", key, denominator > 0 ? ours.value(key) / denominator : 0.0);
    }
    return 0;
}
