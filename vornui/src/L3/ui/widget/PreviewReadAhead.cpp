/*
 * Decodes preview frames on a read pool and hands them over as jobs that two threads share. keep()
 * fills the window of frames ahead, take() moves a matching job out of it, and start() queues a
 * job that never enters it. A job goes from Queued to Running to Done, or straight from Queued to
 * Done when cancelled, and its mutex guards the state, the result and the callback. A pool task
 * has to win claim() before it may decode and call finish(). decode() itself always returns a
 * picture, falling back to the error image and then to one black pixel.
 */
#include "ui/widget/PreviewReadAhead.h"

#include "image/Image.h"
#include "image/ImageManager.h"
#include "image/ImageSizeCache.h"
#include "logging/LogManager.h"
#include "process/ProcessEngine.h"
#include "util/Constants.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace ui::widget {

namespace {
const QString PREVIEWER = QStringLiteral("Previewer");
// The frame on screen goes before the frames decoded ahead of it.
constexpr int SHOWN_FRAME_PRIORITY = 1;

// The hook is set on one thread and read by decodes on pool threads, hence the mutex beside it.
struct DecodeHook
{
    std::mutex mutex;
    std::function<void(const QString&)> hook;
};

DecodeHook& decodeHook()
{
    static DecodeHook held;
    return held;
}
} // namespace

void PreviewReadAhead::setDecodeHook(std::function<void(const QString& path)> hook)
{
    DecodeHook& held = decodeHook();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.hook = std::move(hook);
}

PreviewReadAhead::Job::Job(Request r)
    : request(std::move(r))
{
}

bool PreviewReadAhead::Job::claim()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Queued)
        return false;
    m_state = State::Running;
    return true;
}

// The callback runs on the finishing thread with m_mutex held. The mutex is not recursive, so a
// callback that called isDone() or result() on this same job would deadlock; it should pass the
// news on to another thread instead.
void PreviewReadAhead::Job::finish(Decoded decoded)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_decoded = std::move(decoded);
    m_state = State::Done;
    // Called under the lock, so that once cancel() returns it is never called.
    if (m_whenDone) {
        const std::function<void()> whenDone = std::move(m_whenDone);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly.
        m_whenDone = nullptr;
        whenDone();
    }
}

bool PreviewReadAhead::Job::isDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Done;
}

PreviewReadAhead::Decoded PreviewReadAhead::Job::result() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoded;
}

// The state test and the storing share one lock with finish(), so no completion can slip between
// them: either finish() finds the callback, or this returns false and the caller reads result()
// directly. A cancelled job counts as Done and gives an empty result.
bool PreviewReadAhead::Job::notifyWhenDone(std::function<void()> whenDone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Done)
        return false;
    m_whenDone = std::move(whenDone);
    return true;
}

// A decode that is already running is not interrupted: it still stores its result, but tells
// nobody.
void PreviewReadAhead::Job::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_whenDone = nullptr;
    if (m_state == State::Queued)
        m_state = State::Done; // its task then skips it
}

class PreviewReadAhead::Task : public QRunnable
{
public:
    explicit Task(std::shared_ptr<Job> job)
        : m_job(std::move(job))
    {
    }
    // After a normal run or a cancel the state is no longer Queued, so claim() fails and nothing
    // happens here.
    ~Task() override
    {
        // Dropped from the pool before it ran: whoever waits is told, with no image.
        if (m_job->claim())
            m_job->finish({});
    }
    void run() override
    {
        if (m_job->claim())
            m_job->finish(decode(m_job->request));
    }

private:
    std::shared_ptr<Job> m_job;
};

PreviewReadAhead::PreviewReadAhead() = default;

PreviewReadAhead::~PreviewReadAhead()
{
    dropAll();
}

// For example, 1920 at 0.5 gives 960, while 5 at 0.1 gives 0.5, which truncates to 0 and is raised
// to 1.
unsigned PreviewReadAhead::proxyWidth(int fullWidth, double proxyScale)
{
    // A frame narrower than 1 / proxy pixels still shows, one pixel wide.
    return unsigned(std::max(1, int(fullWidth * proxyScale)));
}

QSize PreviewReadAhead::frameSize(const QString& path, const QString& category)
{
    const QSize full = image::ImageSizeCache::size(path, category);
    // A width of 1 stands for a size not known yet, and the placeholder's size is given in its
    // place.
    return full.width() == 1 ? image::ImageManager::rawInstance()->placeholderSize() : full;
}

