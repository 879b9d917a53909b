// The image manager: placeholders, background loads on the per-category read pools and their
// announcement, waiting (also for a load its pool dropped), clearing, the colour space per
// category, the byte bound per category, and requests and clears racing the pools.
#include "ImageFixtures.h"

#include "cache/CacheManager.h"
#include "cache/pack/ImageCacheable.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "process/ProcessEngine.h"
#include "util/AssertionFailureError.h"

#include <QImageReader>
#include <QRunnable>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using fixture::assertionOf;
using fixture::samePixels;
using image::Image;
using image::ImageManager;

namespace {

// A resource picture read by Qt at a width, as the manager shows it.
QImage resourceAt(const QString& name, int width)
{
    // QImageReader::size() takes the size from the picture's header, so the scaled size can be set
    // before read(), which is the only point where it takes effect. The height is cut off, not
    // rounded: a 200 by 112 placeholder at width 64 gives 35.84 and so 35 rows. The pixel
    // comparisons in the tests depend on the manager scaling its placeholders in the same way.
    QImageReader reader(QStringLiteral(":/resources/images/") + name);
    const QSize full = reader.size();
    reader.setScaledSize(QSize(width, int(double(width) / full.width() * full.height())));
    return reader.read();
}

// Occupies a category's read pool, limited to one thread, so that its loads stay queued.
class PoolBlocker
{
public:
    // The runnable works on this object's semaphores, so the blocker has to stay alive until
    // release() has let it go. The limit of one thread remains on the category's pool afterwards.
    explicit PoolBlocker(const QString& category)
        : m_pool(ImageManager::readPoolName(category))
    {
        // The runnable signals that it has a thread and then sleeps on m_release, holding that
        // thread for as long as the test needs.
        process::ProcessEngine::run(m_pool, QRunnable::create([this] {
                                        m_started.release();
                                        m_release.acquire();
                                    }));
        process::ProcessEngine::pool(m_pool)->setMaxThreadCount(1);
        // Returns only once the runnable is on its thread. Without this wait a load requested
        // right after construction could be started first, and the test would see a frame where it
        // expects the caching picture.
        m_started.acquire();
    }
    ~PoolBlocker() { release(); }

    // May be called by the test and again by the destructor: the exchange lets only the first call
    // release the semaphore.
    void release()
    {
        if (!m_released.exchange(true))
            m_release.release();
    }

private:
    QString m_pool;
    QSemaphore m_started;
    QSemaphore m_release;
    std::atomic<bool> m_released{false};
};

// Blocks until the category's pool is idle, then handles the events that its loads queued for the
// test's thread, so LoadReports is up to date on return. Must run on the test's thread, and not
// while a PoolBlocker still holds the pool, since waitForDone() would then never return. A
// category without a pool has nothing to wait for.
void waitForPool(const QString& category)
{
    if (auto pool = process::ProcessEngine::pool(ImageManager::readPoolName(category)))
        pool->waitForDone();
    QCoreApplication::processEvents();
}

// The manager reports loads from its pool's threads, several at once, and a QSignalSpy would
// record them on those threads; these are recorded on the test's thread.
class LoadReports : public QObject
{
public:
    // Construct it before the request whose load it should see, as earlier signals are not
    // recorded. It listens to the whole manager and does not filter by category, so a late load of
    // another category would be counted too.
    explicit LoadReports(ImageManager* manager)
    {
        // The queued connection runs the lambda in the event loop of the thread this object lives
        // in. The list therefore needs no lock, but it grows only while that thread handles
        // events, as QTRY_ macros and waitForPool() do.
        connect(
            manager, &ImageManager::imageLoadedInBackground, this,
            [this](const QString& category, const QString& path) {
                m_reports.append(QVariantList{category, path});
            },
            Qt::QueuedConnection);
    }
    int count() const { return m_reports.size(); }
    bool isEmpty() const { return m_reports.isEmpty(); }
    // Precondition: at least one report has arrived; QList::first() must not be called on an empty
    // list.
    QVariantList first() const { return m_reports.first(); }
    void clear() { m_reports.clear(); }

private:
    QList<QVariantList> m_reports;
};

} // namespace

