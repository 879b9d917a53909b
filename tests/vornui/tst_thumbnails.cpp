// Frame thumbnails: the asynchronous manager (one load per path, five at once, clearing while
// events run, failed loads), the frame list's thumbnail delegate and the thumbnail viewer.
#include "ImageFixtures.h"

#include "image/BoundedPictureCache.h"
#include "image/FuturisticImageManager.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "model/FrameThumbnailDelegate.h"
#include "ui/widget/ThumbnailViewer.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsTextItem>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <stdexcept>

using image::FuturisticImageManager;
using model::FrameThumbnailDelegate;
using ui::widget::ThumbnailViewer;

namespace {

// A decoder that counts its calls and the widths asked, and holds every call until opened.
struct GatedDecoder
{
    // The counters are atomic because the decoder runs on several pool threads at once while the
    // test thread polls them.
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<bool> wrongWidth{false};
    std::atomic<bool> open{false};
    // Starts with no permits, so a decoder call that reaches acquire() stops there until openAll()
    // releases some.
    QSemaphore gate;
    // A plain value read by the pool threads, so a test that wants another colour sets it before
    // the first load is asked for.
    QColor colour = Qt::red;

    // The returned function captures this object, which therefore has to stay alive until the last
    // load using it has returned. The tests get there by waiting for the pending count or the
    // update signals before they end.
    FuturisticImageManager::Decoder decoder()
    {
        return [this](const QString&, unsigned width) {
            ++calls;
            const int now = ++running;
            int seen = mostRunning;
            // Raises the maximum without a lock. If one thread brings 3 and another has just
            // stored 4, the exchange fails, reloads seen as 4, and the loop ends because 3 is not
            // greater. The exchange may also fail for no reason, which simply repeats the test.
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
            }
            // Noted in a flag, since this runs on a pool thread; the test thread checks it once
            // the loads are over.
            if (width != FuturisticImageManager::THUMBNAIL_WIDTH)
                wrongWidth = true;
            // Once open, calls pass without using a permit. A call that read the flag just before
            // openAll() set it still finds a permit waiting, so it cannot get stuck.
            if (!open)
                gate.acquire();
            --running;
            // Half as high as wide: the width of 200 gives 200 x 100. The delegate test relies on
            // this 2:1 shape when it expects a thumbnail twice as wide as its row is high.
            QImage picture(static_cast<int>(width), static_cast<int>(width) / 2,
                           QImage::Format_RGB32);
            picture.fill(colour);
            return picture;
        };
    }
    void openAll()
    {
        // The flag goes first, so that later calls skip the gate, and then the permits free the
        // calls already waiting. A thousand is far above the five that can wait at once.
        open = true;
        gate.release(1000);
    }
};

} // namespace

// QtTest runs the private slots in the order declared, initTestCase() once at the start and
// cleanup() after each test. The image managers and the temporary folder are shared by the whole
// run, so tests use file names of their own and drop what they loaded.
class TestThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void onePendingFutureThenStoredImage();
    void atMostFiveDecodesAtThumbnailWidth();
    void clearWaitsWhileEventsRun();
    void failedLoadCompletesWithWarning();
    void realFramesAndMissingFiles();
    void framesOfEveryKindGetThumbnails();
    void storedPicturesAreBounded();

    void delegatePaintsPlaceholderThenThumbnail();
    void delegateSkipsEmptyCellsAndSharesLoads();
    void delegateClearCacheStartsOver();

    void viewerColumnsFollowWidth_data();
    void viewerColumnsFollowWidth();
    void viewerMissingFileCaption();
    void viewerGroupsAndRows();
    void viewerCaptionFirstThenPicture();
    void viewerIgnoresUnknownReports();
    void viewerShowsNonRegularFrameAsUnreadable();
    void viewerPicturesAreDecodedOnTheReadPool();

