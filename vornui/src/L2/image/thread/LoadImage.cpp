#include "image/thread/LoadImage.h"

#include "image/ImageManager.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <exception>

namespace image::thread {

LoadImage::LoadImage(const QString& category, const QString& path, unsigned width,
                     std::weak_ptr<ImageManager> manager, bool decodeOnly)
    : m_category(category)
    , m_path(path)
    , m_width(width)
    , m_decodeOnly(decodeOnly)
    , m_manager(std::move(manager))
{
    setAutoDelete(true);
}

LoadImage::~LoadImage()
{
    // Dropped from the queue before it ran: whoever waits for it must not wait for ever.
    if (m_ran)
        return;
    if (auto manager = m_manager.lock()) {
        if (m_decodeOnly)
            manager->abandonDecode(m_category, m_path, m_width);
        else
            manager->abandonLoad(m_category, m_path);
    }
}

void LoadImage::run()
{
    m_ran = true;
    auto manager = m_manager.lock();
    if (!manager)
        return;
    // An exception must not leave a pool thread.
    try {
        if (m_decodeOnly)
            manager->finishDecode(m_category, m_path, m_width);
        else
            manager->finishLoad(m_category, m_path, m_width);
    } catch (const std::exception& error) {
        logging::LogManager::log(LOG_LEVEL_ERROR,
                                 QStringLiteral("Loading %1 failed: %2")
                                     .arg(m_path, QString::fromLocal8Bit(error.what())),
                                 QStringLiteral(__FILE__), __LINE__);
        if (m_decodeOnly)
            manager->abandonDecode(m_category, m_path, m_width);
        else
            manager->abandonLoad(m_category, m_path);
    }
}

} // namespace image::thread