// Runs its slots in declaration order against one manager for the whole process, whose cache,
// records and limits outlive each test. Tests that load frames therefore use category and file
// names of their own, and a test that changes the byte limit sets it back at its end.
class TestImageManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void placeholdersShareOneSize();
    void missingFramesGiveMissingArtwork();
    void zeroWidthIsRejected();
    void colorSpacePerCategory();

    void backgroundLoadIsAnnounced();
    void secondRequestQueuesNothingMore();
    void undecodableFrameGivesWarningOnceLoaded();
    void waitAfterClearedReadPoolLoadsItself();

    void imageObjectCachesOrNot();
    void unreadableImageObjectIsErrorPicture();
    void clearCategoryKeepsSharedEntries();

    void categoryBytesAreBounded();
    void cacheEntryUnloadDropsItsImage();
    void requestsAndClearsRaceThePools();
    void loadRecordFollowsTheRequests();

private:
    // Writes the flat frame on first use and returns its path. An existing file is returned as it
    // is, so a second call with the same name ignores the size and value given. The default value
    // 0.18 is what the tests expect as 118: the sRGB curve turns 0.18 into about 0.461, and 0.461
    // times 255 rounds to 118.
    QString frame(const QString& name, int width = 400, int height = 225, float value = 0.18f)
    {
        const QString path = m_dir.filePath(name);
        if (!QFileInfo::exists(path))
            fixture::writeFlat(path, width, height, value);
        return path;
    }

    QTemporaryDir m_dir;
    // Not owned; set once in initTestCase().
    ImageManager* m_manager = nullptr;
};

// A failed check here makes Qt Test skip the other tests, so they can use m_dir and m_manager
// without testing them.
void TestImageManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // OpenColorIO takes its configuration from this variable. It is removed before the manager is
    // first fetched, so that the expected pixel values do not depend on the machine's setup.
    qunsetenv("OCIO");
    m_manager = ImageManager::rawInstance();
    QVERIFY(m_manager);
    QCOMPARE(ImageManager::instance().get(), m_manager);
}

void TestImageManager::placeholdersShareOneSize()
{
    QCOMPARE(m_manager->placeholderSize(), QSize(200, 112));
    for (const QString& name : {QStringLiteral("error.png"), QStringLiteral("missingArtwork.png"),
                                QStringLiteral("caching.png")})
        QCOMPARE(QImageReader(QStringLiteral(":/resources/images/") + name).size(),
                 QSize(200, 112));
    // The path without a slash after the colon resolves too.
    QCOMPARE(QImageReader(QStringLiteral(":resources/images/warning.png")).size(), QSize(32, 32));
}

void TestImageManager::missingFramesGiveMissingArtwork()
{
    const QString missing = m_dir.filePath(QStringLiteral("not-yet.exr"));
    const QImage expected = resourceAt(QStringLiteral("missingArtwork.png"), 64);
    // The outcome is the same with and without waiting, and for an empty path: a file that does
    // not exist is answered directly with the missing artwork.
    QVERIFY(samePixels(m_manager->image(QStringLiteral("Missing"), missing, 64, false), expected));
    QVERIFY(samePixels(m_manager->image(QStringLiteral("Missing"), QString(), 64, true), expected));
    // Nothing was recorded for them.
    QCOMPARE(m_manager->otherCategoryHolding(missing, QStringLiteral("Elsewhere")), QString());
    // The lookup above names another category on purpose, so that a record under "Missing" would
    // have been found; this one checks the cache itself.
    QVERIFY(!cache::CacheManager::contains(
        ImageManager::cacheCategory(), ImageManager::cacheKey(QStringLiteral("Missing"), missing)));
    // Asking for a cached object does not help either: a placeholder at its full size comes back.
    const auto object = m_manager->imageObject(QStringLiteral("Missing"), missing, true, true);
    QCOMPARE(object->primaryData()->size(), QSize(200, 112));
}

void TestImageManager::zeroWidthIsRejected()
{
    // The frame exists and is readable, so the width alone causes the assertion.
    QCOMPARE(assertionOf([this] {
                 m_manager->image(QStringLiteral("Default"), frame(QStringLiteral("zero.exr")), 0,
                                  false);
             }),
             QStringLiteral("Requested image of width 0"));
}

