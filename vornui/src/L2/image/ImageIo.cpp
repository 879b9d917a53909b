#include "image/ImageIo.h"

#include "image/ImageManager.h"
#include "image/ImageSizeCache.h"
#include "logging/LogManager.h"
#include "util/Constants.h"
#include "util/Platform.h"
#include "util/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace image {

namespace {

const QString COLOR_SPACE_SRGB = QStringLiteral("sRGB");
const char* const COLOR_SPACE_ATTRIBUTE = "oiio:ColorSpace";
// Rows read from a file at once: a multiple of every scanline chunk height of EXR, so a chunk
// is decompressed once, and small enough that a thumbnail of a tall frame skips most rows.
constexpr int ROW_BAND = 128;
// Indices are carried through Qt's scaling as 24-bit colours.
constexpr int LARGEST_AXIS = (1 << 24) - 1;
// Bytes per pixel a frame may need in OpenImageIO beyond its colour: a few float channels.
constexpr qint64 OIIO_BYTES_PER_PIXEL = 64;

std::atomic<qint64> g_pixelLimit{qint64(16384) * 16384};

void applyOiioLimits(qint64 pixels)
{
    const qint64 megabytes = std::max<qint64>(1, pixels * OIIO_BYTES_PER_PIXEL / (1024 * 1024));
    OIIO::attribute("limits:imagesize_MB", int(std::min<qint64>(megabytes, INT32_MAX)));
    // Render frames carry many passes, but not thousands of channels.
    OIIO::attribute("limits:channels", 1024);
}

void ensureOiioReady()
{
    static std::once_flag once;
    std::call_once(once, [] { applyOiioLimits(g_pixelLimit.load()); });
}

// OpenImageIO's colour configuration, read once per process. An empty $OCIO is taken as unset:
// OpenImageIO would otherwise fail on it instead of using its built-in spaces.
struct ColorSetup
{
    std::unique_ptr<OIIO::ColorConfig> config;
    QStringList names;
    QString joinedNames;
    std::mutex processorMutex;

    ColorSetup()
    {
        ensureOiioReady();
        const bool named = !qEnvironmentVariableIsEmpty("OCIO");
        if (!named && qEnvironmentVariableIsSet("OCIO"))
            qunsetenv("OCIO");
        config = std::make_unique<OIIO::ColorConfig>("");
        // Without $OCIO OpenImageIO reports a missing file name although its built-in spaces
        // serve; only a configuration that was named and failed is worth a line.
        const std::string error = config->geterror();
        if (named && !error.empty())
            logging::LogManager::log(
                LOG_LEVEL_ERROR,
                QStringLiteral("Could not read the colour configuration %1: %2")
                    .arg(qEnvironmentVariable("OCIO"), QString::fromStdString(error)),
                QStringLiteral(__FILE__), __LINE__);
        for (const auto& name : config->getColorSpaceNames())
            names << QString::fromStdString(name);
        joinedNames = names.join(QStringLiteral("\n\t\t"));
    }

    bool knows(const QString& name) const { return names.contains(name, Qt::CaseInsensitive); }