private:
    // Writes the picture on the first call for a name and afterwards returns the existing file,
    // whatever size or colour is asked. A test that needs different contents must therefore choose
    // a new name. Subfolders in the name are created on the way.
    QString png(const QString& name, int width = 400, int height = 225,
                QRgb colour = qRgb(30, 160, 90))
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (!QFileInfo::exists(path))
            fixture::writeQtImage(path, width, height, colour, "PNG");
        return path;
    }
    FuturisticImageManager& manager() { return *FuturisticImageManager::instance(); }

    // One folder for the whole run; it is deleted together with the test object.
    QTemporaryDir m_dir;
};

void TestThumbnails::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // OpenColorIO takes its configuration from this variable. Removing it keeps the machine's own
    // setup from changing the exact pixel values compared below.
    qunsetenv("OCIO");
}

void TestThumbnails::cleanup()
{
    // An empty decoder brings back the reading of real files, which realFramesAndMissingFiles()
    // needs after the gated tests before it. Clearing then drops the pictures that the replaced
    // decoder made.
    FuturisticImageManager::setDecoder({});
    FuturisticImageManager::clear();
    QCOMPARE(manager().pendingCount(), 0);
}

void TestThumbnails::onePendingFutureThenStoredImage()
{
    GatedDecoder gated;
    FuturisticImageManager::setDecoder(gated.decoder());
    const QString path = QStringLiteral("/frames/a.exr");
    // The gate is still closed, so the first load cannot finish before the second request arrives
    // and the outcome does not depend on timing.
    const QFuture<QImage> first = FuturisticImageManager::getImage(path);
    const QFuture<QImage> second = FuturisticImageManager::getImage(path);
    // QFuture compares the shared state, not the results, so this shows that both callers wait for
    // the very same load.
    QVERIFY(first == second);
    QCOMPARE(manager().pendingCount(), 1);

    gated.openAll();
    // The wait processes events, which the manager gets to use for moving the path from pending to
    // done.
    QTRY_VERIFY_WITH_TIMEOUT(manager().isDone(path), 20000);
    QCOMPARE(manager().pendingCount(), 0);
    QCOMPARE(gated.calls.load(), 1);

    const QFuture<QImage> later = FuturisticImageManager::getImage(path);
    // A stored picture comes back in a new future that is finished from the start, so result()
    // below cannot block. It differs from the first future although the picture is equal.
    QVERIFY(later.isFinished());
    QVERIFY(!(later == first));
    QCOMPARE(later.result(), first.result());
    QCOMPARE(later.result().width(), 200);
    QCOMPARE(gated.calls.load(), 1);
}

void TestThumbnails::atMostFiveDecodesAtThumbnailWidth()
{
    GatedDecoder gated;
    FuturisticImageManager::setDecoder(gated.decoder());
    // Twelve requests against five threads: five calls stop at the gate and seven stay queued. The
    // pending count includes both, hence 12 below.
    for (int i = 0; i < 12; ++i)
        FuturisticImageManager::getImage(QStringLiteral("/frames/f%1.exr").arg(i));
    QCOMPARE(FuturisticImageManager::readPool()->maxThreadCount(), 5);
    // With the gate closed no call can leave, so once five are inside the number stays put and can
    // be compared without a race.
    QTRY_COMPARE_WITH_TIMEOUT(gated.running.load(), 5, 20000);
    QCOMPARE(manager().pendingCount(), 12);
    gated.openAll();
    QTRY_COMPARE_WITH_TIMEOUT(manager().pendingCount(), 0, 20000);
    QCOMPARE(gated.calls.load(), 12);
    // The seven queued loads ran after the gate opened, so the peak covers the busy phase as well
    // as the held one.
    QCOMPARE(gated.mostRunning.load(), 5);
    QVERIFY(!gated.wrongWidth);
}

