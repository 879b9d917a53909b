// Decoding frames at the widths the views ask for: half-float RGB EXR (scanlines, and tiled in
// 64 x 64 tiles) through OpenImageIO with the conversion to sRGB, and 8-bit PNG through Qt, at
// widths 200, 960 and the full width, cold (a file this process has not decoded) and warm (the
// same file again). Beside each: a minimal OpenImageIO read + colorconvert + nearest resample,
// and a QImageReader with a scaled size.
// Prints per-frame medians in milliseconds and the ratios (ours / stock).
//   bench_imagedecode [frames] [frame width] (default 24 2048; frames are 2048 x 1080 at default)
#include "BenchFrames.h"

#include "image/Image.h"
#include "image/ImageManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString CATEGORY = QStringLiteral("Bench");

QImage ours(const QString& path, int width)
{
    image::Image frame(path, CATEGORY);
    return *frame.data(unsigned(width), CATEGORY)->image();
}

QImage stockQt(const QString& path, int width)
{
    QImageReader reader(path);
    const QSize full = reader.size();
    reader.setScaledSize(QSize(width, int(double(width) / full.width() * full.height())));
    return reader.read();
}

// Per-frame median over the files (cold: each file once) or over repeats of the first (warm).
double measure(const std::function<QImage(const QString&, int)>& decode, const QStringList& files,
               int width, bool warm)
{
    std::vector<double> times;
    if (warm)
        decode(files.first(), width); // the file and the readers are warm from here
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = warm ? files.first() : files[i];
        QElapsedTimer timer;
        timer.start();
        const QImage result = decode(path, width);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (result.width() != width)
            qFatal("%s decoded %d pixels wide, not %d", qPrintable(path), result.width(), width);
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("OCIO");
    QGuiApplication application(argc, argv);
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 24;
    const int frameWidth = argc > 2 ? std::max(64, atoi(argv[2])) : 2048;
    const int frameHeight = frameWidth * 1080 / 2048;
    image::ImageManager::setColorSpace(CATEGORY, QStringLiteral("Detect"));

    QTemporaryDir dir;
    for (int i = 0; i < count; ++i) {
        if (!bench::writeFrame(QStringLiteral("%1/frame%2.exr").arg(dir.path()).arg(i),
                               QStringLiteral("%1/frame%2.png").arg(dir.path()).arg(i), i,
                               frameWidth, frameHeight) ||
            !bench::writeFrame(QStringLiteral("%1/tiled%2.exr").arg(dir.path()).arg(i), QString(),
                               i, frameWidth, frameHeight, 64))
            qFatal("cannot write frame %d", i);
    }
    {
        auto tiled =
            OIIO::ImageInput::open(QStringLiteral("%1/tiled0.exr").arg(dir.path()).toStdString());
        if (!tiled || tiled->spec().tile_width != 64)
            qFatal("the tiled frames are not tiled");
    }
    // Two sets of files, so that each decoder meets its cold files first.
    QStringList exrOurs, exrStock, tiledOurs, tiledStock, pngOurs, pngStock;
    for (int i = 0; i < count; ++i) {
        (i % 2 ? exrStock : exrOurs) << QStringLiteral("%1/frame%2.exr").arg(dir.path()).arg(i);
        (i % 2 ? tiledStock : tiledOurs) << QStringLiteral("%1/tiled%2.exr").arg(dir.path()).arg(i);
        (i % 2 ? pngStock : pngOurs) << QStringLiteral("%1/frame%2.png").arg(dir.path()).arg(i);
    }
    std::printf("frames: %d of %d x %d per set, medians in ms per frame\n", int(exrOurs.size()),
                frameWidth, frameHeight);

    for (const int width : {200, 960, frameWidth}) {
        for (const bool warm : {false, true}) {
            const char* kind = warm ? "warm" : "cold";
            const double exr = measure(ours, exrOurs, width, warm);
            const double exrBase = measure(bench::oiioDecode, exrStock, width, warm);
            const double tiled = measure(ours, tiledOurs, width, warm);
            const double tiledBase = measure(bench::oiioDecode, tiledStock, width, warm);
            const double png = measure(ours, pngOurs, width, warm);
            const double pngBase = measure(stockQt, pngStock, width, warm);
            std::printf("exr %s width %d: ours %.2f ms, oiio read+colorconvert+resample %.2f ms, "
                        "ratio %.2f\n",
                        kind, width, exr, exrBase, exr / exrBase);
            std::printf("tiled exr %s width %d: ours %.2f ms, oiio read+colorconvert+resample "
                        "%.2f ms, ratio %.2f\n",
                        kind, width, tiled, tiledBase, tiled / tiledBase);
            std::printf("png %s width %d: ours %.2f ms, QImageReader scaled %.2f ms, ratio %.2f\n",
                        kind, width, png, pngBase, png / pngBase);
        }
    }
    return 0;
}
