/*
 * Hands out pictures by category, path and width, and keeps the Image objects behind them as
 * entries of the cache manager. A request records its key, adds an entry without an image and
 * queues a task on the category's read pool; finishLoad later fills that entry, and finishDecode
 * adds further widths. Both can leave a picture in m_handover and announce it with
 * imageLoadedInBackground, after which a caller that did not wait asks again. A waiting caller
 * sleeps on m_loadsChanged instead and decodes on its own thread. m_mutex guards the request,
 * load, handover and budget maps, and methods ending in Locked expect the caller to hold it.
 */
#include "image/ImageManager.h"

#include "cache/CacheManager.h"
#include "cache/pack/ImageCacheable.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/Image.h"
#include "image/ImageByteBudget.h"
#include "image/ImageIo.h"
#include "image/ImageSettings.h"
#include "image/ImageSizeCache.h"
#include "image/thread/LoadImage.h"
#include "logging/LogManager.h"
#include "process/ProcessEngine.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/VornUIError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <mutex>
#include <new>

namespace image {

namespace {

// A qint64 so that products with it are computed in 64 bits: 4096 MB is 4294967296 bytes, more
// than a 32-bit int holds.
constexpr qint64 MEGABYTE = 1024 * 1024;

// The colour space per category; read by every decoding thread.
struct ColorSpaceChoices
{
    // Separate from the manager's m_mutex, so a colour space can be looked up whether or not the
    // caller holds that one.
    QMutex mutex;
    QMap<QString, QString> spaces{{QStringLiteral("Previewer"), COLOR_SPACE_DETECT},
                                  {QStringLiteral("Thumbnailer"), COLOR_SPACE_DETECT}};
};

// The function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
ColorSpaceChoices& colorSpaceChoices()
{
    static ColorSpaceChoices choices;
    return choices;
}

// Turns a failed allocation into the program's own exception type; other exceptions pass through
// unchanged.
std::shared_ptr<Image> placeholder(const QString& path)
{
    try {
        return std::make_shared<Image>(path, DEFAULT_IMAGE_CATEGORY);
    } catch (const std::bad_alloc&) {
        throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
    }
}

// The line is a parameter because __LINE__ has to expand at the call; expanded here it would name
// this helper for every failure. Messages are built before the call, so their arguments are
// evaluated even when the condition holds.
void checkManager(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

} // namespace

ImageManager::ImageManager()
    : m_categoryByteLimit(UI_IMAGE_CACHE_MB.defaultValue.toLongLong() * MEGABYTE)
{
    // Made from whichever thread asks first, it still belongs to the GUI thread, where its
    // queued announcements are delivered.
    QCoreApplication* application = QCoreApplication::instance();
    // Qt lets an object be moved only from the thread it currently belongs to, which during
    // construction is the calling thread.
    if (application && QThread::currentThread() != application->thread())
        moveToThread(application->thread());
    // The configuration is read only when the GUI thread builds the manager. Built elsewhere, it
    // keeps the default byte limit from the initialiser and leaves the pixel limit alone until the
    // setters are called.
    if (application && QThread::currentThread() == application->thread()) {
        setPixelLimit(config::ConfigManager::get(UI_IMAGE_MAX_PIXELS)->value().toLongLong());
        m_categoryByteLimit =
            config::ConfigManager::get(UI_IMAGE_CACHE_MB)->value().toLongLong() * MEGABYTE;
    }

    m_error = placeholder(QStringLiteral(":/resources/images/error.png"));
    m_missingArtwork = placeholder(QStringLiteral(":/resources/images/missingArtwork.png"));
    m_caching = placeholder(QStringLiteral(":/resources/images/caching.png"));
    m_placeholderSize = m_error->primaryData()->size();
    const QSize missingSize = m_missingArtwork->primaryData()->size();
    const QSize cachingSize = m_caching->primaryData()->size();
    // This check and the next chain through the missing artwork's size, so together they establish
    // that all three placeholders match and m_placeholderSize can stand for each of them.
    checkManager(
        m_placeholderSize == missingSize, __LINE__,
        QStringLiteral("The error (%1, %2) and missing artwork (%3, %4) images should be the "
                       "same size but aren't")
            .arg(m_placeholderSize.width())
            .arg(m_placeholderSize.height())
            .arg(missingSize.width())
            .arg(missingSize.height()));
    checkManager(
        missingSize == cachingSize, __LINE__,
        QStringLiteral("The missing artwork (%1, %2) and caching (%3, %4) images should be the "
                       "same size but aren't")
            .arg(missingSize.width())
            .arg(missingSize.height())
            .arg(cachingSize.width())
            .arg(cachingSize.height()));
}

ImageManager::~ImageManager() = default;

// If the constructor throws, call_once does not count the call as done and the next caller tries
// again. The manager has to be owned by a shared_ptr, since weak_from_this, which the queued tasks
// are given, yields an empty pointer otherwise.
std::shared_ptr<ImageManager> ImageManager::instance()
{
    static std::once_flag once;
    static std::shared_ptr<ImageManager> manager;
    std::call_once(once, [] { manager.reset(new ImageManager()); });
    return manager;
}

// The pointer carries no ownership; the static in instance() keeps the object alive.
ImageManager* ImageManager::rawInstance()
{
    return instance().get();
}

QString ImageManager::cacheCategory()
{
    return QStringLiteral("ImageManager");
}

// Category "Thumbnailer" and path "/a.png" give "Thumbnailer_/a.png". Passing both values in one
// arg call keeps a "%1" inside a path from being taken for a marker. The category must stay in
// front, because clearCategory searches by that prefix.
QString ImageManager::cacheKey(const QString& category, const QString& path)
{
    return QStringLiteral("%1_%2").arg(category, path);
}

// Each category has its own pool, so clearReadPool can drop one category's queued tasks without
// touching another's.
QString ImageManager::readPoolName(const QString& category)
{
    return QStringLiteral("%1_ImageReadPool").arg(category);
}

// Key of one width of one image, used in m_decoding and m_handover: "Thumbnailer_/a.png" at width
// 200 becomes "Thumbnailer_/a.png@200".
QString ImageManager::decodeKey(const QString& key, unsigned width)
{
    return QStringLiteral("%1@%2").arg(key).arg(width);
}

// With wait set, blocks until the path is loaded and decodes on the calling thread. Without it,
// returns at once with whatever is ready: the handed-over picture, a width the Image already
// holds, or the caching placeholder while the pool works. Width 0 is rejected, and an empty or
// nonexistent path gives the missing artwork without recording a request.
QImage ImageManager::image(const QString& category, const QString& path, unsigned width, bool wait)
{
    checkManager(width != 0, __LINE__, QStringLiteral("Requested image of width 0"));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return *m_missingArtwork->data(width, DEFAULT_IMAGE_CATEGORY)->image();

    QString key;
    {
        // A waiting caller requests width 0, meaning load without decoding, because it decodes the
        // width itself further down.
        QMutexLocker lock(&m_mutex);
        if (!m_requests.value(category).contains(path))
            requestLoadLocked(category, path, wait ? 0 : width);
        if (wait) {
            // The wait releases m_mutex while sleeping, so pool tasks can get in. wakeAll signals
            // a change to any path, hence the state of this one is tested again after each
            // wake-up.
            while (!m_loaded.value(category).value(path)) {
                if (m_abandoned.contains(cacheKey(category, path))) {
                    // Its queued load was dropped: nothing else will ever load it.
                    storeLoadedLocked(category, path);
                    // Queued rather than emitted here because m_mutex is held: a directly
                    // connected slot that called back into the manager would block on it.
                    QMetaObject::invokeMethod(
                        this,
                        [this, category, path] { emit imageLoadedInBackground(category, path); },
                        Qt::QueuedConnection);
                    // Leaves even if storing failed; the checks below then report the missing
                    // entry.
                    break;
                }
                m_loadsChanged.wait(&m_mutex);
            }
        } else if (!m_loaded.value(category).value(path)) {
            // Released first so that scaling the placeholder does not hold up other threads.
            lock.unlock();
            return *m_caching->data(width, DEFAULT_IMAGE_CATEGORY)->image();
        }
        // The lock may have been given up during the wait and the category cleared meanwhile.
        // Without this check, the operator[] below would silently insert an empty key.
        checkRequestedLocked(category, path);
        key = m_requests[category][path];
        if (!wait) {
            // A handed-over picture is taken once and then erased. If finishLoad left one for
            // width 200, a call for 200 receives it here, while a call for 300 misses and goes on
            // to queue its own decode.
            const auto handed = m_handover.find(decodeKey(key, width));
            if (handed != m_handover.end()) {
                const QImage picture = handed.value();
                m_handover.erase(handed);
                return picture;
            }
        }
    }

    // The shared pointer keeps the Image alive from here on, even if its cache entry is removed
    // while this thread uses it.
    const std::shared_ptr<Image> held = cachedImage(key);
    checkManager(held != nullptr, __LINE__,
                 QStringLiteral("Invalid image in cache %1::%2").arg(cacheCategory(), key));
    if (!wait) {
        // The window's thread never reads a frame: a width not decoded yet goes to the pool.
        if (const std::shared_ptr<QImage> decoded = held->decodedPicture(width))
            return *decoded;
        {
            // The lock was released after the handover lookup, so it is taken anew to update
            // m_decoding.
            QMutexLocker lock(&m_mutex);
            requestDecodeLocked(category, path, width);
        }
        return *m_caching->data(width, DEFAULT_IMAGE_CATEGORY)->image();
    }
    // Decoded outside the lock, on the caller's thread.
    const std::shared_ptr<ImageData> data = held->data(width, DEFAULT_IMAGE_CATEGORY);
    checkManager(data != nullptr, __LINE__,
                 QStringLiteral("Invalid image data in cache %1::%2 for width %3")
                     .arg(cacheCategory(), key)
                     .arg(width));
    const std::shared_ptr<QImage> picture = data->image();
    checkManager(picture != nullptr, __LINE__,
                 QStringLiteral("Invalid image in cache %1::%2 for width %3")
                     .arg(cacheCategory(), key)
                     .arg(width));
    return *picture;
}

// Returns the Image itself rather than a picture: the missing artwork when the file does not
// exist, the error image when an unrequested file fails the header probe. With cache false, a
// directly made Image is returned without being recorded, so the next call makes another.
std::shared_ptr<Image> ImageManager::imageObject(const QString& category, const QString& path,
                                                 bool background, bool cache)
{
    if (!QFileInfo::exists(path))
        return m_missingArtwork;
    // A snapshot that only decides whether to probe: a path already requested skips that file
    // access.
    bool requested;
    {
        QMutexLocker lock(&m_mutex);
        requested = m_requests.value(category).contains(path);
    }
    // The header probe reads the file: done without the lock.
    if (!requested && !canReadImage(path))
        return m_error;

    QMutexLocker lock(&m_mutex);
    // Tested again because another thread may have requested the path while the lock was free for
    // the probe.
    if (!m_requests.value(category).contains(path)) {
        std::shared_ptr<Image> result;
        if (background) {
            requestLoadLocked(category, path);
            result = m_caching;
        } else {
            // The swallowed bad_alloc leaves result null, which the check below turns into a
            // reported failure.
            try {
                result = std::make_shared<Image>(path, DEFAULT_IMAGE_CATEGORY);
            } catch (const std::bad_alloc&) {
            }
            if (result)
                result->setBudget(budgetLocked(category));
        }
        checkManager(result != nullptr, __LINE__,
                     QStringLiteral("Invalid image produced %2").arg(path));
        if (!cache)
            return result;
        const QString key = cacheKey(category, path);
        m_requests[category][path] = key;
        cache::CacheManager::add(cacheCategory(), key,
                                 std::make_shared<cache::pack::ImageCacheable>(result));
        m_loaded[category][path] = true;
        m_loadsChanged.wakeAll();
    }
    checkRequestedLocked(category, path);
    const QString key = m_requests[category][path];
    // Released before the cache lookup, which cachedImage does without needing m_mutex.
    lock.unlock();
    const std::shared_ptr<Image> held = cachedImage(key);
    checkManager(held != nullptr, __LINE__,
                 QStringLiteral("Invalid image in cache %1::%2").arg(cacheCategory(), key));
    return held;
}

void ImageManager::requestLoad(const QString& category, const QString& path)
{
    QMutexLocker lock(&m_mutex);
    requestLoadLocked(category, path);
}

// Starts a load from scratch, even for a path already loaded; callers wanting to avoid that test
// m_requests first, as image() does. A width above 0 asks finishLoad to decode that width too and
// hand it over. All state is in place before the task is queued, and finishLoad relies on finding
// it.
void ImageManager::requestLoadLocked(const QString& category, const QString& path,
                                     unsigned width)
{
    m_loaded[category][path] = false;
    const QString key = cacheKey(category, path);
    m_requests[category][path] = key;
    // A marker left from an earlier dropped load would make a waiting image() believe this new one
    // was dropped too.
    m_abandoned.remove(key);
    std::shared_ptr<cache::pack::ImageCacheable> entry;
    try {
        // The entry starts without an image. storeLoadedLocked fills it later and treats a missing
        // entry as a reason to refuse the result.
        entry = std::make_shared<cache::pack::ImageCacheable>(nullptr);
    } catch (const std::bad_alloc&) {
    }
    checkManager(
        entry != nullptr, __LINE__,
        QStringLiteral("Invalid image in cache category %1 at path %2").arg(category, path));
    cache::CacheManager::add(cacheCategory(), key, entry);
    // The task gets a weak pointer, so queued work does not keep the manager alive.
    process::ProcessEngine::run(readPoolName(category),
                                new thread::LoadImage(category, path, width, weak_from_this()));
}

// Queues at most one pending decode per image and width, so repeated calls to image() while the
// caching placeholder is showing add no tasks. The marker is removed by finishDecode or
// abandonDecode.
void ImageManager::requestDecodeLocked(const QString& category, const QString& path,
                                       unsigned width)
{
    const QString key = decodeKey(cacheKey(category, path), width);
    if (m_decoding.contains(key))
        return;
    m_decoding.insert(key);
    process::ProcessEngine::run(readPoolName(category),
                                new thread::LoadImage(category, path, width, weak_from_this(), true));
}

// Falls back to the error picture at the same width when decoding throws a standard exception or
// yields nothing, so that the handover still has something to replace the caching placeholder
// with.
QImage ImageManager::decodeForHandover(const std::shared_ptr<Image>& image, const QString& path,
                                       unsigned width) const
{
    try {
        const std::shared_ptr<QImage> picture = image->data(width, DEFAULT_IMAGE_CATEGORY)->image();
        if (picture && !picture->isNull())
            return *picture;
    } catch (const std::exception& error) {
        logging::LogManager::log(LOG_LEVEL_ERROR,
                                 QStringLiteral("Decoding %1 failed: %2")
                                     .arg(path, QString::fromLocal8Bit(error.what())),
                                 QStringLiteral(__FILE__), __LINE__);
    }
    return *m_error->data(width, DEFAULT_IMAGE_CATEGORY)->image();
}

// Checks the request twice, before the decode and after it, since clearCategory can run while the
// lock is free; a forgotten path is dropped without a signal. Width 0 stores the Image and hands
// over no picture.
void ImageManager::finishLoad(const QString& category, const QString& path, unsigned width)
{
    auto loaded = std::make_shared<Image>(path, DEFAULT_IMAGE_CATEGORY);
    {
        QMutexLocker lock(&m_mutex);
        // Forgotten while queued: its entry is gone too.
        if (!m_requests.value(category).contains(path))
            return;
        // Set before the decode below, so that the first picture is already made under the
        // category's budget.
        loaded->setBudget(budgetLocked(category));
    }
    // Decoded here, on the read pool, without the lock.
    QImage picture;
    if (width > 0)
        picture = decodeForHandover(loaded, path, width);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_requests.value(category).contains(path))
            return;
        if (!storeLoadedLocked(category, path, loaded)) {
            // A waiting request must not wait for ever: it tries itself and reports why not.
            m_abandoned.insert(cacheKey(category, path));
            m_loadsChanged.wakeAll();
            return;
        }
        // Inserted under the same lock that marked the path loaded, so image() cannot see it as
        // loaded before the picture is there.
        if (width > 0)
            m_handover.insert(decodeKey(cacheKey(category, path), width), picture);
    }
    // Emitted after the lock is released, so a directly connected slot may call image() without
    // deadlocking.
    emit imageLoadedInBackground(category, path);
}