void TestThumbnails::clearWaitsWhileEventsRun()
{
    GatedDecoder gated;
    FuturisticImageManager::setDecoder(gated.decoder());
    const QString path = QStringLiteral("/frames/slow.exr");
    FuturisticImageManager::getImage(path);
    // Only an event processed during clear() lets the load finish.
    bool timerRan = false;
    // The timer belongs to the test thread, the one that clear() occupies. If clear() waited
    // without processing events, the timer could not fire, the gate would stay shut and the load
    // would never end.
    QTimer::singleShot(30, this, [&] {
        timerRan = true;
        gated.openAll();
    });
    FuturisticImageManager::clear();
    QVERIFY(timerRan);
    QCOMPARE(manager().pendingCount(), 0);
    // The load did finish while clear() waited, and its picture must be dropped too rather than
    // stored after the clearing.
    QCOMPARE(manager().doneCount(), 0);

    // Forgotten: the next request loads again.
    FuturisticImageManager::getImage(path);
    // The gate is open by now and the decoder may already have returned, yet the request still
    // counts as pending until the event loop has run.
    QCOMPARE(manager().pendingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(manager().pendingCount(), 0, 20000);
    QCOMPARE(gated.calls.load(), 2);
}

void TestThumbnails::failedLoadCompletesWithWarning()
{
    // The exception is thrown on a pool thread. It has to end as a finished load with the warning
    // picture, not travel on to whoever calls result().
    FuturisticImageManager::setDecoder(
        [](const QString&, unsigned) -> QImage { throw std::runtime_error("broken reader"); });
    const QString path = QStringLiteral("/frames/broken.exr");
    const QFuture<QImage> future = FuturisticImageManager::getImage(path);
    QTRY_COMPARE_WITH_TIMEOUT(manager().pendingCount(), 0, 20000);
    QVERIFY(manager().isDone(path));
    const QImage warning = FuturisticImageManager::warningPicture();
    QCOMPARE(warning.width(), 200);
    // The manager's stored picture and the future handed out earlier must agree, since callers may
    // use either.
    QCOMPARE(manager().doneImage(path), warning);
    QCOMPARE(future.result(), warning);
    // A failed load is stored as done like a good one, so clearing has to forget it as well.
    FuturisticImageManager::clear();
    QCOMPARE(manager().doneCount(), 0);
}

void TestThumbnails::realFramesAndMissingFiles()
{
    // No decoder is set here, so the files are really read. Scaling 400 x 225 to a width of 200
    // gives a height of 112.5, which becomes 112.
    const QString frame = png(QStringLiteral("real/frame.png"), 400, 225);
    const QFuture<QImage> loaded = FuturisticImageManager::getImage(frame);
    const QFuture<QImage> missing = FuturisticImageManager::getImage(m_dir.filePath("none.exr"));
    QTRY_COMPARE_WITH_TIMEOUT(manager().pendingCount(), 0, 20000);
    QCOMPARE(loaded.result().size(), QSize(200, 112));
    QCOMPARE(QColor(loaded.result().pixel(100, 50)), QColor(30, 160, 90));
    // A file that does not exist ends in the same warning picture as a reader that throws, so
    // callers have one failure case to handle.
    QCOMPARE(missing.result().width(), 200);
    QCOMPARE(missing.result(), FuturisticImageManager::warningPicture());
}

// Tiled frames (as several renderers write them) and TGA frames, read by OpenImageIO.
void TestThumbnails::framesOfEveryKindGetThumbnails()
{
    fixture::ExrOptions exr;
    exr.type = OIIO::TypeDesc::HALF;
    fixture::ExrOptions bytes;
    bytes.type = OIIO::TypeDesc::UINT8;
    bytes.colorSpace = QString();
    fixture::TileOptions tiles;
    tiles.tile = 16;
    // Three channels for each of 400 x 250 pixels, 300000 equal values, so that scaling and tile
    // borders cannot change the colour expected.
    const auto flat = [](float value) {
        return std::vector<float>(size_t(400) * 250 * 3, value);
    };
    const QString tiled = m_dir.filePath(QStringLiteral("kinds/tiled.exr"));
    const QString iff = m_dir.filePath(QStringLiteral("kinds/frame.iff"));
    const QString tga = m_dir.filePath(QStringLiteral("kinds/frame.tga"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("kinds"))));
    QVERIFY(fixture::writeTiled(tiled, 400, 250, flat(0.18f), exr, tiles));
    QVERIFY(fixture::writeTiled(iff, 400, 250, flat(0.5f), bytes, tiles));
    QVERIFY(fixture::writeFlat(tga, 400, 250, 0.5f, bytes));

    // Each file with the grey its thumbnail must show. The half-float frame holds linear light:
    // 0.18 becomes about 0.461 in sRGB, times 255 is 118. The byte formats are shown as stored:
    // 0.5 times 255 is 127.5, rounded to 128.
    const QList<QPair<QString, int>> frames{{tiled, 118}, {iff, 128}, {tga, 128}};
    QList<QFuture<QImage>> loads;
    for (const auto& frame : frames)
        loads << FuturisticImageManager::getImage(frame.first);
    QTRY_COMPARE_WITH_TIMEOUT(manager().pendingCount(), 0, 20000);
    for (int i = 0; i < frames.size(); ++i) {
        const QImage thumbnail = loads[i].result();
        // 400 x 250 halved to the thumbnail width; the pixel read below lies near the middle.
        QCOMPARE(thumbnail.size(), QSize(200, 125));
        const int grey = frames[i].second;
        QCOMPARE(QColor(thumbnail.pixel(100, 60)), QColor(grey, grey, grey));
    }
}

