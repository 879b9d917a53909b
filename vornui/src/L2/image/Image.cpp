/*
 * Decodes pictures of one path on request and keeps them, one per width. A request first looks for
 * a held picture, then decodes the file without holding the image's lock, and falls back to the
 * warning picture when the file gives nothing of the right width. After each use the image reports
 * its decoded bytes to an optional shared budget, which may in turn unload other images. Locks are
 * taken from image to picture, and the budget is called only with the image's lock released.
 */
#include "image/Image.h"

#include "image/ImageByteBudget.h"
#include "image/ImageIo.h"
#include "image/ImageSizeCache.h"
#include "util/Assert.h"
#include "util/VornUIError.h"

#include <QFileInfo>
#include <QImageReader>

#include <new>

// Outside any namespace, as Qt's resource initialiser must be.
static void initialiseImageResources()
{
    Q_INIT_RESOURCE(vornuiImages);
}

namespace image {

const QString WARNING_IMAGE_PATH = QStringLiteral(":resources/images/warning.png");

namespace {

void ensureImageResources()
{
    // Pictures may be made on several threads at once; the flag lets one of them register the
    // resources while the others wait.
    static std::once_flag once;
    std::call_once(once, [] { initialiseImageResources(); });
}

template<typename T, typename... Args> std::shared_ptr<T> makeOrThrow(Args&&... args)
{
    // Running out of memory for the object itself is reported as the application's own error type,
    // unlike a failed pixel allocation during decoding, which just leaves a null picture.
    try {
        return std::make_shared<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
    }
}

// A frame whose decoding cannot get its memory is refused like an unreadable one: it shows as
// the warning picture instead of ending the program.
template<typename Read> QImage readOrNothing(Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

} // namespace

ImageData::ImageData(const QString& path, const QString& category)
    : m_path(path)
    , m_category(category)
{
    ensureImageResources();
    m_image = std::make_shared<QImage>(readOrNothing([&] { return io::readFullSize(path); }));
}

ImageData::ImageData(const QString& path, unsigned width, const QString& category)
    : m_path(path)
    , m_category(category)
{
    ensureImageResources();
    m_image = std::make_shared<QImage>(
        readOrNothing([&] { return io::decodeAtWidth(path, width, category); }));
}

ImageData::ImageData(const QString& path, const QString& category, const QImage& picture)
    : m_path(path)
    , m_category(category)
    , m_image(std::make_shared<QImage>(picture))
{
}

ImageData::~ImageData() = default;

std::shared_ptr<QImage> ImageData::image()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null picture counts as not held, so after a failed decode each access tries the file
    // again. The lock is kept during the read, so threads asking together share one result.
    if (!m_image || m_image->isNull())
        m_image = std::make_shared<QImage>(readOrNothing([&] { return io::readFullSize(m_path); }));
    return m_image;
}

QSize ImageData::size()
{
    return image()->size();
}

void ImageData::unload()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Callers that already got the shared pointer keep their pixels; only this reference goes.
    m_image.reset();
}

qint64 ImageData::heldBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image ? m_image->sizeInBytes() : 0;
}

std::shared_ptr<QImage> ImageData::heldImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

Image::Image(const QString& path, const QString& category)
    : m_path(path)
    , m_category(category)
{
}

Image::~Image()
{
    // The budget knows images by address, so the entry must go before the memory can be reused for
    // another image.
    unload();
}

QString Image::category() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_category;
}