// Adds a width to an image that is already loaded. It works on the cached Image instead of making
// a new one, and gives up quietly if the request, the load state or the entry has gone since the
// task was queued.
void ImageManager::finishDecode(const QString& category, const QString& path, unsigned width)
{
    const QString key = cacheKey(category, path);
    std::shared_ptr<Image> held;
    {
        QMutexLocker lock(&m_mutex);
        // For a path no longer requested, value() returns an empty string, which never equals the
        // key.
        if (m_requests.value(category).value(path) == key &&
            m_loaded.value(category).value(path) && cache::CacheManager::contains(cacheCategory(), key)) {
            const auto entry = std::dynamic_pointer_cast<cache::pack::ImageCacheable>(
                cache::CacheManager::get(cacheCategory(), key));
            if (entry)
                held = entry->image();
        }
        if (!held) {
            // The marker goes even though nothing was decoded; otherwise this width could not be
            // queued again.
            m_decoding.remove(decodeKey(key, width));
            return;
        }
    }
    const QImage picture = decodeForHandover(held, path, width);
    {
        QMutexLocker lock(&m_mutex);
        m_decoding.remove(decodeKey(key, width));
        // The category may have been cleared during the decode; a picture stored now would stay in
        // m_handover with no request behind it.
        if (!m_requests.value(category).contains(path))
            return;
        m_handover.insert(decodeKey(key, width), picture);
    }
    emit imageLoadedInBackground(category, path);
}

