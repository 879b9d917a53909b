#pragma once

#include <QtGlobal>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace image {

class Image;

// Bounds the decoded bytes of the images of one image category: when a use pushes the total
// past the limit, the least recently used other images drop their decoded pictures (they are
// decoded again on their next request).
class ImageByteBudget
{
public:
    explicit ImageByteBudget(qint64 limitBytes);

    qint64 limit() const;
    void setLimit(qint64 limitBytes);
    qint64 used() const;

    // The image was just used and now holds this many decoded bytes.
    void touch(const std::shared_ptr<Image>& image, qint64 bytes);
    // The image holds nothing any more (unloaded or destroyed).
    void release(const Image* image);

private:
    struct Entry
    {
        std::weak_ptr<Image> image;
        qint64 bytes = 0;
        std::list<const Image*>::iterator position;
    };

    void unloadOverflow(const Image* keep);

    mutable std::mutex m_mutex;
    qint64 m_limit;
    qint64 m_used = 0;
    std::list<const Image*> m_order; // least recently used first
    std::unordered_map<const Image*, Entry> m_entries;
};

} // namespace image
