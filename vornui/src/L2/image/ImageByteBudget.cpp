/*
 * Keeps a running total of decoded bytes per image and a list ordered by last use. Reporting a use
 * moves the image to the end of the list, corrects the total and then evicts from the front until
 * the total fits. List and map are changed together under one lock, and each map entry holds its
 * image's place in the list.
 */
#include "image/ImageByteBudget.h"

#include "image/Image.h"

#include <vector>

namespace image {

ImageByteBudget::ImageByteBudget(qint64 limitBytes)
    : m_limit(limitBytes)
{
}

qint64 ImageByteBudget::limit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limit;
}

void ImageByteBudget::setLimit(qint64 limitBytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_limit = limitBytes;
    }
    // No image is spared here, so even the most recently used may go.
    unloadOverflow(nullptr);
}

qint64 ImageByteBudget::used() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

void ImageByteBudget::touch(const std::shared_ptr<Image>& image, qint64 bytes)
{
    if (!image)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_entries.find(image.get());
        if (found == m_entries.end()) {
            m_order.push_back(image.get());
            m_entries.emplace(image.get(), Entry{image, bytes, std::prev(m_order.end())});
            m_used += bytes;
        } else {
            // Splicing relinks the node without invalidating the stored iterator.
            m_order.splice(m_order.end(), m_order, found->second.position);
            // Only the difference is added: an image going from 100 to 300 bytes adds 200.
            m_used += bytes - found->second.bytes;
            found->second.bytes = bytes;
        }
    }
    unloadOverflow(image.get());
}

void ImageByteBudget::release(const Image* image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_entries.find(image);
    if (found == m_entries.end())
        return;
    m_used -= found->second.bytes;
    m_order.erase(found->second.position);
    m_entries.erase(found);
}

void ImageByteBudget::unloadOverflow(const Image* keep)
{
    // These references outlive the lock: if the last one were dropped under it, the image's
    // destructor would call release and block on the same mutex.
    std::vector<std::shared_ptr<Image>> victims;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_order.begin(); m_used > m_limit && it != m_order.end();) {
            if (*it == keep) {
                ++it;
                continue;
            }
            Entry& entry = m_entries.at(*it);
            if (auto held = entry.image.lock())
                victims.push_back(std::move(held));
            // Uses the entry before it is erased. The later unload calls release, which finds no
            // entry and subtracts nothing twice.
            m_used -= entry.bytes;
            m_entries.erase(*it);
            it = m_order.erase(it);
        }
    }
    // Unloaded outside the budget's lock: each image takes its own lock and reports back.
    for (const auto& victim : victims)
        victim->unload();
}

} // namespace image