// Releases the marker of a decode that will not run, so that requestDecodeLocked accepts the same
// width again.
void ImageManager::abandonDecode(const QString& category, const QString& path, unsigned width)
{
    QMutexLocker lock(&m_mutex);
    m_decoding.remove(decodeKey(cacheKey(category, path), width));
}

// Fills the existing cache entry and wakes the waiting callers. Returns false, changing nothing,
// when the entry is gone or is not an ImageCacheable. Called without an Image, as image() does for
// a dropped load, it makes one itself and attaches the category's budget.
bool ImageManager::storeLoadedLocked(const QString& category, const QString& path,
                                     std::shared_ptr<Image> loaded)
{
    const QString key = cacheKey(category, path);
    if (!cache::CacheManager::contains(cacheCategory(), key))
        return false;
    const auto entry = std::dynamic_pointer_cast<cache::pack::ImageCacheable>(
        cache::CacheManager::get(cacheCategory(), key));
    if (!entry)
        return false;
    if (!loaded) {
        loaded = std::make_shared<Image>(path, DEFAULT_IMAGE_CATEGORY);
        loaded->setBudget(budgetLocked(category));
    }
    entry->setImage(std::move(loaded));
    m_loaded[category][path] = true;
    m_abandoned.remove(key);
    m_loadsChanged.wakeAll();
    return true;
}

