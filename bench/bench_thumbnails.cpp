// Frame thumbnails, cold: N distinct 2K frames (half-float EXR, then PNG), their pages read in
// beforehand so the disk is out. Measures, in one run:
//  - the asynchronous manager from the first request to the last completion step, beside a
//    plain OpenImageIO decode (read, conversion to sRGB, resample to 200 px) of other files
//    of the same kind on a pool of the same size; the ratio is thumbnail throughput / decode's;
//  - the frame list of those frames under a display: the worst lateness of a 10 ms GUI timer
//    while its thumbnails load, and the longest paint of the thumbnail delegate;
//  - the thumbnail viewer filled with the same paths, until its last picture is in place.
//   bench_thumbnails [frames] [threads] [frame width]    (default 200 5 2048; run under a display)
#include "BenchFrames.h"

#include "image/FuturisticImageManager.h"
#include "image/ImageManager.h"
#include "model/FrameThumbnailDelegate.h"
#include "ui/widget/ThumbnailViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

namespace {

// The two file lists of one kind: ours goes through the thumbnail manager, stock through the plain
// decode. Since they are separate files, neither run profits from what the other has loaded.
struct Set
{
    QStringList ours;
    QStringList stock;
};

// The delegate's paint, timed.
class TimedDelegate : public model::FrameThumbnailDelegate
{
public:
    using FrameThumbnailDelegate::FrameThumbnailDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QElapsedTimer timer;
        timer.start();
        FrameThumbnailDelegate::paint(painter, option, index);
        // Keeps the maximum, not a mean, so one slow paint among thousands still shows.
        longestPaintNs = std::max(longestPaintNs, timer.nsecsElapsed());
        ++paints;
    }
    // paint() is const in the base class, so the figures it gathers have to be mutable.
    mutable qint64 longestPaintNs = 0;
    mutable int paints = 0;
};

// Worst lateness of a 10 ms timer while it runs.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        // Qt's default coarse timer may shift by about 5% of the interval, which the probe would
        // count as lateness.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // The first tick only sets the reference. From the second on, lateness is the gap to
            // the previous tick less 10 ms: ticks at 20 and 47 ms give 17 ms. Early ticks give a
            // negative value, which the starting worst of 0 absorbs.
            if (m_last >= 0)
                m_worstNs = std::max(m_worstNs, now - m_last - 10'000'000);
            m_last = now;
        });
    }
    void start()
    {
        m_worstNs = 0;
        // A time kept from an earlier run belongs to the old clock and must not be compared with
        // the restarted one.
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return m_worstNs / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worstNs = 0;
};

// Queues every path first, then processes events until the manager has nothing pending. The files
// should be new to the manager, since it is not emptied here.
double managerSeconds(const QStringList& files)
{
    auto manager = image::FuturisticImageManager::instance();
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files)
        image::FuturisticImageManager::getImage(path);
    while (manager->pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Read before the check below, so looking up the results is not part of the time.
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (const QString& path : files) {
        // A failed load could finish quickly and pass for high throughput, so a result of another
        // width ends the run. The plain decode is given the same 200 px.
        if (manager->doneImage(path).width() != 200)
            qFatal("%s: no 200 px thumbnail", qPrintable(path));
    }
    return seconds;
}

// Filled by both frameList() and viewer(); the viewer leaves the two paint fields at zero.
struct ListFigures
{
    double seconds = 0;
    double worstLatenessMs = 0;
    double longestPaintMs = 0;
    int paints = 0;
};

ListFigures frameList(const QStringList& files)
{
    // main() has already put these same paths through the manager, so its results must go before a
    // cold run.
    image::FuturisticImageManager::clear();
    QStandardItemModel model;
    model.setColumnCount(2);
    for (int i = 0; i < files.size(); ++i)
        model.appendRow({new QStandardItem(files[i]),
                         new QStandardItem(QStringLiteral("frame %1").arg(i + 1))});
    // Declared after the model, so it is destroyed first and never points to a dead model.
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    // A view does not own a delegate set on it; the parent argument does that. The delegate's
    // figures therefore have to be read before the view goes out of scope.
    auto* delegate = new TimedDelegate(&view);
    view.setItemDelegateForColumn(0, delegate);
    int stored = 0;
    // Each signal counts as one finished thumbnail, and the wait below ends when the count reaches
    // the number of files.
    QObject::connect(delegate, &model::FrameThumbnailDelegate::updateRequired, [&] { ++stored; });
    view.resize(600, 900);
    view.show();
    // Scrolls a page whenever the rows in view have their thumbnails, as a user browsing would.
    QTimer scroller;
    // The step runs on every timeout, whatever has arrived by then. setValue() clamps to the bar's
    // range, so further ticks at the bottom change nothing.
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep());
    });
    LatenessProbe probe;
    QElapsedTimer timer;
    timer.start();
    probe.start();
    scroller.start(50);
    // The limit is ten minutes; the check after the loop turns a run that hits it into a fatal
    // error.
    while (stored < files.size() && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ListFigures figures;
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.worstLatenessMs = probe.stopMs();
    figures.longestPaintMs = delegate->longestPaintNs / 1e6;
    figures.paints = delegate->paints;
    if (stored < files.size())
        qFatal("only %d of %d thumbnails arrived", stored, int(files.size()));
    return figures;
}