void TestThumbnails::storedPicturesAreBounded()
{
    // 90 KB pictures: ten fit the count, four the bytes.
    QImage picture(200, 112, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    image::BoundedPictureCache<QImage> byCount(10, qint64(1024) * 1024 * 1024);
    // One picture takes 200 x 112 x 4 = 89600 bytes, so the limit is 359424 and a fifth picture
    // would need 448000. In each cache the other limit is set far out of reach, so a single bound
    // is at work.
    image::BoundedPictureCache<QImage> byBytes(1000, 4 * picture.sizeInBytes() + 1024);
    for (int i = 0; i < 50; ++i) {
        byCount.insert(QString::number(i), picture);
        byBytes.insert(QString::number(i), picture);
        // Checked after each insertion, because the bound has to hold all the time and not just at
        // the end.
        QVERIFY(byCount.count() <= 10);
        QVERIFY(byBytes.count() <= 4);
    }
    // The most recent stay.
    QVERIFY(byCount.contains(QStringLiteral("49")) && !byCount.contains(QStringLiteral("0")));
    QCOMPARE(byBytes.value(QStringLiteral("49")), picture);
    // Asking for a dropped key gives a null picture, not an error.
    QVERIFY(byBytes.value(QStringLiteral("1")).isNull());
}

namespace {

// A shown tree view whose first column holds frame paths painted by the delegate. The view is
// declared after the model and so is destroyed before it. The delegate is created with the view as
// its parent, because setting it on a column does not hand over ownership.
struct FrameList
{
    QStandardItemModel model;
    QTreeView view;
    FrameThumbnailDelegate* delegate;

    explicit FrameList(const QStringList& texts)
    {
        model.setColumnCount(2);
        for (const QString& text : texts)
            model.appendRow({new QStandardItem(text), new QStandardItem(QStringLiteral("frame"))});
        view.setModel(&model);
        delegate = new FrameThumbnailDelegate(&view);
        view.setItemDelegateForColumn(0, delegate);
        view.setRootIsDecorated(false);
        view.resize(400, 300);
        view.show();
    }
    QRect cell(int row) const { return view.visualRect(model.index(row, 0)); }
    // Renders the view now and reads one pixel at half the row's height. The default of 10 pixels
    // from the cell's left edge lies well inside a placeholder 56 wide. The rendering calls the
    // delegate like any other paint.
    QColor pixelAt(int row, int dx = 10) const
    {
        const QImage shot = view.viewport()->grab().toImage();
        const QRect r = cell(row);
        return QColor(shot.pixel(r.left() + dx, r.center().y()));
    }
};

} // namespace

void TestThumbnails::delegatePaintsPlaceholderThenThumbnail()
{
    GatedDecoder gated;
    gated.colour = QColor(250, 200, 0);
    FuturisticImageManager::setDecoder(gated.decoder());
    FrameList list({QStringLiteral("/frames/one.exr"), QStringLiteral("/frames/two.exr")});
    // Attached before events are processed, so that the first update cannot slip by uncounted.
    QSignalSpy updates(list.delegate, &FrameThumbnailDelegate::updateRequired);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    // The delegate has nothing for a path until a cell with it is painted; the first paint stores
    // the placeholder and asks for the load.
    QTRY_VERIFY(!list.delegate->thumbnail(QStringLiteral("/frames/one.exr")).isNull());

    const QPixmap placeholder = list.delegate->thumbnail(QStringLiteral("/frames/one.exr"));
    QCOMPARE(placeholder.size(), QSize(56, 32));
    QCOMPARE(QColor(placeholder.toImage().pixel(28, 16)), QColor(Qt::black));
    // With no thumbnail loaded yet, the hint is the placeholder's size even for an invalid index.
    QCOMPARE(list.delegate->sizeHint({}, {}), QSize(56, 32));
    QCOMPARE(list.pixelAt(0), QColor(Qt::black));

    // Thumbnails are scaled to the row's height, so it is taken before any arrives. A row of 34
    // would turn the 200 x 100 picture into 68 x 34.
    const int rowHeight = list.cell(0).height();
    gated.openAll();
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 20000);
    const QPixmap thumbnail = list.delegate->thumbnail(QStringLiteral("/frames/one.exr"));
    QCOMPARE(thumbnail.height(), rowHeight);
    QCOMPARE(thumbnail.width(), rowHeight * 2);
    // The hint now follows the loaded thumbnails, also for an index in the column without
    // pictures.
    QCOMPARE(list.delegate->sizeHint({}, list.model.index(1, 1)), thumbnail.size());
    QTRY_COMPARE(list.pixelAt(0), QColor(250, 200, 0));
    // Stored once per path: repainting asks nothing more.
    list.view.viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(updates.count(), 2);
    QCOMPARE(gated.calls.load(), 2);
}