void TestImageManager::colorSpacePerCategory()
{
    QCOMPARE(ImageManager::colorSpace(QStringLiteral("Default")), QStringLiteral("Detect"));
    // A category nobody configured falls back to "Detect" instead of giving an empty name.
    QCOMPARE(ImageManager::colorSpace(QStringLiteral("Never set")), QStringLiteral("Detect"));
    QCOMPARE(ImageManager::colorSpace(QStringLiteral("Thumbnailer")), QStringLiteral("Detect"));
    ImageManager::setColorSpace(QStringLiteral("Space test"), QStringLiteral("Rec709"));
    QCOMPARE(ImageManager::colorSpace(QStringLiteral("Space test")), QStringLiteral("Rec709"));
}

void TestImageManager::backgroundLoadIsAnnounced()
{
    const QString category = QStringLiteral("Announce");
    const QString path = frame(QStringLiteral("announce.exr"), 1920, 1080);
    LoadReports loaded(m_manager);
    // May be the caching picture or already the frame, depending on how fast the pool is.
    const QImage first = m_manager->image(category, path, 200, false);
    QVERIFY(process::ProcessEngine::pool(QStringLiteral("Announce_ImageReadPool")));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QCOMPARE(loaded.first(), QVariantList({category, path}));
    // The height tells the two apart at width 200: the placeholder has 112 rows, while the 1920 by
    // 1080 frame scales to 112.5 and is rounded up to 113.
    if (first.size() != QSize(200, 113)) // the load may already have finished
        QVERIFY(samePixels(first, resourceAt(QStringLiteral("caching.png"), 200)));

    const QImage shown = m_manager->image(category, path, 200, false);
    QCOMPARE(shown.size(), QSize(200, 113));
    QCOMPARE(shown.pixel(100, 50), qRgb(118, 118, 118));
    // Waiting for a loaded frame returns at once.
    QCOMPARE(m_manager->image(category, path, 100, true).size(), QSize(100, 56));
}

void TestImageManager::secondRequestQueuesNothingMore()
{
    const QString category = QStringLiteral("Queue once");
    const QString path = frame(QStringLiteral("queue.exr"));
    LoadReports loaded(m_manager);
    {
        // With the pool blocked, both requests arrive while the first load is still queued.
        // Otherwise the second could find the frame loaded and would prove nothing about double
        // queueing.
        PoolBlocker blocker(category);
        const QImage caching = resourceAt(QStringLiteral("caching.png"), 120);
        QVERIFY(samePixels(m_manager->image(category, path, 120, false), caching));
        QVERIFY(samePixels(m_manager->image(category, path, 120, false), caching));
    }
    // Stands after the block because the blocker's destructor must free the thread first.
    waitForPool(category);
    QTRY_COMPARE(loaded.count(), 1);
    // A second load would report late; this gives it the chance to raise the count to 2 before the
    // count is checked again.
    waitForPool(category);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(m_manager->image(category, path, 120, false).size(), QSize(120, 68));
}

void TestImageManager::undecodableFrameGivesWarningOnceLoaded()
{
    const QString category = QStringLiteral("Undecodable");
    const QString path = m_dir.filePath(QStringLiteral("broken.exr"));
    // The file exists, so this is not the missing artwork case, but nine bytes of text cannot be
    // decoded as an image.
    QVERIFY(fixture::writeBytes(path, "truncated"));
    // Waiting makes the result final: the first picture returned is already the warning and not
    // the caching picture.
    const QImage shown = m_manager->image(category, path, 40, true);
    QVERIFY(samePixels(shown, resourceAt(QStringLiteral("warning.png"), 40)));
}

void TestImageManager::waitAfterClearedReadPoolLoadsItself()
{
    const QString category = QStringLiteral("Dropped");
    const QString path = frame(QStringLiteral("dropped.exr"));
    PoolBlocker blocker(category);
    LoadReports loaded(m_manager);
    QVERIFY(samePixels(m_manager->image(category, path, 80, false),
                       resourceAt(QStringLiteral("caching.png"), 80)));
    // Removes the queued load but not the blocker's runnable, which has already started and keeps
    // the only thread.
    m_manager->clearReadPool(category);
    // Its load is gone from the queue: without waiting it stays the caching picture.
    QVERIFY(samePixels(m_manager->image(category, path, 80, false),
                       resourceAt(QStringLiteral("caching.png"), 80)));
    // Waiting loads it here, although the pool is still busy.
    const QImage shown = m_manager->image(category, path, 80, true);
    // 80 of 400 columns gives 45 of 225 rows, so this is the frame and not the placeholder, which
    // would have 44.
    QCOMPARE(shown.size(), QSize(80, 45));
    QCOMPARE(shown.pixel(40, 20), qRgb(118, 118, 118));
    // The load done by the waiting call is announced like a background load. The dropped one never
    // ran, so there is exactly one report.
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(loaded.first(), QVariantList({category, path}));
    // Has to come before waitForPool(), which would otherwise wait forever for the blocker's
    // runnable.
    blocker.release();
    waitForPool(category);
}