    OIIO::ColorProcessorHandle toSrgb(const QString& name)
    {
        std::lock_guard<std::mutex> lock(processorMutex);
        return config->createColorProcessor(name.toStdString(), COLOR_SPACE_SRGB.toStdString());
    }
};

ColorSetup& colorSetup()
{
    static ColorSetup setup;
    return setup;
}

std::atomic<bool> g_unknownSpaceWarned{false};

void warnUnknownColorSpace(const QString& name, const QString& path)
{
    if (name.isEmpty() || g_unknownSpaceWarned.exchange(true))
        return;
    logging::LogManager::log(
        LOG_LEVEL_WARNING,
        QStringLiteral("Color space '%1' not supported by OCIO, skipped color conversion of %2")
            .arg(name, path),
        QStringLiteral(__FILE__), __LINE__);
    logging::LogManager::log(LOG_LEVEL_WARNING,
                             QStringLiteral("\tColor spaces supported by OCIO are:\n\t\t%1")
                                 .arg(colorSetup().joinedNames),
                             QStringLiteral(__FILE__), __LINE__);
}

std::string nativePath(const QString& path)
{
    return path.toUtf8().toStdString();
}

QString colorSpaceOf(const OIIO::ImageSpec& spec, const QString& category)
{
    const QString chosen = ImageManager::colorSpace(category);
    if (chosen != COLOR_SPACE_DETECT)
        return chosen;
    const OIIO::ParamValue* attribute = spec.find_attribute(COLOR_SPACE_ATTRIBUTE);
    return attribute ? QString::fromStdString(attribute->get_string()) : QString();
}

// Converts in place from the named space to sRGB, as the frame's category asks.
bool convertToSrgb(OIIO::ImageBuf& buffer, const QString& name, const QString& path)
{
    ColorSetup& setup = colorSetup();
    if (!setup.knows(name)) {
        warnUnknownColorSpace(name, path);
        return true;
    }
    if (name == COLOR_SPACE_SRGB)
        return true;
    const OIIO::ColorProcessorHandle processor = setup.toSrgb(name);
    if (!processor)
        return true;
    buffer = OIIO::ImageBufAlgo::colorconvert(buffer, processor.get(), true);
    if (buffer.has_error()) {
        (void)buffer.geterror();
        return false;
    }
    return true;
}

// The buffer's first three channels as 8-bit RGB; one channel is spread to grey.
QImage toRgb888(const OIIO::ImageBuf& buffer)
{
    const OIIO::ImageSpec& spec = buffer.spec();
    QImage out(spec.width, spec.height, QImage::Format_RGB888);
    if (out.isNull())
        return out;
    const int channels = std::min(spec.nchannels, 3);
    const OIIO::ROI roi(spec.x, spec.x + spec.width, spec.y, spec.y + spec.height, 0, 1, 0,
                        channels);
    if (channels == 3) {
        buffer.get_pixels(roi, OIIO::TypeDesc::UINT8, out.bits(), 3, out.bytesPerLine());
        return out;
    }
    std::vector<unsigned char> grey(size_t(spec.width) * spec.height);
    buffer.get_pixels(OIIO::ROI(roi.xbegin, roi.xend, roi.ybegin, roi.yend, 0, 1, 0, 1),
                      OIIO::TypeDesc::UINT8, grey.data());
    for (int y = 0; y < spec.height; ++y) {
        uchar* line = out.scanLine(y);
        const unsigned char* source = grey.data() + size_t(y) * spec.width;
        for (int x = 0; x < spec.width; ++x)
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = source[x];
    }
    return out;
}

// Reads only the pixels a nearest-pixel scale to width x height keeps, then converts them.
// Both steps work pixel by pixel, so this gives the bytes of converting the whole frame and
// scaling it afterwards.
QImage decodeWithOiio(const QString& path, unsigned width, const QString& category)
{
    ensureOiioReady();
    auto input = OIIO::ImageInput::open(nativePath(path));
    if (!input) {
        (void)OIIO::geterror();
        return QImage();
    }
    const OIIO::ImageSpec spec = input->spec();
    const int fullWidth = spec.width;
    const int fullHeight = spec.height;
    if (fullWidth < 1 || fullHeight < 1 || spec.nchannels < 1 ||
        exceedsPixelLimit(fullWidth, fullHeight) || fullWidth > LARGEST_AXIS ||
        fullHeight > LARGEST_AXIS)
        return QImage();
    const double wantedHeight = std::round(fullHeight * (double(width) / fullWidth));
    if (wantedHeight < 1 || width > unsigned(LARGEST_AXIS) || wantedHeight > LARGEST_AXIS ||
        exceedsPixelLimit(width, qint64(wantedHeight)))
        return QImage();
    const int targetWidth = int(width);
    const int targetHeight = int(wantedHeight);

    // Colour and alpha: the conversion unpremultiplies by the frame's alpha channel.
    const int alpha = spec.alpha_channel < spec.nchannels ? spec.alpha_channel : -1;
    const int channels = std::max(std::min(spec.nchannels, 3), alpha + 1);
    const OIIO::TypeDesc format = spec.format;
    const size_t pixelBytes = size_t(channels) * format.size();

    const bool same = targetWidth == fullWidth && targetHeight == fullHeight;
    QVector<int> columns;
    QVector<int> rows;
    if (same) {
        columns.resize(fullWidth);
        std::iota(columns.begin(), columns.end(), 0);
        rows.resize(fullHeight);
        std::iota(rows.begin(), rows.end(), 0);
    } else {
        columns = io::nearestPixelMap(fullWidth, targetWidth, Qt::Horizontal);
        rows = io::nearestPixelMap(fullHeight, targetHeight, Qt::Vertical);
    }

    OIIO::ImageSpec kept(targetWidth, targetHeight, channels, format);
    kept.alpha_channel = alpha;
    kept.channelnames.assign(spec.channelnames.begin(), spec.channelnames.begin() + channels);
    OIIO::ImageBuf buffer(kept);
    auto* target = static_cast<char*>(buffer.localpixels());
    if (!target)
        return QImage();

    // A band never has more rows than the frame, and its bytes count against the cap: a tiny
    // file may claim a very wide frame.
    const int bandRows = std::min(ROW_BAND, fullHeight);
    const qint64 bandBytes = qint64(fullWidth) * bandRows * qint64(pixelBytes);
    if (bandBytes > pixelLimit() * OIIO_BYTES_PER_PIXEL)
        return QImage();
    std::vector<char> band(static_cast<size_t>(bandBytes));
    int bandBegin = -1;
    int bandEnd = -1;
    for (int y = 0; y < targetHeight; ++y) {
        const int sourceRow = rows[y];
        if (sourceRow < bandBegin || sourceRow >= bandEnd) {
            bandBegin = sourceRow - sourceRow % ROW_BAND;
            bandEnd = std::min(fullHeight, bandBegin + bandRows);
            if (!input->read_scanlines(0, 0, spec.y + bandBegin, spec.y + bandEnd, 0, 0, channels,
                                       format, band.data())) {
                (void)input->geterror();
                return QImage();
            }
        }
        const char* sourceLine =
            band.data() + size_t(sourceRow - bandBegin) * fullWidth * pixelBytes;
        char* targetLine = target + size_t(y) * targetWidth * pixelBytes;
        for (int x = 0; x < targetWidth; ++x)
            std::memcpy(targetLine + x * pixelBytes, sourceLine + columns[x] * pixelBytes,
                        pixelBytes);
    }
    input->close();

    if (!convertToSrgb(buffer, colorSpaceOf(spec, category), path))
        return QImage();
    return toRgb888(buffer);
}

} // namespace