void TestThumbnails::delegateSkipsEmptyCellsAndSharesLoads()
{
    GatedDecoder gated;
    // Opened in advance, so loads run straight through; this test is about how many there are, not
    // about their timing.
    gated.openAll();
    FuturisticImageManager::setDecoder(gated.decoder());
    FrameList list(
        {QString(), QStringLiteral("/frames/same.exr"), QStringLiteral("/frames/same.exr")});
    QSignalSpy updates(list.delegate, &FrameThumbnailDelegate::updateRequired);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 20000);
    // Gives a surplus second load or update the chance to show up before the calls are counted.
    QCoreApplication::processEvents();
    QCOMPARE(gated.calls.load(), 1);
    QVERIFY(list.delegate->thumbnail(QString()).isNull());
    // The second row with the same path gets the picture too, although one load and one update
    // served both.
    QTRY_COMPARE(list.pixelAt(2), QColor(Qt::red));
}

void TestThumbnails::delegateClearCacheStartsOver()
{
    GatedDecoder gated;
    gated.openAll();
    FuturisticImageManager::setDecoder(gated.decoder());
    FrameList list({QStringLiteral("/frames/again.exr")});
    QSignalSpy updates(list.delegate, &FrameThumbnailDelegate::updateRequired);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 20000);

    // Clears the manager's stored pictures along with the delegate's own. Otherwise the next paint
    // would find the old picture there and nothing would be decoded again.
    list.delegate->clearCache();
    QVERIFY(list.delegate->thumbnail(QStringLiteral("/frames/again.exr")).isNull());
    QCOMPARE(manager().doneCount(), 0);
    // The load is asked for while painting, so a new paint must be scheduled for it to start over.
    list.view.viewport()->update();
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 20000);
    QCOMPARE(gated.calls.load(), 2);
}