// Only marks the load as dropped and wakes the waiters; a caller waiting in image() finds the
// marker and does the load itself.
void ImageManager::abandonLoad(const QString& category, const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_abandoned.insert(cacheKey(category, path));
    m_loadsChanged.wakeAll();
}

// Forgets the category's requests, load states and handed-over pictures. Unless all is set, a
// cache entry is kept when another category has requested the same path. Tasks already running
// find their request gone and discard their results.
void ImageManager::clearCategory(const QString& category, bool all)
{
    QMutexLocker lock(&m_mutex);
    const QMap<QString, QString> requests = m_requests.value(category);
    QMap<QString, bool>& loaded = m_loaded[category];
    for (auto it = requests.cbegin(); it != requests.cend(); ++it) {
        if (all || otherCategoryHoldingLocked(it.key(), category).isEmpty())
            cache::CacheManager::remove(cacheCategory(), it.value());
        m_abandoned.remove(it.value());
        // The load state goes with its request, as the cache entry does: otherwise every path
        // ever browsed stays recorded.
        loaded.remove(it.key());
    }
    m_requests[category].clear();
    // The widths handed over are not recorded per path, so the pictures are found by the prefix
    // the category gives every key, such as "Thumbnailer_".
    const QString prefix = cacheKey(category, QString());
    for (auto it = m_handover.begin(); it != m_handover.end();) {
        if (it.key().startsWith(prefix))
            it = m_handover.erase(it);
        else
            ++it;
    }
}

