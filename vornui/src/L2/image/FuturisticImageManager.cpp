/*
 * Hands out frame thumbnails as futures. A request on the GUI thread is answered from the finished
 * pictures, then from the loads still running, and only then starts a decode on a private thread
 * pool. When the decode ends, a step on the manager's own thread moves the path from the pending
 * map to the bounded store of finished pictures. A failed decode yields the warning picture, so
 * its future still delivers something to show.
 */
#include "image/FuturisticImageManager.h"

#include "image/Image.h"
#include "image/ImageManager.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <asyncfuture.h>

#include <mutex>

namespace image {

namespace {

constexpr int DONE_COUNT_LIMIT = 4000;
// A 200 x 100 picture at 4 bytes per pixel is 80000 bytes and costs 78 KB, so the 262144 KB are
// used up by 3360 of them, before the count limit matters.
constexpr qint64 DONE_BYTE_LIMIT = qint64(256) * 1024 * 1024;
constexpr int POOL_EXPIRY_MS = 60000;
constexpr int CLEAR_POLL_MS = 10;

struct Shared
{
    QMutex mutex;
    FuturisticImageManager::Decoder decoder = FuturisticImageManager::defaultDecoder();
};

Shared& shared()
{
    static Shared state;
    return state;
}

QImage decodeOrWarn(const FuturisticImageManager::Decoder& decoder, const QString& path)
{
    try {
        const QImage picture = decoder(path, FuturisticImageManager::THUMBNAIL_WIDTH);
        if (!picture.isNull())
            return picture;
    } catch (...) {
        // A failed load still completes, with the warning picture.
    }
    return FuturisticImageManager::warningPicture();
}

} // namespace

FuturisticImageManager::FuturisticImageManager()
    : m_done(DONE_COUNT_LIMIT, DONE_BYTE_LIMIT)
{
    // Only the thread that owns an object may move it away, and here that is the constructing
    // thread. Without an application object the manager stays where it was made.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && thread() != application->thread())
        moveToThread(application->thread());
}

FuturisticImageManager::~FuturisticImageManager() = default;

std::shared_ptr<FuturisticImageManager> FuturisticImageManager::instance()
{
    static std::once_flag once;
    static std::shared_ptr<FuturisticImageManager> manager;
    std::call_once(once, [] { manager.reset(new FuturisticImageManager()); });
    return manager;
}

QThreadPool* FuturisticImageManager::readPool()
{
    // The pool is never deleted, so no destructor waits at exit for decodes still running.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(READ_THREADS);
        created->setExpiryTimeout(POOL_EXPIRY_MS);
        return created;
    }();
    return pool;
}

FuturisticImageManager::Decoder FuturisticImageManager::defaultDecoder()
{
    return [](const QString& path, unsigned width) {
        Image image(path, DEFAULT_IMAGE_CATEGORY);
        // The deep copy shares no pixels with the local Image, which drops its pictures on return.
        return image.data(width, DEFAULT_IMAGE_CATEGORY)->image()->copy();
    };
}

void FuturisticImageManager::setDecoder(Decoder decoder)
{
    QMutexLocker lock(&shared().mutex);
    // An empty function restores the default. Tasks already started keep the decoder they
    // captured.
    shared().decoder = decoder ? std::move(decoder) : defaultDecoder();
}

QImage FuturisticImageManager::warningPicture()
{
    static const QImage picture = [] {
        try {
            Image image(WARNING_IMAGE_PATH, DEFAULT_IMAGE_CATEGORY);
            return image.data(THUMBNAIL_WIDTH, DEFAULT_IMAGE_CATEGORY)->image()->copy();
        } catch (...) {
            // Without a readable warning picture a plain grey one of 200 x 100 stands in.
            const int width = int(THUMBNAIL_WIDTH);
            QImage grey(width, width / 2, QImage::Format_RGB32);
            grey.fill(Qt::darkGray);
            return grey;
        }
    }();
    return picture;
}

QFuture<QImage> FuturisticImageManager::getImage(const QString& path)
{
    return instance()->image(path);
}

QFuture<QImage> FuturisticImageManager::image(const QString& path)
{
    QThreadPool* pool = readPool();
    if (m_done.contains(path)) {
        AsyncFuture::Deferred<QImage> stored;
        stored.complete(m_done.value(path));
        return stored.future();
    }
    // A path evicted from the finished pictures is in neither map and gets decoded again below.
    const auto pending = m_pending.constFind(path);
    if (pending != m_pending.constEnd())
        return pending.value();

    Decoder decoder;
    {
        QMutexLocker lock(&shared().mutex);
        decoder = shared().decoder;
    }
    const QFuture<QImage> task =
        QtConcurrent::run(pool, [decoder, path] { return decodeOrWarn(decoder, path); });
    // The manager is the context: the step runs on its (the GUI) thread, and not after its end.
    AsyncFuture::observe(task).context(
        this, [this, path, task] { complete(path, task); },
        [this, path, task] { complete(path, task); });
    m_pending.insert(path, task);
    return task;
}

void FuturisticImageManager::complete(const QString& path, const QFuture<QImage>& future)
{
    // Stays null when the task was cancelled without a result or threw; the warning picture is
    // stored then, and the path still leaves the pending map.
    QImage picture;
    try {
        if (future.resultCount() > 0)
            picture = future.result();
    } catch (...) {
    }
    m_done.insert(path, picture.isNull() ? warningPicture() : picture);
    m_pending.remove(path);
}

void FuturisticImageManager::clear()
{
    const std::shared_ptr<FuturisticImageManager> manager = instance();
    // The completion steps need the event loop, so sleeping alone would never empty the map; the
    // pause only keeps the wait from spinning.
    while (manager->pendingCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (manager->pendingCount() > 0)
            QThread::msleep(CLEAR_POLL_MS);
    }
    manager->clearLoaded();
}

void FuturisticImageManager::clearLoaded()
{
    m_done.clear();
}

int FuturisticImageManager::pendingCount() const
{
    return m_pending.size();
}

bool FuturisticImageManager::isDone(const QString& path)
{
    return m_done.contains(path);
}

QImage FuturisticImageManager::doneImage(const QString& path)
{
    return m_done.value(path);
}

int FuturisticImageManager::doneCount() const
{
    return m_done.count();
}

} // namespace image
