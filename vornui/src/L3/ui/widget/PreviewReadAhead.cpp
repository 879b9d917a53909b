#include "ui/widget/PreviewReadAhead.h"

#include "image/Image.h"
#include "image/ImageManager.h"
#include "image/ImageSizeCache.h"
#include "process/ProcessEngine.h"

#include <QRunnable>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace ui::widget {

namespace {
const QString PREVIEWER = QStringLiteral("Previewer");
}

struct PreviewReadAhead::Slot
{
    enum class State { Queued, Running, Done, Dropped };

    explicit Slot(Request r)
        : request(std::move(r))
    {
    }

    // Moves a queued slot to running; false when someone else has it or it was dropped.
    bool claim()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state != State::Queued)
            return false;
        state = State::Running;
        return true;
    }
    void finish(std::shared_ptr<image::Image> decoded)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            image = std::move(decoded);
            state = State::Done;
        }
        changed.notify_all();
    }

    const Request request;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Queued;
    std::shared_ptr<image::Image> image;
};

class PreviewReadAhead::Task : public QRunnable
{
public:
    explicit Task(std::shared_ptr<Slot> slot)
        : m_slot(std::move(slot))
    {
    }
    void run() override
    {
        if (m_slot->claim())
            m_slot->finish(decode(m_slot->request));
    }

private:
    std::shared_ptr<Slot> m_slot;
};

PreviewReadAhead::PreviewReadAhead() = default;

PreviewReadAhead::~PreviewReadAhead()
{
    dropAll();
}

unsigned PreviewReadAhead::proxyWidth(int fullWidth, double proxyScale)
{
    // A frame narrower than 1 / proxy pixels still shows, one pixel wide.
    return unsigned(std::max(1, int(fullWidth * proxyScale)));
}

QSize PreviewReadAhead::frameSize(const QString& path, const QString& category)
{
    const QSize full = image::ImageSizeCache::size(path, category);
    return full.width() == 1 ? image::ImageManager::rawInstance()->placeholderSize() : full;
}

std::shared_ptr<image::Image> PreviewReadAhead::decode(const Request& request)
{
    try {
        image::ImageManager* manager = image::ImageManager::rawInstance();
        std::shared_ptr<image::Image> decoded =
            manager->imageObject(PREVIEWER, request.path, false, request.cache);
        if (!decoded)
            return nullptr;
        const QSize full = frameSize(request.path, PREVIEWER);
        decoded->data(proxyWidth(full.width(), request.proxyScale), PREVIEWER)->image();
        return decoded;
    } catch (...) {
        // The GUI thread decodes it again and reports what goes wrong.
        return nullptr;
    }
}

void PreviewReadAhead::keep(const QMap<int, Request>& wanted)
{
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        const auto want = wanted.constFind(it.key());
        if (want == wanted.constEnd() || !(want.value() == it.value()->request)) {
            it.value()->claim(); // a queued task then skips it
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (m_slots.contains(it.key()))
            continue;
        auto slot = std::make_shared<Slot>(it.value());
        m_slots.insert(it.key(), slot);
        process::ProcessEngine::run(image::ImageManager::readPoolName(PREVIEWER), new Task(slot));
    }
}

std::shared_ptr<image::Image> PreviewReadAhead::take(int index, const Request& request)
{
    const auto found = m_slots.find(index);
    if (found == m_slots.end())
        return nullptr;
    const std::shared_ptr<Slot> slot = found.value();
    m_slots.erase(found);
    if (!(slot->request == request)) {
        slot->claim();
        return nullptr;
    }
    // Not started yet (or dropped from the pool): decoded here rather than waited for.
    if (slot->claim()) {
        slot->finish(decode(slot->request));
        return slot->image;
    }
    std::unique_lock<std::mutex> lock(slot->mutex);
    slot->changed.wait(lock, [&] { return slot->state == Slot::State::Done; });
    return slot->image;
}

void PreviewReadAhead::dropAll()
{
    for (const auto& slot : qAsConst(m_slots))
        slot->claim();
    m_slots.clear();
}

int PreviewReadAhead::readyCount() const
{
    int ready = 0;
    for (const auto& slot : m_slots) {
        std::lock_guard<std::mutex> lock(slot->mutex);
        ready += slot->state == Slot::State::Done ? 1 : 0;
    }
    return ready;
}

} // namespace ui::widget