void ImageManager::clearReadPool(const QString& category)
{
    // Without the lock: the dropped tasks report back to it as they are deleted.
    process::ProcessEngine::clear(readPoolName(category));
}

// A category without a recorded choice falls back to COLOR_SPACE_DETECT.
QString ImageManager::colorSpace(const QString& category)
{
    ColorSpaceChoices& choices = colorSpaceChoices();
    QMutexLocker lock(&choices.mutex);
    return choices.spaces.value(category, COLOR_SPACE_DETECT);
}

// Changes only the recorded choice; cached images and handed-over pictures are not touched here.
void ImageManager::setColorSpace(const QString& category, const QString& colorSpace)
{
    ColorSpaceChoices& choices = colorSpaceChoices();
    QMutexLocker lock(&choices.mutex);
    choices.spaces.insert(category, colorSpace);
}

QSize ImageManager::placeholderSize() const
{
    return m_placeholderSize;
}

// Takes the lock itself, so code already holding m_mutex, such as clearCategory, must use the
// Locked form.
QString ImageManager::otherCategoryHolding(const QString& path, const QString& category) const
{
    QMutexLocker lock(&m_mutex);
    return otherCategoryHoldingLocked(path, category);
}

// Returns the first other category found with a request for the path, loaded or not, and an empty
// string when there is none.
QString ImageManager::otherCategoryHoldingLocked(const QString& path, const QString& category) const
{
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it.key() != category && it.value().contains(path))
            return it.key();
    }
    return QString();
}