void TestImageManager::imageObjectCachesOrNot()
{
    const QString category = QStringLiteral("Objects");
    const QString path = frame(QStringLiteral("object.exr"));
    // With both flags false the object is loaded at once and handed over without being cached or
    // recorded under the category.
    const auto loose = m_manager->imageObject(category, path, false, false);
    QVERIFY(loose);
    QCOMPARE(loose->path(), path);
    QCOMPARE(m_manager->otherCategoryHolding(path, QStringLiteral("Elsewhere")), QString());

    const auto cached = m_manager->imageObject(category, path, false, true);
    QVERIFY(cached != loose);
    QCOMPARE(m_manager->cachedImage(ImageManager::cacheKey(category, path)), cached);
    // The second request is answered from the cache with the same object, not an equal one.
    QCOMPARE(m_manager->imageObject(category, path, false, true), cached);
    QCOMPARE(m_manager->otherCategoryHolding(path, QStringLiteral("Elsewhere")), category);
    // Cached means loaded: the object stays, only the width is decoded on the read pool, and
    // the window's thread shows the caching picture meanwhile.
    LoadReports decoded(m_manager);
    QVERIFY(samePixels(m_manager->image(category, path, 200, false),
                       resourceAt(QStringLiteral("caching.png"), 200)));
    QTRY_COMPARE(decoded.count(), 1);
    QCOMPARE(m_manager->image(category, path, 200, false).size(), QSize(200, 113));
    // Decoding the width has filled the cached object rather than replaced it.
    QCOMPARE(m_manager->cachedImage(ImageManager::cacheKey(category, path)), cached);
    QVERIFY(cached->decodedPicture(200));

    const QString background = frame(QStringLiteral("object-background.exr"));
    // Listening before the request: the pool may finish before the next line.
    LoadReports loaded(m_manager);
    const auto placeholder = m_manager->imageObject(category, background, true, false);
    // The placeholder is an image object of its own, recognisable by its resource path; it is not
    // the requested object filled in later.
    QCOMPARE(placeholder->path(), QStringLiteral(":/resources/images/caching.png"));
    waitForPool(category);
    QTRY_COMPARE(loaded.count(), 1);
    // The background load puts its object in the cache although the request passed false for
    // caching.
    QCOMPARE(m_manager->cachedImage(ImageManager::cacheKey(category, background))->path(),
             background);
}

void TestImageManager::unreadableImageObjectIsErrorPicture()
{
    const QString path = m_dir.filePath(QStringLiteral("garbage.exr"));
    QVERIFY(fixture::writeBytes(path, QByteArray(512, 'x')));
    // The background flag makes no difference here: the unreadable file is noticed during the
    // call, and the error picture is returned instead of the caching one.
    const auto object = m_manager->imageObject(QStringLiteral("Errors"), path, true, true);
    QCOMPARE(object->path(), QStringLiteral(":/resources/images/error.png"));
    QCOMPARE(object->primaryData()->size(), m_manager->placeholderSize());
    // The failure is not cached under the frame's key.
    QVERIFY(!cache::CacheManager::contains(ImageManager::cacheCategory(),
                                           ImageManager::cacheKey(QStringLiteral("Errors"), path)));
}