PreviewReadAhead::Decoded PreviewReadAhead::decode(const Request& request)
{
    std::function<void(const QString&)> hook;
    {
        DecodeHook& held = decodeHook();
        std::lock_guard<std::mutex> lock(held.mutex);
        // Copied out so that the lock is released before the hook runs: a hook that blocks would
        // otherwise hold up setDecodeHook() and the other decodes.
        hook = held.hook;
    }
    if (hook)
        hook(request.path);
    image::ImageManager* manager = image::ImageManager::rawInstance();
    Decoded decoded;
    QString failure;
    try {
        decoded.image = manager->imageObject(PREVIEWER, request.path, false, request.cache);
        decoded.frameSize = frameSize(request.path, PREVIEWER);
        if (decoded.image) {
            const std::shared_ptr<QImage> picture =
                decoded.image
                    ->data(proxyWidth(decoded.frameSize.width(), request.proxyScale), PREVIEWER)
                    ->image();
            if (picture && !picture->isNull()) {
                decoded.picture = *picture;
                return decoded;
            }
        }
        // Reached both when there is no image object and when its picture is missing or null.
        failure = QStringLiteral("no picture");
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    logging::LogManager::log(LOG_LEVEL_ERROR,
                             QStringLiteral("Decoding %1 failed: %2").arg(request.path, failure),
                             QStringLiteral(__FILE__), __LINE__);
    try {
        // The size now describes the placeholder, not the failed frame, so that the proxy width is
        // worked out from it.
        decoded.frameSize = manager->placeholderSize();
        decoded.image = manager->errorImage();
        decoded.picture = *decoded.image
                               ->data(proxyWidth(decoded.frameSize.width(), request.proxyScale),
                                      image::DEFAULT_IMAGE_CATEGORY)
                               ->image();
    } catch (...) {
        decoded.picture = QImage();
    }
    if (decoded.picture.isNull()) {
        // Still something to show: one dark pixel rather than a frame that never comes.
        decoded.picture = QImage(1, 1, QImage::Format_RGB888);
        decoded.picture.fill(Qt::black);
    }
    return decoded;
}

// With 4, 5 and 6 in the window and 5, 6 and 7 wanted, the first pass cancels 4 and the second
// queues 7, while 5 and 6 keep their progress. A job whose request changed, say in proxy scale, is
// dropped in the first pass and queued afresh in the second.
void PreviewReadAhead::keep(const QMap<int, Request>& wanted)
{
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        const auto want = wanted.constFind(it.key());
        if (want == wanted.constEnd() || !(want.value() == it.value()->request)) {
            it.value()->cancel();
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (m_slots.contains(it.key()))
            continue;
        auto job = std::make_shared<Job>(it.value());
        m_slots.insert(it.key(), job);
        process::ProcessEngine::run(image::ImageManager::readPoolName(PREVIEWER), new Task(job));
    }
}

// The entry leaves the window even when its request no longer matches; that job is cancelled, and
// the caller gets null as if the frame had never been queued.
std::shared_ptr<PreviewReadAhead::Job> PreviewReadAhead::take(int index, const Request& request)
{
    const auto found = m_slots.find(index);
    if (found == m_slots.end())
        return nullptr;
    const std::shared_ptr<Job> job = found.value();
    m_slots.erase(found);
    if (!(job->request == request)) {
        job->cancel();
        return nullptr;
    }
    return job;
}

// The job is not recorded in m_slots, so keep() and dropAll() never cancel it; that is left to the
// caller.
std::shared_ptr<PreviewReadAhead::Job> PreviewReadAhead::start(const Request& request)
{
    auto job = std::make_shared<Job>(request);
    const QString poolName = image::ImageManager::readPoolName(PREVIEWER);
    // The priority can only be given to the pool directly; without a pool object the task is
    // queued with no priority of its own.
    if (const auto pool = process::ProcessEngine::pool(poolName))
        pool->start(new Task(job), SHOWN_FRAME_PRIORITY);
    else
        process::ProcessEngine::run(poolName, new Task(job));
    return job;
}

// A running task holds its own reference to its job, so clearing the map does not wait for it.
void PreviewReadAhead::dropAll()
{
    for (const auto& job : qAsConst(m_slots))
        job->cancel();
    m_slots.clear();
}

int PreviewReadAhead::readyCount() const
{
    int ready = 0;
    for (const auto& job : m_slots)
        ready += job->isDone() ? 1 : 0;
    return ready;
}

} // namespace ui::widget
