// Preview playback of N distinct 2K half-float EXR frames (pages read in beforehand), at proxy
// 1.0 and 0.5, at 24 fps and at 1000 fps (as fast as it goes), with the read pool at the given
// size. Each case plays a first pass (nothing decoded before: the read-ahead window is filled,
// its delay reported, then play starts) and a cached pass. From frameChanged time stamps: the
// achieved rate, mean and standard deviation of the interval, and the frames shown more than
// one period late; beside the plain decode rate of the same frames; and the peak memory.
//   bench_preview [frames] [threads] [frame width]    (default 100 8 2048; run under a display)
#include "BenchFrames.h"

#include "image/ImageManager.h"
#include "process/ProcessEngine.h"
#include "ui/widget/Previewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRunnable>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

using ui::widget::Previewer;

namespace {

const QString PREVIEWER = QStringLiteral("Previewer");

struct Pass
{
    double fps = 0;
    double meanMs = 0;
    double deviationMs = 0;
    double worstMs = 0;
    int late = 0; // shown more than one period after it was due
};

Pass play(Previewer& previewer, double fps, int frames)
{
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    const auto connection = QObject::connect(&previewer, &Previewer::frameChanged,
                                             [&](int) { stamps.push_back(clock.nsecsElapsed()); });
    previewer.setFps(fps);
    previewer.setPlay(true);
    while (previewer.isPlaying())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    QObject::disconnect(connection);
    if (int(stamps.size()) != frames - 1)
        qFatal("%d frames shown of %d", int(stamps.size()), frames - 1);
    std::vector<double> intervals;
    for (size_t i = 1; i < stamps.size(); ++i)
        intervals.push_back((stamps[i] - stamps[i - 1]) / 1e6);
    const double periodMs = 1000.0 / fps;
    Pass pass;
    pass.fps = (stamps.size() - 1) / ((stamps.back() - stamps.front()) / 1e9);
    pass.meanMs = bench::mean(intervals);
    pass.deviationMs = bench::standardDeviation(intervals);
    for (double interval : intervals) {
        pass.worstMs = std::max(pass.worstMs, interval);
        pass.late += interval > 2 * periodMs ? 1 : 0;
    }
    return pass;
}

void print(const char* name, double proxy, double fps, const Pass& pass)
{
    std::printf("  %s, proxy %.1f, %g fps: achieved %.1f fps, interval mean %.2f ms, sd %.2f ms, "
                "worst %.1f ms, %d late by more than a period\n",
                name, proxy, fps, pass.fps, pass.meanMs, pass.deviationMs, pass.worstMs, pass.late);
}

} // namespace

int main(int argc, char** argv)
{
    qunsetenv("OCIO");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(4, atoi(argv[1])) : 100;
    const int threads = argc > 2 ? std::max(1, atoi(argv[2])) : 8;
    const int width = argc > 3 ? std::max(64, atoi(argv[3])) : 2048;
    const int height = width * 1080 / 2048;

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QStringLiteral("%1/frame%2.exr").arg(dir.path()).arg(i, 4, 10, QLatin1Char('0'));
    QtConcurrent::blockingMap(files, [&](const QString& path) {
        if (!bench::writeFrame(path, QString(), files.indexOf(path), width, height))
            qFatal("cannot write %s", qPrintable(path));
    });
    bench::preRead(files);

    // The read pool exists after its first task.
    const QString poolName = image::ImageManager::readPoolName(PREVIEWER);
    process::ProcessEngine::run(poolName, QRunnable::create([] {}));
    process::ProcessEngine::pool(poolName)->setMaxThreadCount(threads);

    std::printf("%d frames of %d x %d half-float EXR, read pool %d threads, platform %s\n", count,
                width, height, threads, qPrintable(QGuiApplication::platformName()));
    QStringList ratios;
    for (const double proxy : {1.0, 0.5}) {
        const int proxyWidth = std::max(1, int(width * proxy));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < std::min(count, 10); ++i)
            bench::oiioDecode(files[i], proxyWidth);
        const double single = std::min(count, 10) / (timer.nsecsElapsed() / 1e9);
        const double parallel = count / bench::decodeAllSeconds(files, proxyWidth, threads);
        std::printf("proxy %.1f: plain OpenImageIO decode %.1f frames/s on one thread, %.1f "
                    "frames/s on %d\n",
                    proxy, single, parallel, threads);

        for (const double fps : {24.0, 1000.0}) {
            Previewer previewer;
            previewer.resize(1280, 720);
            previewer.show();
            while (!previewer.isValid())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            image::ImageManager::rawInstance()->clearCategory(PREVIEWER, true);
            previewer.setProxyScale(proxy);
            previewer.setLoop(false);
            for (const QString& path : files)
                previewer.addFrame(path);
            timer.restart();
            previewer.showFrame(0);
            // The read-ahead window is sized by the frame on screen.
            while (previewer.isDecoding())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            previewer.fillReadAhead();
            while (previewer.readAheadReady() < previewer.readAheadSize())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            const double fillMs = timer.nsecsElapsed() / 1e6;
            const int window = previewer.readAheadSize();
            const Pass first = play(previewer, fps, count);
            previewer.showFrame(0);
            const Pass cached = play(previewer, fps, count);
            std::printf("  proxy %.1f, %g fps: read-ahead window of %d frames filled in %.0f ms\n",
                        proxy, fps, window, fillMs);
            print("first pass", proxy, fps, first);
            print("cached pass", proxy, fps, cached);
            ratios << QStringLiteral("proxy %1 %2 fps: first pass %3 of the rate, cached %4; "
                                     "decode on %5 threads / achieved first pass %6")
                          .arg(proxy, 0, 'f', 1)
                          .arg(fps)
                          .arg(first.fps / fps, 0, 'f', 3)
                          .arg(cached.fps / fps, 0, 'f', 3)
                          .arg(threads)
                          .arg(parallel / first.fps, 0, 'f', 2);
            previewer.clear();
        }
    }
    std::printf("peak memory %.0f MB\n", bench::peakMegabytes());
    for (const QString& ratio : ratios)
        std::printf("%s\n", qPrintable(ratio));
    return 0;
}