// A column takes 210 pixels: 419 holds one, 420 exactly two and 630 three. A view of 50 would hold
// none, but there is at least one column.
void TestThumbnails::viewerColumnsFollowWidth_data()
{
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<int>("columns");
    QTest::newRow("419") << 419 << 1;
    QTest::newRow("420") << 420 << 2;
    QTest::newRow("630") << 630 << 3;
    QTest::newRow("narrow") << 50 << 1;
}

void TestThumbnails::viewerColumnsFollowWidth()
{
    QFETCH(int, viewWidth);
    QFETCH(int, columns);
    ThumbnailViewer viewer;
    viewer.resize(viewWidth, 300);
    viewer.addThumbnail(png(QStringLiteral("cols/a.png")));
    QCOMPARE(viewer.columns(), columns);
    viewer.show();
    // Changing the height alone, now that the viewer is visible, must leave the columns as they
    // were.
    viewer.resize(viewWidth, 500);
    QCOMPARE(viewer.columns(), columns);
}

void TestThumbnails::viewerMissingFileCaption()
{
    ThumbnailViewer viewer;
    const QString missing = m_dir.filePath(QStringLiteral("gone/frame0001.exr"));
    viewer.addThumbnail(missing);
    const QString directory = QFileInfo(missing).path();
    // The frame keeps its place in the list as a null pointer, so pictures and captions still
    // match by index. Code that walks this list has to expect nulls.
    QCOMPARE(viewer.pictures(directory), QList<QGraphicsPixmapItem*>{nullptr});
    const QGraphicsTextItem* caption = viewer.captions(directory).value(0);
    QVERIFY(caption);
    QCOMPARE(caption->toPlainText(), QStringLiteral("Missing artwork\n") + missing);
    QVERIFY(caption->textInteractionFlags() & Qt::TextSelectableByMouse);
}

void TestThumbnails::viewerGroupsAndRows()
{
    ThumbnailViewer viewer;
    viewer.resize(300, 600); // one column
    const QString b1 = png(QStringLiteral("shots/b/f1.png"));
    const QString a1 = png(QStringLiteral("shots/a/f1.png"));
    const QString a2 = png(QStringLiteral("shots/a/f2.png"));
    // Directory b is added first on purpose: the groups must come out sorted, not in the order of
    // arrival.
    for (const QString& path : {b1, a1, a2})
        viewer.addThumbnail(path);
    const QString a = QFileInfo(a1).path();
    const QString b = QFileInfo(b1).path();
    QCOMPARE(viewer.directories(), (QStringList{a, b}));

    // A row is as high as its picture and caption, and rows of one group are 5 apart.
    const auto rowStep = [&](const QString& directory, int k) {
        // The scaled picture height is cut to a whole number while the caption height is rounded.
        // A picture of 112.5 and a caption of 23.6 give 112 + 24 + 5 = 141.
        const QGraphicsPixmapItem* picture = viewer.pictures(directory).value(k);
        const QGraphicsTextItem* caption = viewer.captions(directory).value(k);
        return int(picture->pixmap().height() * picture->scale()) +
               int(std::lround(caption->sceneBoundingRect().height())) + 5;
    };
    const QList<QGraphicsPixmapItem*> aPictures = viewer.pictures(a);
    QCOMPARE(aPictures[1]->y(), aPictures[0]->y() + rowStep(a, 0));
    // The next group starts 50 below the previous one, after its (hidden) header.
    const QGraphicsPixmapItem* bFirst = viewer.pictures(b).value(0);
    // The header's height is not known here, so the next check accepts a range of 40 instead of
    // one exact position.
    const qreal groupStart = aPictures[1]->y() + rowStep(a, 1) + 50;
    QVERIFY2(bFirst->y() > groupStart && bFirst->y() < groupStart + 40,
             qPrintable(QStringLiteral("%1 vs %2").arg(bFirst->y()).arg(groupStart)));
    QCOMPARE(viewer.scene()->sceneRect().width(), 210.0);
}