ListFigures viewer(const QStringList& files)
{
    image::ImageManager::rawInstance()->clearCategory(QStringLiteral("Thumbnailer"), false);
    ui::widget::ThumbnailViewer wall;
    wall.resize(1000, 800);
    wall.show();
    LatenessProbe probe;
    QElapsedTimer timer;
    timer.start();
    probe.start();
    // Clearing and filling are both inside the measured time.
    wall.clear();
    for (const QString& path : files) {
        wall.addThumbnail(path);
        // Lets the probe's timer fire between paths; without it the whole filling loop would count
        // as one long delay.
        QCoreApplication::processEvents();
    }
    wall.arrangeThumbnails(true);
    // All the frames lie in one temporary directory, so the first path gives the key for all the
    // pictures.
    const QString directory = QFileInfo(files.first()).path();
    // Asks the viewer for its items again on each pass. A null item, or one that is in no scene,
    // means that a picture is still to come.
    const auto placed = [&] {
        for (QGraphicsPixmapItem* item : wall.pictures(directory)) {
            if (!item || !item->scene())
                return false;
        }
        return true;
    };
    while (!placed() && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ListFigures figures;
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.worstLatenessMs = probe.stopMs();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // OpenColorIO takes its configuration from this variable. It is removed before anything is
    // decoded, so the user's colour setup cannot alter the work measured.
    qunsetenv("OCIO");
    QApplication application(argc, argv);
    // atoi() gives 0 for text that is no number, so a bad argument yields the minimum, here 2, and
    // not the default of 200.
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 200;
    const int threads = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int width = argc > 3 ? std::max(64, atoi(argv[3])) : 2048;
    // Integer arithmetic rounds down: 2048 gives 1080, and the smallest width, 64, gives 33.
    const int height = width * 1080 / 2048;
    image::FuturisticImageManager::readPool()->setMaxThreadCount(threads);

    QTemporaryDir dir;
    QMap<QString, Set> sets;
    QStringList all;
    for (const QString& kind : {QStringLiteral("exr"), QStringLiteral("png")}) {
        for (int i = 0; i < count; ++i) {
            sets[kind].ours << QStringLiteral("%1/ours%2.%3").arg(dir.path()).arg(i).arg(kind);
            sets[kind].stock << QStringLiteral("%1/stock%2.%3").arg(dir.path()).arg(i).arg(kind);
        }
        all << sets[kind].ours << sets[kind].stock;
    }
    // Returns only when every file is written, so the reading ahead that follows finds them all.
    QtConcurrent::blockingMap(all, [&](const QString& path) {
        const bool exr = path.endsWith(QStringLiteral(".exr"));
        // The digits of the base name are the frame number: ours12 and stock12 both give 12, so
        // the two lists are made from the same indices.
        const int index = QFileInfo(path).completeBaseName().remove(QRegExp("\\D")).toInt();
        // Exactly one of the two paths is filled in, which selects the format to write.
        if (!bench::writeFrame(exr ? path : QString(), exr ? QString() : path, index, width,
                               height))
            qFatal("cannot write %s", qPrintable(path));
    });
    bench::preRead(all);
    std::printf("%d frames of %d x %d per set, %d threads, platform %s\n", count, width, height,
                threads, qPrintable(QGuiApplication::platformName()));

    QStringList ratios;
    for (const QString& kind : {QStringLiteral("exr"), QStringLiteral("png")}) {
        const double ours = managerSeconds(sets[kind].ours);
        // Runs after the manager has finished, so the two do not compete for the processor.
        const double stock = bench::decodeAllSeconds(sets[kind].stock, 200, threads);
        std::printf("%s: thumbnails %.2f s (%.1f frames/s), raw OpenImageIO decode %.2f s "
                    "(%.1f frames/s)\n",
                    qPrintable(kind), ours, count / ours, stock, count / stock);
        // The frame count cancels out, leaving decode time over thumbnail time: 3 s against 2 s
        // prints 1.50, and above 1 the thumbnails are faster.
        ratios << QStringLiteral("%1 thumbnail throughput / raw decode throughput: %2")
                      .arg(kind)
                      .arg(stock / ours, 0, 'f', 2);
    }
    const ListFigures list = frameList(sets[QStringLiteral("exr")].ours);
    std::printf("frame list (exr): all thumbnails in %.2f s, worst 10 ms timer lateness %.1f ms, "
                "longest delegate paint %.3f ms over %d paints\n",
                list.seconds, list.worstLatenessMs, list.longestPaintMs, list.paints);
    const ListFigures wall = viewer(sets[QStringLiteral("exr")].ours);
    std::printf("thumbnail viewer (exr): %d paths filled until the last replacement in %.2f s, "
                "worst 10 ms timer lateness %.1f ms\n",
                count, wall.seconds, wall.worstLatenessMs);
    std::printf("peak memory %.0f MB\n", bench::peakMegabytes());
    for (const QString& ratio : ratios)
        std::printf("%s\n", qPrintable(ratio));
    // Below 1 the goal is met: a lateness of 25 ms prints 0.50.
    std::printf("worst timer lateness / 50 ms goal: %.2f\n", list.worstLatenessMs / 50.0);
    std::printf("longest paint / 1 ms goal: %.3f\n", list.longestPaintMs);
    return 0;
}