void TestImageManager::clearCategoryKeepsSharedEntries()
{
    const QString shared = frame(QStringLiteral("shared.exr"));
    const QString own = frame(QStringLiteral("own.exr"));
    const QString first = QStringLiteral("Clear A");
    const QString second = QStringLiteral("Clear B");
    m_manager->image(first, shared, 50, true);
    m_manager->image(first, own, 50, true);
    m_manager->image(second, shared, 50, true);
    const auto contains = [](const QString& category, const QString& path) {
        return cache::CacheManager::contains(ImageManager::cacheCategory(),
                                             ImageManager::cacheKey(category, path));
    };
    QCOMPARE(m_manager->otherCategoryHolding(shared, first), second);

    // With false, entries whose path another category also holds are spared: "shared.exr" stays
    // because of "Clear B", and "own.exr" goes.
    m_manager->clearCategory(first, false);
    QVERIFY(contains(first, shared)); // another category holds the path
    QVERIFY(!contains(first, own));
    // The first category no longer counts as a holder, although its cache entry for the path is
    // still there.
    QCOMPARE(m_manager->otherCategoryHolding(shared, second), QString());

    m_manager->clearCategory(second, true);
    QVERIFY(!contains(second, shared));
    // A request after clearing loads afresh.
    QCOMPARE(m_manager->image(second, shared, 50, true).size(), QSize(50, 28));
}

void TestImageManager::categoryBytesAreBounded()
{
    const QString category = QStringLiteral("Bounded");
    const qint64 saved = m_manager->categoryByteLimit();
    // At 200 by 113 in three bytes per pixel a line takes 600 bytes, with no padding, and the
    // frame 67800.
    const qint64 oneFrame = QImage(200, 113, QImage::Format_RGB888).sizeInBytes();
    // The limit is two and a half frames, 169500 bytes: two frames take 135600 and fit, a third
    // would make 203400 and forces one out.
    m_manager->setCategoryByteLimit(2 * oneFrame + oneFrame / 2);
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths << frame(QStringLiteral("bounded-%1.exr").arg(i), 1920, 1080);
        QCOMPARE(m_manager->image(category, paths.last(), 200, true).size(), QSize(200, 113));
        // Checked after each request, so the bound has to hold all along and not just at the end.
        QVERIFY(m_manager->categoryBytes(category) <= m_manager->categoryByteLimit());
    }
    // Going over the limit drops decoded bytes, not cache entries: the objects of dropped frames
    // are still found here and hold 0 bytes.
    const auto held = [&](int i) {
        return m_manager->cachedImage(ImageManager::cacheKey(category, paths[i]))->heldBytes();
    };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(held(i), qint64(0));
    QCOMPARE(held(4), oneFrame);
    QCOMPARE(held(5), oneFrame);
    // A dropped frame is decoded again when asked for, and the oldest other one goes.
    QCOMPARE(m_manager->image(category, paths[0], 200, true).pixel(100, 50), qRgb(118, 118, 118));
    QCOMPARE(held(0), oneFrame);
    // Frames 4 and 5 were held; frame 0 comes back and 4, the older of the two, makes room.
    QCOMPARE(held(4), qint64(0));
    m_manager->setCategoryByteLimit(saved);
}

void TestImageManager::cacheEntryUnloadDropsItsImage()
{
    const auto image =
        std::make_shared<Image>(frame(QStringLiteral("entry.exr")), QStringLiteral("Default"));
    // Keeps a second reference to the decoded data, to show below that unloading empties the data
    // itself and does not just let go of the entry's pointer.
    const auto kept = image->data(100, QStringLiteral("Default"));
    cache::pack::ImageCacheable entry(image);
    entry.load();
    QCOMPARE(entry.image(), image);
    QVERIFY(image->heldBytes() > 0);
    entry.unload();
    QCOMPARE(entry.image(), nullptr);
    QCOMPARE(image->heldBytes(), qint64(0));
    QCOMPARE(kept->heldBytes(), qint64(0));
    entry.unload(); // nothing held: nothing happens
    // An entry without an image can be unloaded as well.
    cache::pack::ImageCacheable empty(nullptr);
    empty.unload();
    QCOMPARE(empty.image(), nullptr);
}