qint64 pixelLimit()
{
    return g_pixelLimit.load();
}

void setPixelLimit(qint64 pixels)
{
    g_pixelLimit.store(std::max<qint64>(1, pixels));
    applyOiioLimits(g_pixelLimit.load());
}

bool exceedsPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height > g_pixelLimit.load();
}

int heightAtWidth(unsigned width, const QSize& full)
{
    if (full.width() < 1 || full.height() < 1)
        return int(std::min<unsigned>(width, INT32_MAX));
    return int(std::min<double>(double(width) / full.width() * full.height(), INT32_MAX));
}

QStringList availableColorSpaces()
{
    return colorSetup().names;
}

QSize readImageSize(const QString& path)
{
    if (!io::isRegularFile(path))
        return QSize(1, 1);
    if (io::qtFirst(path)) {
        QImageReader reader(path, QByteArray());
        const QSize size = reader.size();
        if (size.isValid())
            return size;
    }
    ensureOiioReady();
    auto input = OIIO::ImageInput::open(nativePath(path));
    if (!input) {
        (void)OIIO::geterror();
        return QSize(1, 1);
    }
    const OIIO::ImageSpec& spec = input->spec();
    const QSize size(spec.width, spec.height);
    input->close();
    return size;
}

bool canReadImage(const QString& path)
{
    if (!io::isRegularFile(path))
        return false;
    if (io::qtFirst(path)) {
        QImageReader reader(path, QByteArray());
        if (reader.canRead())
            return true;
    }
    ensureOiioReady();
    auto input = OIIO::ImageInput::open(nativePath(path));
    if (!input) {
        (void)OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec& spec = input->spec();
    const bool readable = spec.width >= 1 && spec.height >= 1 && spec.nchannels >= 1;
    input->close();
    return readable;
}

namespace io {

bool isRegularFile(const QString& path)
{
    if (path.startsWith(QLatin1Char(':')))
        return true;
    qint64 size = 0;
    QString error;
    const int fd = util::openRegularFile(path, &size, &error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool qtFirst(const QString& path)
{
    static const bool onLinux = util::operatingSystemName() == OS_LINUX;
    return onLinux || path.startsWith(QLatin1Char(':'));
}

QImage readFullSize(const QString& path)
{
    if (!isRegularFile(path))
        return QImage();
    QImageReader reader(path, QByteArray());
    const QSize size = reader.size();
    if (size.isValid() && exceedsPixelLimit(size.width(), size.height()))
        return QImage();
    return reader.read();
}

QImage decodeAtWidth(const QString& path, unsigned width, const QString& category)
{
    if (!isRegularFile(path))
        return QImage();
    if (qtFirst(path)) {
        QImageReader reader(path, QByteArray());
        const QSize full = reader.size();
        if (full.isValid()) {
            if (exceedsPixelLimit(full.width(), full.height()))
                return QImage();
            reader.setScaledSize(QSize(int(width), heightAtWidth(width, full)));
        }
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return decodeWithOiio(path, width, category);
}

QVector<int> nearestPixelMap(int from, int to, Qt::Orientation axis)
{
    QVector<int> map(std::max(to, 0));
    if (from < 1 || to < 1)
        return map;
    // Each source pixel carries its own index as a colour through the very scaling that the
    // full picture gets along that axis.
    const bool horizontal = axis == Qt::Horizontal;
    QImage indices(horizontal ? QSize(from, 1) : QSize(1, from), QImage::Format_RGB888);
    const auto pixel = [horizontal](QImage& image, int i) {
        return horizontal ? image.scanLine(0) + 3 * i : image.scanLine(i);
    };
    for (int i = 0; i < from; ++i) {
        uchar* rgb = pixel(indices, i);
        rgb[0] = uchar(i >> 16);
        rgb[1] = uchar(i >> 8);
        rgb[2] = uchar(i);
    }
    QImage scaled = indices.scaled(horizontal ? QSize(to, 1) : QSize(1, to), Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
    for (int i = 0; i < to; ++i) {
        const uchar* rgb = pixel(scaled, i);
        map[i] = (int(rgb[0]) << 16) | (int(rgb[1]) << 8) | rgb[2];
    }
    return map;
}

} // namespace io
} // namespace image
