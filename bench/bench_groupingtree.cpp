// The grouped job list at farm scale, beside a stock Qt tree in the same run.
//   bench_groupingtree [JOBS [FEED_SECONDS]]      (default 50000 30)
// Each side runs in a process of its own (so memory figures do not mix): the flat list and the
// grouping tree (user, then status) versus a QStandardItemModel grouped the same way, both shown
// expanded in a QTreeView (offscreen). Printed per side: full build, one batch of 1000 jobs
// moving between groups, memory per job; then the live feed through a sort/filter proxy and a
// view (1000 changed jobs per second, applied every 100 ms, the selected job moving too): the GUI
// thread's busy time per second and its worst stall. The ratios come last.
#include "TreeBench.h"
#include "model/LevelFunction.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace {

using namespace bench;

LevelFunction columnLevel(int column)
{
    return LevelFunction(LevelKeyFunction([column](const std::shared_ptr<type::VornItem>& item) {
                             return item->data(column);
                         }),
                         LevelFunction::defaultOrderFunction());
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
