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
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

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

// The file name extensions OpenImageIO has a reader for, lower case.
const std::set<std::string>& oiioReadExtensions()
{
    static const std::set<std::string> extensions = [] {
        ensureOiioReady();
        std::set<std::string> readers;
        for (const std::string& name :
             OIIO::Strutil::splits(OIIO::get_string_attribute("input_format_list"), ","))
            readers.insert(name);
        std::set<std::string> known;
        // "format:ext,ext;format:ext"
        for (const std::string& format :
             OIIO::Strutil::splits(OIIO::get_string_attribute("extension_list"), ";")) {
            const std::vector<std::string> parts = OIIO::Strutil::splits(format, ":");
            if (parts.size() != 2 || !readers.count(parts[0]))
                continue;
            for (const std::string& extension : OIIO::Strutil::splits(parts[1], ","))
                known.insert(OIIO::Strutil::lower(extension));
        }
        return known;
    }();
    return extensions;
}

// The formats Qt has a reader for, lower case, as QImageReader names them.
const QList<QByteArray>& qtReadFormats()
{
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats;
}

// A frame file opened once and found a regular file. Every reader reads that very file, through
// its descriptor or /proc/self/fd of it, never the path again: whoever may write the folder can
// put a FIFO under the name meanwhile, and a reader opening that would wait for good. Qt
// resources are read by name: no one else writes them.
class CheckedFrame
{
public:
    explicit CheckedFrame(const QString& path)
        : m_path(path)
        , m_resource(path.startsWith(QLatin1Char(':')))
    {
        if (m_resource)
            return;
        qint64 size = 0;
        QString error;
        m_fd = util::openRegularFile(path, &size, &error);
    }
    ~CheckedFrame()
    {
        m_extensionInput.reset();
        m_file.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CheckedFrame(const CheckedFrame&) = delete;
    CheckedFrame& operator=(const CheckedFrame&) = delete;

    bool isOpen() const { return m_resource || m_fd >= 0; }

    // Whether the frame is of a kind Qt reads: a resource, a file whose extension names a
    // format Qt reads, and one whose extension names no reader of OpenImageIO that takes its
    // content. Qt's guess from the content alone takes formats without a signature for others:
    // its ICO reader claims TGA files.
    bool qtKind()
    {
        if (m_resource)
            return true;
        if (m_fd < 0)
            return false;
        const QByteArray extension = QFileInfo(m_path).suffix().toLower().toLatin1();
        if (qtReadFormats().contains(extension) ||
            !oiioReadExtensions().count(extension.toStdString()))
            return true;
        if (!m_extensionTried) {
            m_extensionTried = true;
            m_extensionInput = openByExtension();
        }
        return !m_extensionInput;
    }

    // Qt's reader of the file from its start. The path's suffix names the format, as Qt takes
    // it from a file name; the content decides where no handler claims that suffix.
    std::unique_ptr<QImageReader> qtReader()
    {
        if (m_resource)
            return std::make_unique<QImageReader>(m_path, QByteArray());
        if (!m_file) {
            m_file = std::make_unique<QFile>();
            if (!m_file->open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                return std::make_unique<QImageReader>();
        } else if (!m_file->seek(0)) {
            return std::make_unique<QImageReader>();
        }
        return std::make_unique<QImageReader>(m_file.get(),
                                              QFileInfo(m_path).suffix().toLower().toLatin1());
    }

    // OpenImageIO's reader of the file, opened; null when none reads it. The reader the path's
    // extension names is tried first, then every reader, as for opening the path.
    std::unique_ptr<OIIO::ImageInput> oiioInput()
    {
        if (m_fd < 0)
            return nullptr;
        if (m_extensionInput)
            return std::move(m_extensionInput);
        if (!m_extensionTried) {
            m_extensionTried = true;
            if (auto input = openByExtension())
                return input;
        }
        ensureOiioReady();
        auto input = OIIO::ImageInput::open(procName());
        if (!input)
            (void)OIIO::geterror();
        return input;
    }

private:
    std::string procName() const { return "/proc/self/fd/" + std::to_string(m_fd); }

    // The reader the path's extension names, opened on the file; null when there is none or
    // it does not take the content.
    std::unique_ptr<OIIO::ImageInput> openByExtension() const
    {
        ensureOiioReady();
        const std::string extension = QFileInfo(m_path).suffix().toLower().toStdString();
        if (!oiioReadExtensions().count(extension))
            return nullptr;
        // Given a bare extension, OpenImageIO makes that reader without touching a file.
        auto input = OIIO::ImageInput::create(extension);
        OIIO::ImageSpec spec;
        if (input && input->open(procName(), spec))
            return input;
        if (input)
            (void)input->geterror();
        return nullptr;
    }

    const QString m_path;
    const bool m_resource;
    int m_fd = -1;
    std::unique_ptr<QFile> m_file;
    // The extension's reader, opened by qtKind and not yet handed out.
    bool m_extensionTried = false;
    std::unique_ptr<OIIO::ImageInput> m_extensionInput;
};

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
QImage decodeWithOiio(CheckedFrame& file, const QString& path, unsigned width,
                      const QString& category)
{
    auto input = file.oiioInput();
    if (!input)
        return QImage();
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

    // A tiled file is read in whole rows of tiles (OpenImageIO's scanline reading of one dies
    // of a division by zero). Only the first MIP level is read, as for any file.
    const bool tiled = spec.tile_width > 0 || spec.tile_height > 0;
    int bandStep = ROW_BAND;
    if (tiled) {
        if (spec.tile_width < 1 || spec.tile_height < 1 || spec.tile_width > LARGEST_AXIS ||
            spec.tile_height > LARGEST_AXIS || spec.depth != 1)
            return QImage();
        bandStep = std::max(spec.tile_height, ROW_BAND - ROW_BAND % spec.tile_height);
    }
    // A band never has more rows than the frame, and its bytes count against the cap: a tiny
    // file may claim a very wide frame. So do the whole tiles OpenImageIO reads for a band,
    // every channel of them: a tiny file may claim huge tiles.
    const qint64 byteCap = pixelLimit() * OIIO_BYTES_PER_PIXEL;
    const int bandRows = std::min(bandStep, fullHeight);
    const qint64 bandBytes = qint64(fullWidth) * bandRows * qint64(pixelBytes);
    if (bandBytes > byteCap)
        return QImage();
    if (tiled) {
        const auto roundUp = [](qint64 value, qint64 step) {
            return (value + step - 1) / step * step;
        };
        const qint64 tileArea =
            roundUp(fullWidth, spec.tile_width) * roundUp(bandRows, spec.tile_height);
        const qint64 nativeBytes = std::max<qint64>(1, qint64(spec.pixel_bytes(true)));
        if (tileArea > byteCap / nativeBytes / std::max(1, spec.tile_depth))
            return QImage();
    }
    std::vector<char> band(static_cast<size_t>(bandBytes));
    int bandBegin = -1;
    int bandEnd = -1;
    for (int y = 0; y < targetHeight; ++y) {
        const int sourceRow = rows[y];
        if (sourceRow < bandBegin || sourceRow >= bandEnd) {
            bandBegin = sourceRow - sourceRow % bandStep;
            bandEnd = std::min(fullHeight, bandBegin + bandRows);
            const bool read =
                tiled ? input->read_tiles(0, 0, spec.x, spec.x + fullWidth, spec.y + bandBegin,
                                          spec.y + bandEnd, spec.z, spec.z + 1, 0, channels, format,
                                          band.data())
                      : input->read_scanlines(0, 0, spec.y + bandBegin, spec.y + bandEnd, 0, 0,
                                              channels, format, band.data());
            if (!read) {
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
    CheckedFrame file(path);
    if (!file.isOpen())
        return QSize(1, 1);
    if (io::qtFirst(path) && file.qtKind()) {
        const QSize size = file.qtReader()->size();
        if (size.isValid())
            return size;
    }
    auto input = file.oiioInput();
    if (!input)
        return QSize(1, 1);
    const OIIO::ImageSpec& spec = input->spec();
    const QSize size(spec.width, spec.height);
    input->close();
    return size;
}

bool canReadImage(const QString& path)
{
    CheckedFrame file(path);
    if (!file.isOpen())
        return false;
    if (io::qtFirst(path) && file.qtKind() && file.qtReader()->canRead())
        return true;
    auto input = file.oiioInput();
    if (!input)
        return false;
    const OIIO::ImageSpec& spec = input->spec();
    const bool readable = spec.width >= 1 && spec.height >= 1 && spec.nchannels >= 1;
    input->close();
    return readable;
}

namespace io {

bool qtFirst(const QString& path)
{
    static const bool onLinux = util::operatingSystemName() == OS_LINUX;
    return onLinux || path.startsWith(QLatin1Char(':'));
}

QImage readFullSize(const QString& path)
{
    CheckedFrame file(path);
    // Qt reads no frame of a kind it has no reader for, whatever it guesses from the content.
    if (!file.isOpen() || !file.qtKind())
        return QImage();
    const std::unique_ptr<QImageReader> reader = file.qtReader();
    const QSize size = reader->size();
    if (size.isValid() && exceedsPixelLimit(size.width(), size.height()))
        return QImage();
    return reader->read();
}

QImage decodeAtWidth(const QString& path, unsigned width, const QString& category)
{
    CheckedFrame file(path);
    if (!file.isOpen())
        return QImage();
    if (qtFirst(path) && file.qtKind()) {
        const std::unique_ptr<QImageReader> reader = file.qtReader();
        const QSize full = reader->size();
        if (full.isValid()) {
            if (exceedsPixelLimit(full.width(), full.height()))
                return QImage();
            reader->setScaledSize(QSize(int(width), heightAtWidth(width, full)));
        }
        QImage image = reader->read();
        if (!image.isNull())
            return image;
    }
    return decodeWithOiio(file, path, width, category);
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