void TestThumbnails::viewerCaptionFirstThenPicture()
{
    // The image manager outlives the single tests, so pictures held for the viewer are dropped to
    // make this one start with a load.
    image::ImageManager::rawInstance()->clearCategory(QStringLiteral("Thumbnailer"), false);
    ThumbnailViewer viewer;
    viewer.resize(500, 400);
    viewer.show();
    const QString path = png(QStringLiteral("later/tall.png"), 200, 400, qRgb(200, 40, 40));
    viewer.addThumbnail(path);
    const QString directory = QFileInfo(path).path();
    QGraphicsPixmapItem* placeholder = viewer.pictures(directory).value(0);
    QVERIFY(placeholder);
    // Until the picture is loaded its item exists outside the scene, while the caption is already
    // on view.
    QVERIFY(!placeholder->scene());
    QVERIFY(viewer.captions(directory).value(0)->scene());
    const qreal captionBefore = viewer.captions(directory).value(0)->y();

    QTRY_VERIFY_WITH_TIMEOUT(viewer.pictures(directory).value(0)->scene(), 20000);
    // Fetched again, because the item may have been replaced when the picture arrived; the earlier
    // pointer is not used from here on.
    QGraphicsPixmapItem* picture = viewer.pictures(directory).value(0);
    QCOMPARE(picture->pixmap().size(), QSize(200, 400));
    QCOMPARE(picture->pos(), QPointF(0, 0));
    // The caption moved below the taller frame.
    QVERIFY(viewer.captions(directory).value(0)->y() > captionBefore);
    QCOMPARE(QColor(picture->pixmap().toImage().pixel(100, 200)), QColor(200, 40, 40));
}

void TestThumbnails::viewerIgnoresUnknownReports()
{
    ThumbnailViewer viewer;
    const QString path = png(QStringLiteral("known/f1.png"));
    viewer.addThumbnail(path);
    const QString directory = QFileInfo(path).path();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.pictures(directory).value(0)->scene(), 20000);
    QGraphicsPixmapItem* shown = viewer.pictures(directory).value(0);
    const int items = viewer.scene()->items().size();

    // The first report has the viewer's category but a file it does not show, the second a file it
    // shows but another category. Neither may touch the scene.
    emit image::ImageManager::rawInstance()->imageLoadedInBackground(
        QStringLiteral("Thumbnailer"), directory + QStringLiteral("/other.png"));
    emit image::ImageManager::rawInstance()->imageLoadedInBackground(QStringLiteral("Previewer"),
                                                                     path);
    QCoreApplication::processEvents();
    // A second pass handles events that were posted during the first.
    QCoreApplication::processEvents();
    QCOMPARE(viewer.pictures(directory).value(0), shown);
    QCOMPARE(viewer.scene()->items().size(), items);

    viewer.clear();
    QVERIFY(viewer.directories().isEmpty());
    // After clearing there is no layout, and -1 says so until a thumbnail is added again.
    QCOMPARE(viewer.columns(), -1);
    QVERIFY(viewer.scene()->items().isEmpty());
}

