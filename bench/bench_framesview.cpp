// The frames list of a long job on the window's thread, beside a stock view in the same run.
//   bench_framesview [FRAMES...]      (default 100000 1000000)
// Ours: the frame model, the frames filter proxy and view set up as the window has them. Stock:
// a QTreeView over a plain QSortFilterProxyModel over the same frame model. Per size: the window-thread time
// of showing the rows (the longest pass of the event loop: the proxy's row map, the view's
// layout) and of showing a new order (rows built and sorted on the pool), then stock / ours;
// first the same rows in a view without a proxy (the view's own share).
#include "model/CustomFieldFilterProxyModel.h"
#include "model/FrameModel.h"
#include "supervisor/record/VornJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QThreadPool>
#include <QTreeView>

#include <cstdio>

namespace {

// Runs the events until the frame model is idle and the view has laid out; the longest single
// pass of the event loop on this thread (the window's hold).
double longestHold(model::FrameModel& frames)
{
    double longest = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (frames.isBusy() || quiet.elapsed() < 300) {
        if (frames.isBusy())
            quiet.restart();
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        longest = qMax(longest, pass.nsecsElapsed() / 1e6);
    }
    return longest;
}

void measure(int count)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = 7;
    job->agenda.reserve(count);
    for (int frame = 1; frame <= count; ++frame) {
        type::VornWork work;
        work.id = frame;
        work.name = QString::number(frame);
        work.status = QStringLiteral("pending");
        job->agenda.append(work);
    }

    model::FrameModel frames;
    model::CustomFieldFilterProxyModel proxy({2, 3, 7, 8});
    proxy.setSourceModel(&frames);
    proxy.addPairColumn(2);
    proxy.sortInSource([&frames](int column, Qt::SortOrder order, model::SortRule rule) {
        frames.sortRows(column, order, rule);
    });
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&proxy);
    view.setSortingEnabled(true);
    view.sortByColumn(1, Qt::AscendingOrder);
    view.resize(1200, 800);
    view.show();
    QCoreApplication::processEvents();

    frames.update(job);
    const double select = longestHold(frames);
    view.sortByColumn(3, Qt::DescendingOrder);
    const double sort = longestHold(frames);

    // Stock: the same rows, unsorted, behind a sorting proxy that keeps the source's order.
    model::FrameModel plain;
    QSortFilterProxyModel stockProxy;
    stockProxy.setSourceModel(&plain);
    QTreeView stockView;
    stockView.setUniformRowHeights(true);
    stockView.setModel(&stockProxy);
    stockView.resize(1200, 800);
    stockView.show();
    QCoreApplication::processEvents();
    plain.update(job);
    const double stock = longestHold(plain);

    // Without a proxy: what the view alone costs.
    model::FrameModel bare;
    QTreeView bareView;
    bareView.setUniformRowHeights(true);
    bareView.setModel(&bare);
    bareView.resize(1200, 800);
    bareView.show();
    QCoreApplication::processEvents();
    bare.update(job);
    std::printf("view_alone_hold_ms %.1f\n", longestHold(bare));

    std::printf("frames %d\nselect_hold_ms %.1f\nsort_hold_ms %.1f\nstock_show_hold_ms %.1f\n"
                "ratio_stock_to_select %.2f\n",
                count, select, sort, stock, stock / qMax(0.001, select));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<int> sizes;
    for (const QString& arg : app.arguments().mid(1))
        sizes.append(arg.toInt());
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    for (int count : sizes)
        measure(count);
    return 0;
}