void TestImageManager::requestsAndClearsRaceThePools()
{
    const QStringList categories{QStringLiteral("Race A"), QStringLiteral("Race B"),
                                 QStringLiteral("Race C")};
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << frame(QStringLiteral("race-%1.exr").arg(i), 320 + 16 * i, 180);
    // The limit set below fits few pictures: at three bytes per pixel a 120 wide decode of the 320
    // by 180 frame takes 360 times 68, or 24480 bytes, so two fit into 60000 and three do not.
    const qint64 saved = m_manager->categoryByteLimit();
    // Small enough that the budget unloads images while other threads decode them.
    m_manager->setCategoryByteLimit(60000);

    // These shared pointers keep the objects alive for the decoder threads after clearCategory()
    // has dropped them from the cache. The vector is filled before the threads start and not
    // changed afterwards, so they read it without a lock.
    std::vector<std::shared_ptr<Image>> objects;
    for (const QString& path : paths)
        objects.push_back(m_manager->imageObject(categories[0], path, false, true));
    std::atomic<bool> stop{false};
    std::atomic<int> decoded{0};
    std::vector<std::thread> decoders;
    for (int t = 0; t < 3; ++t) {
        // t is copied because the loop changes it while the threads run; the rest is captured by
        // reference and must outlive the join below.
        decoders.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                const auto data = objects[size_t(i + t) % objects.size()]->data(
                    unsigned(40 + (i % 5) * 20), QStringLiteral("Default"));
                // Data emptied by the byte limit in the meantime is allowed and just not counted.
                if (data && !data->image()->isNull())
                    ++decoded;
            }
        });
    }

    for (int i = 0; i < 400; ++i) {
        // With 3 categories and 8 paths the pairs repeat only after 24 rounds, so 400 rounds use
        // each pair many times. Every fourth request waits.
        const QString& category = categories[i % categories.size()];
        const QImage shown = m_manager->image(category, paths[i % paths.size()],
                                              unsigned(30 + i % 4 * 25), i % 4 == 0);
        // Whatever the other threads do, a request must answer with some picture, be it the frame
        // or a placeholder.
        QVERIFY(!shown.isNull());
        // Multiples of 13 are even and odd in turn, so both ways of clearing are used.
        if (i % 13 == 0)
            m_manager->clearCategory(category, i % 2 == 0);
        if (i % 17 == 0)
            m_manager->clearReadPool(category);
        if (i % 5 == 0)
            QCoreApplication::processEvents();
    }
    // The decoders loop until they see this flag, so it has to be set before the joins.
    stop = true;
    for (auto& decoder : decoders)
        decoder.join();
    for (const QString& category : categories)
        waitForPool(category);
    // Guards against a run in which the decoders never got a picture and nothing was raced.
    QVERIFY(decoded.load() > 0);

    // Every frame still loads and decodes correctly afterwards.
    for (const QString& path : paths)
        QCOMPARE(m_manager->image(categories[1], path, 64, true).pixel(32, 16),
                 qRgb(118, 118, 118));
    m_manager->setCategoryByteLimit(saved);
}

// Browsing job after job: each job's frames are requested, shown and forgotten. The record of
// loaded paths holds the frames of the job on show, not of every job browsed so far, and a
// frame browsed again loads again.
void TestImageManager::loadRecordFollowsTheRequests()
{
    const QString category = QStringLiteral("Browsing");
    constexpr int jobs = 4;
    constexpr int framesPerJob = 6;
    LoadReports loaded(m_manager);
    for (int job = 0; job < jobs; ++job) {
        // Starts the count anew, so that the wait below is for this job's six frames only.
        loaded.clear();
        for (int f = 0; f < framesPerJob; ++f) {
            const QString path = frame(QStringLiteral("browse-%1-%2.exr").arg(job).arg(f), 32, 18);
            m_manager->image(category, path, 32, false);
        }
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), framesPerJob, 20000);
        QCOMPARE(m_manager->recordedLoads(category), framesPerJob);
        // Both ways of clearing take turns over the jobs, and both have to empty the record.
        m_manager->clearCategory(category, job % 2 == 0);
        QCOMPARE(m_manager->recordedLoads(category), 0);
    }

    // A frame of the first job, forgotten, is requested and loaded anew.
    const QString again = frame(QStringLiteral("browse-0-0.exr"), 32, 18);
    loaded.clear();
    QVERIFY(samePixels(m_manager->image(category, again, 32, false),
                       resourceAt(QStringLiteral("caching.png"), 32)));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    const QImage shown = m_manager->image(category, again, 32, false);
    QCOMPARE(shown.size(), QSize(32, 18));
    QCOMPARE(shown.pixel(16, 9), qRgb(118, 118, 118));
    // Only the frame requested since the last clear is on record, not the 24 browsed before.
    QCOMPARE(m_manager->recordedLoads(category), 1);
    m_manager->clearCategory(category, true);
    waitForPool(category);
}

// Supplies main() with the application object that queued signals need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestImageManager)
#include "tst_imagemanager.moc"
