/*
 * Holds one image for the cache under a lock. After unload the entry is empty, and since load does
 * nothing, image() returns null until setImage brings a new one.
 */
#include "cache/pack/ImageCacheable.h"

#include "image/Image.h"

namespace cache::pack {

ImageCacheable::ImageCacheable(std::shared_ptr<image::Image> image)
    : m_image(std::move(image))
{
}

ImageCacheable::~ImageCacheable() = default;

void ImageCacheable::load() {}

void ImageCacheable::unload()
{
    std::shared_ptr<image::Image> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties the entry, so a second unload finds nothing to do.
        held.swap(m_image);
    }
    // Outside the entry's lock: unloading takes the image's own lock.
    if (held)
        held->unload();
}

std::shared_ptr<image::Image> ImageCacheable::image() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

void ImageCacheable::setImage(std::shared_ptr<image::Image> image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = std::move(image);
}

} // namespace cache::pack
