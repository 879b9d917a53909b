#pragma once

#include "cache/ICacheable.h"

#include <memory>
#include <mutex>

namespace image {
class Image;
}

namespace cache::pack {

// The cache entry of one frame image of the image manager. The held image may arrive after the
// entry was registered (a background load fills it), so it is read and replaced under the
// entry's own lock from the GUI thread and from the read pools.
class ImageCacheable : public ICacheable
{
public:
    explicit ImageCacheable(std::shared_ptr<image::Image> image);
    ~ImageCacheable() override;

    void load() override;
    // Drops the image's decoded pictures and lets go of it.
    void unload() override;

    std::shared_ptr<image::Image> image() const;
    void setImage(std::shared_ptr<image::Image> image);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<image::Image> m_image;
};

} // namespace cache::pack
