#pragma once

#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

namespace cache {
template<typename T> class LoneCache;
}

namespace image {

// The full pixel size of one file, probed from its header when the entry is made. A file that
// cannot be opened measures 1 x 1 and is probed again on every request. The process-wide map
// of entries is shared by the GUI thread and the decoding pools.
class ImageSizeCache
{
public:
    explicit ImageSizeCache(const QString& path);
    ~ImageSizeCache();

    // The category only keeps entries apart.
    static QSize size(const QString& path, const QString& category);

    QSize value();

private:
    std::mutex m_mutex;
    std::shared_ptr<cache::LoneCache<QSize>> m_cache;
};

// The header's size: Qt's readers first where they serve, else OpenImageIO; 1 x 1 when neither
// opens the file.
QSize readImageSize(const QString& path);
// Whether the file can be decoded: Qt says so, or OpenImageIO opens it with at least one pixel
// and one channel.
bool canReadImage(const QString& path);

} // namespace image
