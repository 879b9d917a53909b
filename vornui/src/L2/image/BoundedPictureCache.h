#pragma once

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <algorithm>

namespace image {

inline qint64 pictureBytes(const QImage& picture)
{
    return picture.sizeInBytes();
}

// Pictures by path, bounded by count and by bytes: past either bound the least recently used
// go. Every entry costs at least its share of the byte bound, so the count bound holds too.
// Not thread-safe.
template<typename Picture> class BoundedPictureCache
{
public:
    BoundedPictureCache(int maxCount, qint64 maxBytes)
        : m_minimumCost(int(std::max<qint64>(1, maxBytes / KILOBYTE / std::max(maxCount, 1))))
    {
        m_cache.setMaxCost(int(std::max<qint64>(1, maxBytes / KILOBYTE)));
    }

    void insert(const QString& key, const Picture& picture)
    {
        const int cost = int(std::max<qint64>(m_minimumCost, pictureBytes(picture) / KILOBYTE));
        // QCache refuses what costs more than the whole bound; such a picture is simply not kept.
        m_cache.insert(key, new Picture(picture), cost);
    }

    bool contains(const QString& key) const { return m_cache.contains(key); }
    // Null when absent; a hit counts as a use.
    Picture value(const QString& key)
    {
        const Picture* found = m_cache.object(key);
        return found ? *found : Picture();
    }
    void remove(const QString& key) { m_cache.remove(key); }
    void clear() { m_cache.clear(); }
    int count() const { return m_cache.count(); }
    // Bytes held, in the cache's own accounting (at least the per-entry share).
    qint64 costBytes() const { return qint64(m_cache.totalCost()) * KILOBYTE; }

private:
    static constexpr qint64 KILOBYTE = 1024;
    int m_minimumCost;
    QCache<QString, Picture> m_cache;
};

} // namespace image