// A FIFO among the frames: the wall shows it as unreadable and the frames around it as they
// are, and the window's thread never waits for a writer (the watchdog would have to end it).
void TestThumbnails::viewerShowsNonRegularFrameAsUnreadable()
{
    image::ImageManager::rawInstance()->clearCategory(QStringLiteral("Thumbnailer"), false);
    ThumbnailViewer viewer;
    // Wide enough for three columns of 210, so the frames share one row and their order can be
    // checked by x alone.
    viewer.resize(700, 400);
    viewer.show();
    const QString first = png(QStringLiteral("pipes/f1.png"), 400, 225, qRgb(30, 160, 90));
    const QString last = png(QStringLiteral("pipes/f3.png"), 400, 225, qRgb(160, 30, 90));
    fixture::FifoFrame pipe(m_dir.filePath(QStringLiteral("pipes/f2.png")));
    QVERIFY(pipe.made());
    const QString directory = QFileInfo(first).path();

    for (const QString& name : {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")})
        viewer.addThumbnail(QStringLiteral("%1/%2.png").arg(directory, name));
    // True when three frames are listed and all their items are in the scene. The null test comes
    // first, as a missing frame would be listed without an item.
    const auto allShown = [&] {
        const QList<QGraphicsPixmapItem*> pictures = viewer.pictures(directory);
        return pictures.size() == 3 &&
               std::all_of(pictures.begin(), pictures.end(),
                           [](QGraphicsPixmapItem* item) { return item && item->scene(); });
    };
    // Also ends when the watchdog has fired, so a blocked read fails with the message below
    // instead of a plain timeout.
    QTRY_VERIFY_WITH_TIMEOUT(allShown() || pipe.fired(), 60000);
    QVERIFY2(!pipe.fired(), "the window's thread blocked on the FIFO");
    QTRY_VERIFY_WITH_TIMEOUT(allShown(), 20000);

    const QList<QGraphicsPixmapItem*> pictures = viewer.pictures(directory);
    // Compares pixels rather than images, because the way through QPixmap can change the image
    // format.
    QVERIFY(fixture::samePixels(pictures[1]->pixmap().toImage(),
                                FuturisticImageManager::warningPicture()));
    QCOMPARE(QColor(pictures[0]->pixmap().toImage().pixel(10, 10)), QColor(30, 160, 90));
    QCOMPARE(QColor(pictures[2]->pixmap().toImage().pixel(10, 10)), QColor(160, 30, 90));
    // The wall keeps the frames' order.
    QVERIFY(pictures[0]->x() < pictures[1]->x() && pictures[1]->x() < pictures[2]->x());
}

// A frame on a slow share must not hold the window: by the time the wall hears that a frame
// is loaded, the read pool has decoded it at the wall's width.
void TestThumbnails::viewerPicturesAreDecodedOnTheReadPool()
{
    image::ImageManager* images = image::ImageManager::rawInstance();
    images->clearCategory(QStringLiteral("Thumbnailer"), false);
    const QString path = png(QStringLiteral("pool/f1.png"), 320, 180);
    QMutex mutex;
    QStringList wrong;
    int reports = 0;
    // The direct connection runs the check on the reporting thread at the moment of the report. A
    // queued one would run later on the window's thread, and both checks below would lose their
    // meaning.
    const QMetaObject::Connection watch = connect(
        images, &image::ImageManager::imageLoadedInBackground, images,
        [&](const QString& category, const QString& filename) {
            if (category != QLatin1String("Thumbnailer") || filename != path)
                return;
            // Holding the shared pointer keeps the image alive during the check even if the cache
            // lets go of it.
            const std::shared_ptr<image::Image> held =
                images->cachedImage(image::ImageManager::cacheKey(category, filename));
            QMutexLocker lock(&mutex);
            ++reports;
            if (QThread::currentThread() == qApp->thread())
                wrong << QStringLiteral("reported on the window's thread");
            if (!held || !held->decodedPicture(160))
                wrong << QStringLiteral("not decoded at the wall's width when reported");
        },
        Qt::DirectConnection);

    ThumbnailViewer viewer;
    // Set before the thumbnail is added, so the load is asked for at 160; the 320 x 180 file then
    // becomes 160 x 90.
    viewer.setThumbnailWidth(160);
    viewer.addThumbnail(path);
    const QString directory = QFileInfo(path).path();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.pictures(directory).value(0)->scene(), 20000);
    // The lambda refers to locals of this test, so it is detached before they are read. Detaching
    // does not wait for a call in progress, hence the lock below.
    disconnect(watch);
    QCOMPARE(viewer.pictures(directory).value(0)->pixmap().size(), QSize(160, 90));
    QMutexLocker lock(&mutex);
    QCOMPARE(reports, 1);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