std::shared_ptr<ImageData> Image::data(unsigned width, const QString& category)
{
    exception::assertCondition(width != 0, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Image has a negative width"));
    const QSize full = ImageSizeCache::size(m_path, category);
    // A 1920 x 1080 frame at width 200 has the key 200 x 112, the height 112.5 being cut off. If
    // the size cache reports another shape for the path, the key changes and the frame is decoded
    // anew.
    const QSize key(int(width), heightAtWidth(width, full));

    std::shared_ptr<ImageData> data;
    qint64 bytes = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sizes.find(key);
        if (found != m_sizes.end()) {
            data = found->second;
            bytes = heldBytesLocked();
        }
    }
    if (data) {
        // Called after the lock is released, because reportUse takes the same non-recursive mutex.
        reportUse(bytes);
        return data;
    }

    // Decoded without the lock, so an eviction or another width is not held up by a slow file.
    if (QFileInfo::exists(m_path)) {
        data = makeOrThrow<ImageData>(m_path, width, category);
        // When decoding gave nothing, size() reads the file at full size instead; that picture is
        // accepted only if its own width happens to be the one asked for.
        if (data->size().width() != int(width))
            data.reset();
    }
    // With the default limit of 16384 x 16384 pixels, width 20000 would need 400 million for a
    // square and so takes the one-row branch.
    if (!data && !exceedsPixelLimit(width, width)) {
        data = makeOrThrow<ImageData>(WARNING_IMAGE_PATH, width, category);
    } else if (!data) {
        // The square warning picture would pass the pixel cap at this width (a frame claiming
        // an absurd width): one row of it is enough.
        ensureImageResources();
        // This picture is read here rather than by ImageData, which is why the resources had to be
        // registered just above.
        QImageReader reader(WARNING_IMAGE_PATH, QByteArray());
        reader.setScaledSize(QSize(int(width), 1));
        data = makeOrThrow<ImageData>(WARNING_IMAGE_PATH, category,
                                      readOrNothing([&] { return reader.read(); }));
    }
    exception::assertCondition(data && data->size().width() == int(width), QStringLiteral(__FILE__),
                               __LINE__, QStringLiteral("Invalid image data requested"));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_category = category;
        // Another thread may have decoded the same width meanwhile: one picture per key.
        auto inserted = m_sizes.emplace(key, data);
        // If another thread was first, emplace keeps its picture and the one decoded here is
        // dropped.
        data = inserted.first->second;
        bytes = heldBytesLocked();
    }
    reportUse(bytes);
    return data;
}

std::shared_ptr<QImage> Image::decodedPicture(unsigned width) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_sizes) {
        // Compares the width alone, since the height in the key would need the size cache.
        if (entry.first.width() != int(width))
            continue;
        std::shared_ptr<QImage> held = entry.second->heldImage();
        if (held && !held->isNull())
            return held;
    }
    return nullptr;
}

std::shared_ptr<ImageData> Image::primaryData()
{
    std::shared_ptr<ImageData> primary;
    qint64 bytes = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Made under the lock, so two threads cannot both read the full-size file; other calls on
        // this image wait for the read.
        if (!m_primary)
            m_primary = makeOrThrow<ImageData>(m_path, m_category);
        primary = m_primary;
        bytes = heldBytesLocked();
    }
    reportUse(bytes);
    return primary;
}

void Image::unload()
{
    std::shared_ptr<ImageByteBudget> budget;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each picture is emptied as well as forgotten, so an ImageData still held by a caller
        // gives up its pixels too.
        for (auto& entry : m_sizes)
            entry.second->unload();
        m_sizes.clear();
        if (m_primary) {
            m_primary->unload();
            m_primary.reset();
        }
        // Copied here and used below without the lock, so that the image's mutex is never held
        // while waiting for the budget's.
        budget = m_budget;
    }
    if (budget)
        budget->release(this);
}

void Image::setBudget(std::shared_ptr<ImageByteBudget> budget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_budget = std::move(budget);
}

qint64 Image::heldBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return heldBytesLocked();
}

qint64 Image::heldBytesLocked() const
{
    // The caller holds m_mutex; each picture then takes its own lock. Pictures already unloaded
    // count as 0.
    qint64 bytes = m_primary ? m_primary->heldBytes() : 0;
    for (const auto& entry : m_sizes)
        bytes += entry.second->heldBytes();
    return bytes;
}

void Image::reportUse(qint64 bytes)
{
    std::shared_ptr<ImageByteBudget> budget;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        budget = m_budget;
    }
    if (!budget)
        return;
    // Images the manager did not create with a shared pointer are not counted.
    if (auto self = weak_from_this().lock())
        budget->touch(self, bytes);
}

} // namespace image
