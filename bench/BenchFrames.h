#pragma once

// Frames for the image benchmarks: render-like 2K pictures written as half-float EXR and PNG,
// the plain OpenImageIO decode they are compared with, and a few figures.

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

inline double standardDeviation(const std::vector<double>& values)
{
    const double m = mean(values);
    double sum = 0;
    for (double v : values)
        sum += (v - m) * (v - m);
    return values.size() < 2 ? 0 : std::sqrt(sum / double(values.size() - 1));
}

inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Smooth gradients with fine noise, so that compression works as on real frames. Frame i of a
// set differs from the others. The EXR is tiled when a tile size is given.
inline bool writeFrame(const QString& exrPath, const QString& pngPath, int index, int width,
                       int height, int tile = 0)
{
    std::vector<float> pixels(size_t(width) * size_t(height) * 3);
    QImage png(width, height, QImage::Format_RGB888);
    unsigned seed = 12345u + unsigned(index);
    for (int y = 0; y < height; ++y) {
        uchar* line = png.scanLine(y);
        float* row = pixels.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 24) / 255.0f * 0.02f;
            const float pixel[3] = {float(x) / width * 0.8f + noise,
                                    float(y) / height * 0.6f + noise,
                                    0.2f + 0.1f * float((x / 64 + y / 64 + index) % 3) + noise};
            for (int c = 0; c < 3; ++c) {
                row[3 * x + c] = pixel[c];
                line[3 * x + c] = uchar(std::min(255.0f, std::pow(pixel[c], 1 / 2.2f) * 255));
            }
        }
    }
    if (!exrPath.isEmpty()) {
        OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::HALF);
        spec.attribute("oiio:ColorSpace", "Linear");
        spec.attribute("compression", "zip");
        OIIO::ImageSpec floats(width, height, 3, OIIO::TypeDesc::FLOAT);
        OIIO::ImageBuf wrapped(floats, pixels.data());
        OIIO::ImageBuf half(spec);
        half.set_write_tiles(tile, tile);
        if (!half.copy_pixels(wrapped) || !half.write(exrPath.toStdString()))
            return false;
    }
    return pngPath.isEmpty() || png.save(pngPath);
}

// Reads every file once, so that its pages are in memory and the disk is out of the figures.
inline void preRead(const QStringList& files)
{
    for (const QString& path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }
}

// A plain OpenImageIO decode: read, convert from the file's linear light to sRGB (EXR only),
// resample to the width. Thread-safe.
inline QImage oiioDecode(const QString& path, int width)
{
    static OIIO::ColorConfig config("");
    static const auto processor = config.createColorProcessor("Linear", "sRGB");
    OIIO::ImageBuf source(path.toStdString());
    source.read(0, 0, true, OIIO::TypeDesc::HALF);
    OIIO::ImageBuf converted = source;
    if (path.endsWith(QStringLiteral(".exr")))
        converted = OIIO::ImageBufAlgo::colorconvert(source, processor.get(), true);
    const int height =
        int(std::round(converted.spec().height * double(width) / converted.spec().width));
    const OIIO::ImageBuf resized =
        OIIO::ImageBufAlgo::resample(converted, false, OIIO::ROI(0, width, 0, height, 0, 1, 0, 3));
    QImage out(width, height, QImage::Format_RGB888);
    resized.get_pixels(OIIO::ROI(0, width, 0, height, 0, 1, 0, 3), OIIO::TypeDesc::UINT8,
                       out.bits(), 3, out.bytesPerLine());
    return out;
}

// Seconds for the plain decode of every file at the width on a pool of that many threads.
inline double decodeAllSeconds(const QStringList& files, int width, int threads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    QElapsedTimer timer;
    timer.start();
    // Each picture is checked and dropped where it was decoded: only the decoding is measured.
    QList<QFuture<bool>> decodes;
    for (const QString& path : files)
        decodes << QtConcurrent::run(
            &pool, [path, width] { return oiioDecode(path, width).width() == width; });
    for (const QFuture<bool>& decode : decodes) {
        if (!decode.result())
            qFatal("plain decode of a frame failed");
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace bench