void ImageManager::checkRequestedLocked(const QString& category, const QString& path) const
{
    checkManager(m_requests.contains(category), __LINE__,
                 QStringLiteral("Non existent category '%1' requested from the image manager")
                     .arg(category));
    checkManager(m_requests.value(category).contains(path), __LINE__,
                 QStringLiteral("Image manager category '%1' does not contain image '%2'")
                     .arg(category, path));
}

// May return null: an entry exists from the moment of the request, but its image arrives with the
// load. Both callers check for that.
std::shared_ptr<Image> ImageManager::cachedImage(const QString& key) const
{
    checkManager(cache::CacheManager::contains(cacheCategory(), key), __LINE__,
                 QStringLiteral("Image from invalid cache object requested"));
    const auto entry = std::dynamic_pointer_cast<cache::pack::ImageCacheable>(
        cache::CacheManager::get(cacheCategory(), key));
    checkManager(entry != nullptr, __LINE__, QStringLiteral("Invalid image requested"));
    return entry->image();
}

// The reference points into the map, so a budget made here is stored at once and shared by all
// later images of the category.
std::shared_ptr<ImageByteBudget> ImageManager::budgetLocked(const QString& category)
{
    auto& budget = m_budgets[category];
    if (!budget)
        budget = std::make_shared<ImageByteBudget>(m_categoryByteLimit);
    return budget;
}

qint64 ImageManager::categoryByteLimit() const
{
    QMutexLocker lock(&m_mutex);
    return m_categoryByteLimit;
}

// The new limit is stored in the same locked step that copies the budgets, so one created
// afterwards starts with it. The copied shared pointers keep the existing budgets alive while the
// limit is applied outside the lock.
void ImageManager::setCategoryByteLimit(qint64 bytes)
{
    QList<std::shared_ptr<ImageByteBudget>> budgets;
    {
        QMutexLocker lock(&m_mutex);
        m_categoryByteLimit = bytes;
        budgets = m_budgets.values();
    }
    for (const auto& budget : budgets)
        budget->setLimit(bytes);
}

// Counts paths whose load is still pending as well as finished ones.
int ImageManager::recordedLoads(const QString& category) const
{
    QMutexLocker lock(&m_mutex);
    return m_loaded.value(category).size();
}

// A category that has not yet needed a budget reports 0, and asking does not create one.
qint64 ImageManager::categoryBytes(const QString& category) const
{
    QMutexLocker lock(&m_mutex);
    const auto budget = m_budgets.value(category);
    return budget ? budget->used() : 0;
}

} // namespace image
