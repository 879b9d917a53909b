#pragma once

// Frame files written at test time with OpenImageIO (or Qt for the formats Qt reads).

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include "util/AssertionFailureError.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fixture {

struct ExrOptions
{
    int channels = 3;
    OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT;
    // Empty: the file carries no colour-space attribute.
    QString colorSpace = QStringLiteral("Linear");
};

inline OIIO::ImageSpec specOf(int width, int height, const ExrOptions& options)
{
    OIIO::ImageSpec spec(width, height, options.channels, options.type);
    if (options.channels == 4)
        spec.alpha_channel = 3;
    if (!options.colorSpace.isEmpty())
        spec.attribute("oiio:ColorSpace", options.colorSpace.toStdString());
    return spec;
}

// Every pixel the same value in every colour channel (alpha 1).
inline bool writeFlat(const QString& path, int width, int height, float value,
                      const ExrOptions& options = {})
{
    OIIO::ImageBuf buffer(specOf(width, height, options));
    std::vector<float> pixel(size_t(options.channels), value);
    if (options.channels == 4)
        pixel[3] = 1.0f;
    OIIO::ImageBufAlgo::fill(buffer, pixel);
    return buffer.write(path.toStdString());
}

// A picture in which neighbouring pixels differ, so that a wrong pick shows; with four
// channels the alpha varies too (premultiplied colour, as renderers write it). Float pixels,
// row by row.
inline std::vector<float> patternPixels(int width, int height, int channels)
{
    std::vector<float> pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* pixel = pixels.data() + (size_t(y) * width + x) * channels;
            const float alpha = channels == 4 ? float((x * 7 + y * 3) % 11) / 10.0f : 1.0f;
            pixel[0] = float((x * 13 + y * 7) % 97) / 96.0f * 1.3f * alpha;
            if (channels > 1)
                pixel[1] = float((x * 5 + y * 11) % 89) / 88.0f * alpha;
            if (channels > 2)
                pixel[2] = float((x + y * 3) % 53) / 52.0f * 0.7f * alpha;
            if (channels == 4)
                pixel[3] = alpha;
        }
    }
    return pixels;
}

inline bool writePattern(const QString& path, int width, int height, const ExrOptions& options = {})
{
    OIIO::ImageBuf buffer(specOf(width, height, options));
    const std::vector<float> pixels = patternPixels(width, height, options.channels);
    buffer.set_pixels(OIIO::ROI::All(), OIIO::TypeDesc::FLOAT, pixels.data());
    return buffer.write(path.toStdString());
}

struct TileOptions
{
    int tile = 16;
    // Where the data window starts.
    int x = 0;
    int y = 0;
    // Lower levels are flat 0.9, so that a read of a level other than the first shows.
    bool mipmapped = false;
};

// Float pixels, row by row, written tile by tile through the format's ImageOutput; false when
// the format cannot write tiles (or MIP levels when asked).
inline bool writeTiled(const QString& path, int width, int height, const std::vector<float>& pixels,
                       const ExrOptions& options, const TileOptions& tiles)
{
    const std::string name = path.toStdString();
    auto out = OIIO::ImageOutput::create(name);
    if (!out || !out->supports("tiles") || (tiles.mipmapped && !out->supports("mipmap")))
        return false;
    OIIO::ImageSpec spec = specOf(width, height, options);
    spec.tile_width = spec.tile_height = tiles.tile;
    spec.x = tiles.x;
    spec.y = tiles.y;
    spec.full_x = spec.full_y = 0;
    spec.full_width = tiles.x + width;
    spec.full_height = tiles.y + height;
    if (tiles.mipmapped)
        spec.attribute("textureformat", "Plain Texture");
    if (pixels.size() != size_t(width) * height * options.channels || !out->open(name, spec) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()))
        return false;
    for (int w = width, h = height; tiles.mipmapped && (w > 1 || h > 1);) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        OIIO::ImageSpec level = spec;
        level.width = w;
        level.height = h;
        std::vector<float> flat(size_t(w) * h * options.channels, 0.9f);
        if (!out->open(name, level, OIIO::ImageOutput::AppendMIPLevel) ||
            !out->write_image(OIIO::TypeDesc::FLOAT, flat.data()))
            return false;
    }
    return out->close();
}

inline bool writeTiledPattern(const QString& path, int width, int height, const ExrOptions& options,
                              const TileOptions& tiles)
{
    return writeTiled(path, width, height, patternPixels(width, height, options.channels), options,
                      tiles);
}

inline bool writeQtImage(const QString& path, int width, int height, QRgb colour,
                         const char* format, int quality = -1)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, format, quality);
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Rewrites the right edge of an EXR header's data and display windows: the small file then
// claims a frame that wide, with pixels it does not hold.
inline bool claimWidth(const QString& path, int width)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    int patched = 0;
    for (const QByteArray& name : {QByteArray("dataWindow"), QByteArray("displayWindow")}) {
        QByteArray tag = name;
        tag.append('\0').append("box2i").append('\0');
        const int at = bytes.indexOf(tag);
        if (at < 0)
            continue;
        // After the tag: the attribute's size, then xMin, yMin, xMax, yMax (little-endian).
        const int xMax = at + tag.size() + 4 + 8;
        const quint32 value = quint32(width - 1);
        for (int i = 0; i < 4; ++i)
            bytes[xMax + i] = char((value >> (8 * i)) & 0xff);
        ++patched;
    }
    return patched == 2 && file.seek(0) && file.write(bytes) == bytes.size();
}

// A FIFO named like a frame. A reader that opens it without a writer blocks; should one still
// be blocked when the limit passes, the watchdog opens and closes the writing end, which ends
// that reader with end of file, and records that it had to: a failure, not a hung test.
class FifoFrame
{
public:
    explicit FifoFrame(const QString& path, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_path(path)
        , m_made(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
    {
        m_watchdog = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_changed.wait_for(lock, limit, [this] { return m_released; }))
                return;
            m_fired = true;
            // Every blocked reader ends once a writer came and went; retried until released.
            while (!m_released) {
                const int fd =
                    ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                m_changed.wait_for(lock, std::chrono::milliseconds(50),
                                   [this] { return m_released; });
            }
        });
    }
    ~FifoFrame()
    {
        release();
        m_watchdog.join();
    }
    bool made() const { return m_made; }
    // Whether some reader was still blocked on the FIFO when the limit passed.
    bool fired() const { return m_fired.load(); }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    QString m_path;
    bool m_made;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::atomic<bool> m_fired{false};
    std::thread m_watchdog;
};

// The further information of the assertion the call fails, or nothing.
inline QString assertionOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const exception::AssertionFailureError& error) {
        return error.message();
    }
    return QString();
}

inline bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace fixture
