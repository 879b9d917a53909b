#include "image/ImageSizeCache.h"

#include "cache/LoneCache.h"

#include <QMap>

namespace image {

namespace {

const QSize UNREADABLE_SIZE(1, 1);

struct SizeRegistry
{
    std::mutex mutex;
    QMap<QString, QMap<QString, std::shared_ptr<ImageSizeCache>>> entries;
};

SizeRegistry& sizeRegistry()
{
    static SizeRegistry registry;
    return registry;
}

} // namespace

ImageSizeCache::ImageSizeCache(const QString& path)
    : m_cache(std::make_shared<cache::LoneCache<QSize>>(QStringLiteral("ImageSize:%1").arg(path), 0,
                                                        false,
                                                        [path] { return readImageSize(path); }))
{
}

ImageSizeCache::~ImageSizeCache() = default;

QSize ImageSizeCache::value()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QSize size = m_cache->value();
    if (size == UNREADABLE_SIZE) {
        m_cache->free();
        size = m_cache->value();
    }
    return size;
}

QSize ImageSizeCache::size(const QString& path, const QString& category)
{
    SizeRegistry& registry = sizeRegistry();
    std::shared_ptr<ImageSizeCache> entry;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        entry = registry.entries.value(category).value(path);
    }
    if (!entry) {
        // Probed outside the map's lock: a slow file share must not hold up other frames.
        auto made = std::make_shared<ImageSizeCache>(path);
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto& slot = registry.entries[category][path];
        if (!slot)
            slot = made;
        entry = slot;
    }
    return entry->value();
}

} // namespace image
