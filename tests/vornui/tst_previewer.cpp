// The OpenGL frame previewer (view, colours read back from the GPU, playback with an injected
// clock, decoding ahead) and the preview panel around it. Needs an X display (Xvfb).
#include "ImageFixtures.h"

#include "cache/CacheManager.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "process/ProcessEngine.h"
#include "ui/ThemeManager.h"
#include "ui/widget/PreviewReadAhead.h"
#include "ui/widget/PreviewWidget.h"
#include "ui/widget/Previewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QRunnable>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVector3D>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using ui::widget::Previewer;
using ui::widget::PreviewWidget;

// Qt Test runs each private slot as one test and takes the rows for a test from the slot of the
// same name ending in _data. Most tests follow one path: write small frames into m_dir, add them
// to a Previewer or PreviewWidget, wait until the frame asked is on screen, then compare its state
// or the pixel read back. The tests share the files in m_dir and the colour space set for the
// "Previewer" category, which cleanup() puts back.
class TestPreviewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fitMatrixKeepsAspect();
    void proxyAndOneToOne();
    void proxyScaleIsClamped();
    void wheelZooms_data();
    void wheelZooms();
    void keys();
    void solidFrameReadsBack();
    void linearGreyPerColourSpace_data();
    void linearGreyPerColourSpace();
    void tinyFrameAtSmallProxyShows();
    void framesOfEveryKindShow_data();
    void framesOfEveryKindShow();

    void playDelayFollowsShowingTime();
    void blockSteps();
    void playStopsOnLastFrameWithoutLoop();
    void pauseAndResumeKeepTheRate();
    void readAheadDecodesBeforeShowing();
    void slowFrameLeavesTheWindowAnswering();

    void panelFrameNumbers();
    void panelSetFrameClamps();
    void panelSliderStepsWithKeys();
    void panelNamesFramesOfTwoFolders();
    void panelColourSpaces();
    void panelCacheAllWalksAndAborts();
    void panelClosedDuringCacheAll();
    void panelRetintsOnThemeChange();

private:
    // Writes the file only when it does not exist yet, so a name must keep one size and colour
    // through the whole run: a second call with another colour returns the path of the first
    // picture. The folder is made first because frames() passes names such as
    // "clock/frame0001.png".
    QString png(const QString& name, int width, int height, QRgb colour)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (!QFileInfo::exists(path))
            fixture::writeQtImage(path, width, height, colour, "PNG");
        return path;
    }
    // Numbers start at 1 while the previewer's indices start at 0, so index 3 is frame0004.png.
    // Each picture is 8 x 4 pixels, a size that the proxy and byte-limit checks count on.
    QStringList frames(const QString& folder, int count, QRgb colour = qRgb(40, 90, 200))
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << png(
                QStringLiteral("%1/frame%2.png").arg(folder).arg(i + 1, 4, 10, QLatin1Char('0')), 8,
                4, colour);
        return paths;
    }
    // Must run before colours are read back: isValid() turns true only once the widget has its
    // OpenGL context. A failed check here returns from this helper, not from the test that called
    // it.
    static void showPreviewer(Previewer& previewer, int width, int height)
    {
        previewer.resize(width, height);
        previewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&previewer));
        QTRY_VERIFY(previewer.isValid());
    }
    // Frames are decoded on the read pool: waits until the frame asked is on screen.
    static void shown(Previewer& previewer, int index)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!previewer.isDecoding() && previewer.shownFrame() == index, 20000);
    }
    static void showAndWait(Previewer& previewer, int index)
    {
        previewer.showFrame(index);
        shown(previewer, index);
    }
    // grabFramebuffer() renders the widget and reads the result back, so this tests what the GPU
    // drew rather than the decoded picture. The middle pixel lies inside the frame as long as the
    // view is fitted.
    static QColor centre(Previewer& previewer)
    {
        const QImage shot = previewer.grabFramebuffer();
        return QColor(shot.pixel(shot.width() / 2, shot.height() / 2));
    }

    // Lives as long as the test object, so files written by one test are still there for the next;
    // the folder is removed with it.
    QTemporaryDir m_dir;
};

void TestPreviewer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // OCIO names an OpenColorIO configuration. With it unset, the expected greys do not depend on
    // the environment of whoever runs the tests.
    qunsetenv("OCIO");
    // A skip raised in initTestCase() skips all the tests, not just this function.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("OpenGL needs an X display (run under scripts/run-tests.sh)");
}

// Runs after every test and after every data row. The colour space is set through a static call,
// not on a previewer, so without this the choice made in linearGreyPerColourSpace() would carry
// over into later tests.
void TestPreviewer::cleanup()
{
    image::ImageManager::setColorSpace(QStringLiteral("Previewer"), image::COLOR_SPACE_DETECT);
}

// Picture coordinates run from 0 to 1 and must land on -1 to 1. A 1920 x 1080 picture in a 1000 x
// 1000 view is 562.5 pixels high, so the view spans 1000 / 562.5 = 1.7778 picture heights. The
// surplus 0.7778 is split evenly, giving -0.3889 at one edge and 1.3889 at the other.
void TestPreviewer::fitMatrixKeepsAspect()
{
    const QMatrix4x4 wide = Previewer::fitMatrix(QSizeF(1920, 1080), QSizeF(1000, 1000));
    const QVector3D low = wide.map(QVector3D(0, -0.3888889f, 0));
    const QVector3D high = wide.map(QVector3D(1, 1.3888889f, 0));
    QVERIFY(qAbs(low.x() + 1) < 1e-5 && qAbs(low.y() + 1) < 1e-5);
    QVERIFY(qAbs(high.x() - 1) < 1e-5 && qAbs(high.y() - 1) < 1e-5);
    // Here the width has room to spare: the picture fits as 200 x 200 in a view 400 wide, so the
    // view spans two picture widths, from -0.5 to 1.5.
    const QMatrix4x4 tall = Previewer::fitMatrix(QSizeF(100, 100), QSizeF(400, 200));
    QVERIFY(qAbs(tall.map(QVector3D(-0.5f, 0, 0)).x() + 1) < 1e-5);
}

void TestPreviewer::proxyAndOneToOne()
{
    const QString frame = m_dir.filePath(QStringLiteral("hd.exr"));
    QVERIFY(fixture::writeFlat(frame, 1920, 1080, 0.5f));
    Previewer previewer;
    showPreviewer(previewer, 1000, 1000);
    previewer.addFrame(frame);
    showAndWait(previewer, 0);
    QCOMPARE(previewer.pictureSize(), QSize(1920, 1080));
    previewer.setProxyScale(0.5);
    shown(previewer, 0);
    QCOMPARE(previewer.pictureSize(), QSize(960, 540));
    // One-to-one counts proxy pixels, not file pixels. Fitted, the picture is 1000 pixels wide, so
    // showing its 960 pixels at their own size takes a zoom of 960 / 1000 = 0.96. The pan of 0.02
    // is half of the remaining 0.04 and keeps the picture centred.
    previewer.oneToOne();
    QCOMPARE(previewer.zoom(), 0.96);
    QVERIFY(qAbs(previewer.pan().x() - 0.02) < 1e-9 && qAbs(previewer.pan().y() - 0.02) < 1e-9);
    // One-to-one holds across a resize; fit undoes it.
    previewer.resize(500, 500);
    // The same 960 pixels in a view 500 wide need 960 / 500 = 1.92. A previewer that merely kept
    // its zoom across the resize would stay at 0.96.
    QTRY_COMPARE(previewer.zoom(), 1.92);
    previewer.fitToView();
    QCOMPARE(previewer.zoom(), 1.0);
    QCOMPARE(previewer.pan(), QPointF(0, 0));
}

// The scale is held between 0.05 and 1.0, and values inside that range pass unchanged. Neither a
// frame nor a visible window is needed for this.
void TestPreviewer::proxyScaleIsClamped()
{
    Previewer previewer;
    previewer.setProxyScale(0.01);
    QCOMPARE(previewer.proxyScale(), 0.05);
    previewer.setProxyScale(2);
    QCOMPARE(previewer.proxyScale(), 1.0);
    previewer.setProxyScale(0.3);
    QCOMPARE(previewer.proxyScale(), 0.3);
}

void TestPreviewer::wheelZooms_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("zoom");
    QTest::newRow("notch up") << 120 << 1.1;
    QTest::newRow("notch down") << -120 << 0.9;
    // A delta of 3 is far below the 120 of a full notch and must leave the zoom exactly as it was.
    QTest::newRow("too small to count") << 3 << 1.0;
}

void TestPreviewer::wheelZooms()
{
    QFETCH(int, delta);
    QFETCH(double, zoom);
    Previewer previewer;
    showPreviewer(previewer, 400, 300);
    previewer.addFrame(png(QStringLiteral("wheel.png"), 64, 36, qRgb(10, 10, 10)));
    showAndWait(previewer, 0);
    // The event is built by hand to control its delta, and sendEvent() delivers it before
    // returning, so the zoom can be checked at once without waiting.
    QWheelEvent wheel(QPointF(200, 150), previewer.mapToGlobal(QPoint(200, 150)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&previewer, &wheel);
    QVERIFY(qAbs(previewer.zoom() - zoom) < 1e-9);
}

void TestPreviewer::keys()
{
    Previewer previewer;
    showPreviewer(previewer, 1000, 1000);
    // The picture is 480 x 270. Fitted into a view 1000 wide, its one-to-one zoom is 480 / 1000 =
    // 0.48, which is what key 1 must give.
    previewer.addFrame(png(QStringLiteral("keys.png"), 1920 / 4, 1080 / 4, qRgb(0, 0, 0)));
    showAndWait(previewer, 0);
    QSignalSpy space(&previewer, &Previewer::spacePressed);
    QTest::keyClick(&previewer, Qt::Key_1);
    QCOMPARE(previewer.zoom(), 0.48);
    QTest::keyClick(&previewer, Qt::Key_F);
    QCOMPARE(previewer.zoom(), 1.0);
    QTest::keyClick(&previewer, Qt::Key_Space);
    QCOMPARE(space.count(), 1);
    // Sent as an object of its own because keyClick() does not hand back the event. A key the
    // previewer has no use for must stay unaccepted, which is what lets Qt pass it on to the
    // parent widget.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&previewer, &other);
    QVERIFY(!other.isAccepted());
}

void TestPreviewer::solidFrameReadsBack()
{
    Previewer previewer;
    showPreviewer(previewer, 320, 240);
    // With no frame added, the view shows the background grey of 20. The same colour has to come
    // back after clear(), which proves that the last picture is no longer drawn.
    QCOMPARE(centre(previewer), QColor(20, 20, 20));
    previewer.addFrame(png(QStringLiteral("solid.png"), 64, 48, qRgb(200, 30, 60)));
    showAndWait(previewer, 0);
    QCOMPARE(centre(previewer), QColor(200, 30, 60));
    // Hidden panel: nothing is drawn, frames still change.
    previewer.clear();
    QCOMPARE(centre(previewer), QColor(20, 20, 20));
}

void TestPreviewer::linearGreyPerColourSpace_data()
{
    QTest::addColumn<QString>("colourSpace");
    QTest::addColumn<int>("grey");
    QTest::newRow("Detect") << QStringLiteral("Detect") << 118;
    QTest::newRow("sRGB") << QStringLiteral("sRGB") << 46;
}

void TestPreviewer::linearGreyPerColourSpace()
{
    QFETCH(QString, colourSpace);
    QFETCH(int, grey);
    const QString frame = m_dir.filePath(QStringLiteral("grey018.exr"));
    if (!QFileInfo::exists(frame))
        QVERIFY(fixture::writeFlat(frame, 64, 32, 0.18f));
    image::ImageManager::setColorSpace(QStringLiteral("Previewer"), colourSpace);
    // Both rows use the same file. Dropping what is cached for the category makes this row load it
    // under its own colour space instead of meeting the picture left by the previous row.
    image::ImageManager::rawInstance()->clearCategory(QStringLiteral("Previewer"), true);
    Previewer previewer;
    showPreviewer(previewer, 200, 100);
    previewer.addFrame(frame);
    showAndWait(previewer, 0);
    const QColor shown = centre(previewer);
    // One step of tolerance covers rounding on the way through the GPU. The three channels must
    // still be equal, or the conversion has tinted the grey.
    QVERIFY2(qAbs(shown.red() - grey) <= 1 && shown.red() == shown.green() &&
                 shown.green() == shown.blue(),
             qPrintable(shown.name()));
}

// 10 pixels at a scale of 0.05 come to half a pixel. The width must end up as 1, never 0, or there
// would be no picture left to draw.
void TestPreviewer::tinyFrameAtSmallProxyShows()
{
    Previewer previewer;
    showPreviewer(previewer, 200, 200);
    previewer.addFrame(png(QStringLiteral("tiny.png"), 10, 10, qRgb(0, 220, 0)));
    showAndWait(previewer, 0);
    previewer.setProxyScale(0.05);
    shown(previewer, 0);
    QCOMPARE(previewer.pictureSize().width(), 1);
    QCOMPARE(centre(previewer), QColor(0, 220, 0));
}

void TestPreviewer::framesOfEveryKindShow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("grey");
    // Several renderers write their frames tiled; a TGA has no signature, and Qt's ICO reader
    // takes it for an icon of 256 x 256.
    QTest::newRow("tiled EXR") << "kinds/tiled.exr" << 118;
    QTest::newRow("mip-mapped EXR") << "kinds/mip.exr" << 118;
    QTest::newRow("IFF") << "kinds/frame.iff" << 128;
    QTest::newRow("TGA") << "kinds/frame.tga" << 128;
}

// The read-ahead sizes a frame from the size cache and decodes it at the proxy width.
void TestPreviewer::framesOfEveryKindShow()
{
    QFETCH(QString, file);
    QFETCH(int, grey);
    const int width = 120;
    const int height = 60;
    const QString frame = m_dir.filePath(file);
    QVERIFY(QDir().mkpath(QFileInfo(frame).path()));
    const bool exr = file.endsWith(QLatin1String(".exr"));
    fixture::ExrOptions options;
    options.type = exr ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT8;
    if (!exr)
        options.colorSpace = QString();
    const float value = exr ? 0.18f : 0.5f;
    // The TGA is written flat; the EXR and IFF files go through the tiled writer with tiles of 32
    // pixels, so the 120 x 60 picture does not divide evenly into tiles.
    if (file.endsWith(QLatin1String(".tga"))) {
        QVERIFY(fixture::writeFlat(frame, width, height, value, options));
    } else {
        fixture::TileOptions tiles;
        tiles.tile = 32;
        // Its lower levels are a lighter grey: a decode that took one would show it.
        tiles.mipmapped = file.endsWith(QLatin1String("mip.exr"));
        QVERIFY(fixture::writeTiled(frame, width, height,
                                    std::vector<float>(size_t(width) * height * 3, value), options,
                                    tiles));
    }
    const auto greyShown = [&](Previewer& previewer) {
        const QColor shown = centre(previewer);
        return qAbs(shown.red() - grey) <= 1 && shown.red() == shown.green() &&
               shown.green() == shown.blue();
    };

    Previewer previewer;
    showPreviewer(previewer, 240, 120);
    previewer.addFrame(frame);
    showAndWait(previewer, 0);
    QCOMPARE(previewer.pictureSize(), QSize(width, height));
    QVERIFY2(greyShown(previewer), qPrintable(centre(previewer).name()));
    // Half of 120 x 60 is 60 x 30, the very size of the first reduced level in the mip-mapped
    // file. This is the scale at which a decoder would be tempted to take that level, and the grey
    // check would catch it.
    previewer.setProxyScale(0.5);
    shown(previewer, 0);
    QCOMPARE(previewer.pictureSize(), QSize(width / 2, height / 2));
    QVERIFY2(greyShown(previewer), qPrintable(centre(previewer).name()));
}

// The delay is the frame's time less the time spent showing it, cut to whole milliseconds. At 24
// frames a second a frame lasts 41666666 ns; less 10 ms that leaves 31.67 ms, so 31. Showing that
// took 50 ms leaves nothing to wait, so the delay is 0 and not negative.
void TestPreviewer::playDelayFollowsShowingTime()
{
    QCOMPARE(qint64(1e9 / 24.0), qint64(41666666));
    QCOMPARE(Previewer::playDelayMs(24, 10'000'000), 31);
    QCOMPARE(Previewer::playDelayMs(24, 50'000'000), 0);
    QCOMPARE(Previewer::playDelayMs(1000, 0), 1);

    Previewer previewer;
    showPreviewer(previewer, 100, 100);
    for (const QString& path : frames(QStringLiteral("clock"), 4))
        previewer.addFrame(path);
    showAndWait(previewer, 0);
    // Every reading of the clock is 10 ms after the previous one: showing takes 10 ms.
    qint64 now = 0;
    // Time moves only when the clock is read. A delay of 31 therefore also shows that the step
    // measured one interval between two readings: one more reading in between would make it 20 ms
    // and the delay 21.
    previewer.setClock([&now] { return now += 10'000'000; });
    previewer.setFps(24);
    previewer.setPlay(true);
    // Starting playback steps at once: the current frame is already 1 when setPlay() returns,
    // before any timer has fired.
    QCOMPARE(previewer.current(), 1);
    // The step ends once frame 1 is on screen, whether it came from the read-ahead or the pool.
    QTRY_VERIFY_WITH_TIMEOUT(previewer.lastPlayDelay() >= 0, 20000);
    QCOMPARE(previewer.lastPlayDelay(), 31);
    previewer.setPlay(false);
    // Stopping must also drop the step that was waiting, or it would still move the frame after
    // the pause.
    QVERIFY(!previewer.stepScheduled());
}

// Adding one path 100 times gives 100 frames, since duplicates are kept. Blocks and single steps
// stop at the ends 0 and 99 without wrapping round: from 95 a block forward lands on 99, and from
// 4 a block back lands on 0.
void TestPreviewer::blockSteps()
{
    Previewer previewer;
    showPreviewer(previewer, 100, 100);
    const QString frame = png(QStringLiteral("block.png"), 4, 4, qRgb(1, 2, 3));
    for (int i = 0; i < 100; ++i)
        previewer.addFrame(frame);
    QCOMPARE(previewer.frameCount(), 100);
    previewer.showFrame(95);
    previewer.nextBlock();
    QCOMPARE(previewer.current(), 99);
    previewer.nextFrame();
    QCOMPARE(previewer.current(), 99);
    previewer.showFrame(4);
    previewer.prevBlock();
    QCOMPARE(previewer.current(), 0);
    previewer.prevFrame();
    QCOMPARE(previewer.current(), 0);
    QSignalSpy playing(&previewer, &Previewer::playingChanged);
    previewer.jumpToLastFrame();
    QCOMPARE(previewer.current(), 99);
    // The jump reports playingChanged(false) even though nothing was playing, and does so exactly
    // once.
    QCOMPARE(playing.count(), 1);
    QCOMPARE(playing.at(0).at(0).toBool(), false);
}

void TestPreviewer::playStopsOnLastFrameWithoutLoop()
{
    Previewer previewer;
    showPreviewer(previewer, 100, 100);
    for (const QString& path : frames(QStringLiteral("noloop"), 5))
        previewer.addFrame(path);
    showAndWait(previewer, 0);
    previewer.setLoop(false);
    previewer.setFps(200);
    QSignalSpy playing(&previewer, &Previewer::playingChanged);
    previewer.setPlay(true);
    QTRY_VERIFY_WITH_TIMEOUT(!previewer.isPlaying(), 20000);
    QCOMPARE(previewer.current(), 4);
    shown(previewer, 4);
    // Two signals: true when playback started, and false when it stopped by itself on the last
    // frame.
    QCOMPARE(playing.count(), 2);
    QCOMPARE(playing.at(1).at(0).toBool(), false);
    // Play again from the last frame: frame 0, then on.
    QSignalSpy asked(&previewer, &Previewer::frameChanged);
    QSignalSpy onScreen(&previewer, &Previewer::frameShown);
    previewer.setPlay(true);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen.count() >= 2, 20000);
    QCOMPARE(asked.value(0).value(0).toInt(), 0);
    QCOMPARE(asked.value(1).value(0).toInt(), 1);
    // Frame 0 reaches the screen before playback steps on.
    QCOMPARE(onScreen.value(0).value(0).toInt(), 0);
    QCOMPARE(onScreen.value(1).value(0).toInt(), 1);
    previewer.stop();
}

// Play, pause and play again in quick succession must leave a single chain of scheduled steps. If
// the first play's step survived the pause, two chains would run side by side.
void TestPreviewer::pauseAndResumeKeepTheRate()
{
    Previewer previewer;
    showPreviewer(previewer, 100, 100);
    for (const QString& path : frames(QStringLiteral("rate"), 30))
        previewer.addFrame(path);
    showAndWait(previewer, 0);
    previewer.setFps(5); // 200 ms a frame
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> shownAt;
    connect(&previewer, &Previewer::frameChanged, this,
            [&](int) { shownAt.append(clock.elapsed()); });
    previewer.setPlay(true);
    previewer.setPlay(false);
    previewer.setPlay(true);
    QTRY_VERIFY_WITH_TIMEOUT(shownAt.size() >= 5, 20000);
    previewer.stop();
    // A second chain of steps would show frames a few milliseconds apart.
    for (int i = 2; i < shownAt.size(); ++i)
        QVERIFY2(
            shownAt[i] - shownAt[i - 1] >= 150,
            qPrintable(QStringLiteral("%1 ms between frames").arg(shownAt[i] - shownAt[i - 1])));
}

void TestPreviewer::readAheadDecodesBeforeShowing()
{
    Previewer previewer;
    showPreviewer(previewer, 100, 100);
    for (const QString& path : frames(QStringLiteral("ahead"), 12, qRgb(250, 120, 0)))
        previewer.addFrame(path);
    previewer.setCacheEnabled(false);
    // Four frames is the bound that counts here: the pictures are 8 x 4 pixels, so a megabyte is
    // never reached.
    previewer.setReadAheadLimits(4, 1024 * 1024);
    showAndWait(previewer, 0);
    previewer.fillReadAhead();
    QCOMPARE(previewer.readAheadSize(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(previewer.readAheadReady(), 4, 20000);
    // A frame decoded ahead shows at once.
    previewer.nextFrame();
    // Showing a frame takes it out of the window, and nothing refills it by itself here: 4 becomes
    // 3 until fillReadAhead() is called again.
    QCOMPARE(previewer.readAheadSize(), 3);
    QVERIFY(!previewer.isDecoding());
    QCOMPARE(previewer.shownFrame(), 1);
    QCOMPARE(centre(previewer), QColor(250, 120, 0));
    // Another proxy invalidates what was decoded for the old one.
    previewer.setProxyScale(0.5);
    shown(previewer, 1);
    QCOMPARE(previewer.pictureSize().width(), 4);
    previewer.nextFrame();
    shown(previewer, 2);
    QCOMPARE(previewer.pictureSize().width(), 4);
    // The byte bound holds the window below the frame bound.
    previewer.setReadAheadLimits(8, 4 * 2 * 4 * 2);
    previewer.fillReadAhead();
    QCOMPARE(previewer.readAheadSize(), 2);
    previewer.clear();
    QCOMPARE(previewer.readAheadSize(), 0);
}

namespace {

// Holds the decodes of one frame, as a file share that does not answer would, until opened.
class DecodeGate
{
public:
    explicit DecodeGate(const QString& held)
    {
        // The hook is static and so applies to every previewer in the process, called with the
        // path about to be decoded. Other paths return at once; the held one blocks its thread on
        // the condition until m_open is set.
        ui::widget::PreviewReadAhead::setDecodeHook([this, held](const QString& path) {
            if (path != held)
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_waiting;
            // The condition is tested before waiting, so a decode that comes after open() goes
            // straight through.
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    ~DecodeGate()
    {
        // The hook is taken away before the gate opens, so that no new decode enters while those
        // already held are let go. Opening here also frees a held thread when a test returns early
        // on a failed check.
        ui::widget::PreviewReadAhead::setDecodeHook({});
        open();
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Counts the decodes that have reached the gate. The number does not go down after open(), so
    // a positive value means that the held decode really began.
    int waiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

} // namespace

// A frame whose file does not answer holds neither the window nor the frames asked after it;
// when it finally arrives it replaces nothing.
void TestPreviewer::slowFrameLeavesTheWindowAnswering()
{
    Previewer previewer;
    showPreviewer(previewer, 200, 200);
    // The three frames differ in both width and colour, 40, 30 and 20 pixels wide, so
    // pictureSize() alone tells which one is on screen.
    const QString slow = png(QStringLiteral("slow/slow.png"), 40, 10, qRgb(220, 0, 0));
    previewer.addFrame(slow);
    previewer.addFrame(png(QStringLiteral("slow/middle.png"), 30, 10, qRgb(0, 220, 0)));
    previewer.addFrame(png(QStringLiteral("slow/last.png"), 20, 10, qRgb(0, 0, 220)));
    // The held frame takes one thread of the read pool; the frames after it need another.
    const QString poolName = image::ImageManager::readPoolName(QStringLiteral("Previewer"));
    process::ProcessEngine::run(poolName, QRunnable::create([] {}));
    const auto pool = process::ProcessEngine::pool(poolName);
    QVERIFY(pool);
    // With a single thread the held decode would occupy the whole pool and the last frame could
    // never arrive.
    pool->setMaxThreadCount(std::max(2, pool->maxThreadCount()));
    // Declared after the previewer and therefore destroyed before it: the held decode is released
    // even if a check below fails and the test returns early.
    DecodeGate gate(slow);

    previewer.showFrame(0);
    bool handled = false;
    QSize shownMeanwhile;
    // The timer fires only once showFrame() has returned and events are processed again. If
    // showFrame() waited for the file, the held decode would keep the test from getting any
    // further.
    QTimer::singleShot(0, this, [&] {
        handled = true;
        shownMeanwhile = previewer.pictureSize();
    });
    QTRY_VERIFY_WITH_TIMEOUT(handled, 20000);
    QVERIFY2(shownMeanwhile != QSize(40, 10), "the window waited for the frame's file");
    QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() > 0, 20000);
    QCOMPARE(previewer.current(), 0);

    previewer.showFrame(1);
    previewer.showFrame(2);
    QCOMPARE(previewer.current(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(previewer.pictureSize(), QSize(20, 10), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(centre(previewer), QColor(0, 0, 220), 20000);

    // The held frame arrives late: the frame asked last stays.
    gate.open();
    // Waiting for the pool ensures that the late decode has finished, but this blocks the test's
    // thread, so anything the decode posted to it is still queued. The two calls after it deliver
    // those events; without them the checks could pass before the late frame had a chance to do
    // harm.
    QVERIFY(pool->waitForDone(30000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(previewer.current(), 2);
    QCOMPARE(previewer.pictureSize(), QSize(20, 10));
    QCOMPARE(centre(previewer), QColor(0, 0, 220));
}

// The slider's arrow keys step frame after frame, and Space on it still plays and pauses.
void TestPreviewer::panelSliderStepsWithKeys()
{
    PreviewWidget panel;
    panel.resize(400, 300);
    panel.show();
    // The window must be active, not just exposed: otherwise there is no focus widget to send the
    // keys to.
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    panel.setFramePaths(frames(QStringLiteral("keys"), 5), {});
    auto* slider = panel.findChild<QSlider*>(QStringLiteral("frameSlider"));
    slider->setFocus(Qt::MouseFocusReason);
    // Keys go where a person's keys go: to the focus widget.
    for (int step : {1, 2, 3}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(panel.previewer()->current(), step);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(panel.previewer()->current(), 2);
    QVERIFY(slider->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(panel.previewer()->isPlaying());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!panel.previewer()->isPlaying());
}

void TestPreviewer::panelFrameNumbers()
{
    PreviewWidget panel;
    panel.show();
    const QStringList paths = frames(QStringLiteral("numbered"), 5);
    // The first item name gives the first number and the count of paths gives the range: 101 with
    // five files is 101 to 105. Setting 104 thus selects index 3, while the slider counts from 1
    // and stands at 4.
    panel.setFramePaths(paths, {QStringLiteral("frame0101"), QStringLiteral("frame0102")});
    auto* spin = panel.findChild<QSpinBox*>(QStringLiteral("currentFrameSpin"));
    QCOMPARE(spin->minimum(), 101);
    QCOMPARE(spin->maximum(), 105);
    QCOMPARE(spin->value(), 101);
    QVERIFY(panel.isEnabled());
    spin->setValue(104);
    QCOMPARE(panel.previewer()->current(), 3);
    QCOMPARE(panel.findChild<QSlider*>(QStringLiteral("frameSlider"))->value(), 4);
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("frameName"))->text(),
             QStringLiteral("frame0004.png"));

    panel.setFramePaths(paths.mid(0, 3), {QStringLiteral("12")});
    QCOMPARE(spin->minimum(), 12);
    QCOMPARE(spin->maximum(), 14);
    // Files frame0001..frame0005 of items named in descending order (a range such as 5-1, or
    // the descending order), or in runs: the counter still reads the files' own numbers.
    const QList<QStringList> itemOrders = {
        {"5", "4", "3", "2", "1"}, {"5-4", "3-2", "1"}, {"1", "5", "3", "2", "4"}};
    for (const QStringList& names : itemOrders) {
        panel.setFramePaths(paths, names);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 5);
        QCOMPARE(spin->value(), 1);
        spin->setValue(4);
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("frameName"))->text(),
                 QStringLiteral("frame0004.png"));
    }
    // A name without digits falls back to 1. With one frame there is nothing to choose, so the
    // counter is disabled while the panel stays enabled; only an empty list disables the panel.
    panel.setFramePaths(paths.mid(0, 1), {QStringLiteral("beauty")});
    QCOMPARE(spin->value(), 1);
    QVERIFY(!spin->isEnabled());
    QVERIFY(panel.isEnabled());
    panel.setFramePaths({}, {});
    QVERIFY(!panel.isEnabled());
}

void TestPreviewer::panelSetFrameClamps()
{
    PreviewWidget panel;
    panel.show();
    panel.setFramePaths(frames(QStringLiteral("clamp"), 5), {});
    // setFrame() counts from 1 and the previewer from 0, so 3 gives index 2. Values outside the
    // range go to the nearest end: 0 and -5 to the first frame, 15 to the last, index 4.
    for (const auto& [asked, shown] : {std::pair{0, 0}, {-5, 0}, {15, 4}, {3, 2}}) {
        panel.setFrame(asked);
        QCOMPARE(panel.previewer()->current(), shown);
    }
}

// Both files sit in a folder called beauty, so that name alone would not tell them apart. The
// label goes up to the first folder that differs, left or right, and leaves out the part they
// share.
void TestPreviewer::panelNamesFramesOfTwoFolders()
{
    PreviewWidget panel;
    panel.show();
    QStringList paths = frames(QStringLiteral("two/left/beauty"), 2);
    paths += frames(QStringLiteral("two/right/beauty"), 2);
    panel.setFramePaths(paths, {});
    auto* name = panel.findChild<QLabel*>(QStringLiteral("frameName"));
    // Plain text keeps a file name containing markup characters from being rendered as rich text.
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(name->text(), QStringLiteral("left/beauty/frame0001.png"));
    panel.setFrame(4);
    QCOMPARE(name->text(), QStringLiteral("right/beauty/frame0002.png"));
}

void TestPreviewer::panelColourSpaces()
{
    PreviewWidget panel;
    auto* combo = panel.findChild<QComboBox*>(QStringLiteral("colorSpaceCombo"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, (QStringList{"Detect", "linear", "default", "rgb", "RGB", "sRGB", "Rec709"}));
    QCOMPARE(combo->currentText(), QStringLiteral("Detect"));
}

void TestPreviewer::panelCacheAllWalksAndAborts()
{
    PreviewWidget panel;
    panel.show();
    panel.setFramePaths(frames(QStringLiteral("walk"), 12), {});
    auto* cacheAll = panel.findChild<QToolButton*>(QStringLiteral("cacheAllButton"));
    auto* cache = panel.findChild<QCheckBox*>(QStringLiteral("cacheCheck"));
    QVERIFY(cacheAll->isEnabled());
    cache->setChecked(false);
    QVERIFY(!cacheAll->isEnabled());
    cache->setChecked(true);

    QSignalSpy shown(panel.previewer(), &Previewer::frameChanged);
    cacheAll->click();
    // click() returns only when the walk is over. Twelve frames are shown in order, indices 0 to
    // 11, and then the panel goes back to frame 0, which makes 13 changes.
    QCOMPARE(shown.count(), 13);
    QCOMPARE(shown.at(11).at(0).toInt(), 11);
    QCOMPARE(shown.last().at(0).toInt(), 0);
    QCOMPARE(cacheAll->text(), QStringLiteral("Cache All"));
    // The walk waited for every frame: each is held decoded for playback.
    for (const QString& path : panel.frames()) {
        const QString key = image::ImageManager::cacheKey(QStringLiteral("Previewer"), path);
        QVERIFY2(cache::CacheManager::contains(image::ImageManager::cacheCategory(), key),
                 qPrintable(path));
        // The argument 8 is the width of these frames at full scale. The check on the cache comes
        // first because cachedImage() is dereferenced here.
        QVERIFY2(image::ImageManager::rawInstance()->cachedImage(key)->decodedPicture(8),
                 qPrintable(path));
    }

    // A second click during the walk stops it after the current frame.
    shown.clear();
    QMetaObject::Connection again =
        connect(panel.previewer(), &Previewer::frameChanged, this, [&](int index) {
            // The walk runs inside the first click(), so the second click has to come from a timer
            // that fires while the walk processes events. Frames 0 to 3 make four changes, plus a
            // few for stopping: fewer than 8, against 13 for a full walk.
            if (index == 3)
                QTimer::singleShot(0, cacheAll, &QToolButton::click);
        });
    cacheAll->click();
    disconnect(again);
    QVERIFY2(shown.count() < 8, qPrintable(QString::number(shown.count())));
    QCOMPARE(cacheAll->text(), QStringLiteral("Cache All"));
    QVERIFY(!panel.isCaching());
}

void TestPreviewer::panelClosedDuringCacheAll()
{
    QWidget dock;
    dock.resize(600, 400);
    // The guarded pointer turns null when the panel is destroyed, which is how the test sees
    // afterwards that the deletion took place during the walk.
    QPointer<PreviewWidget> panel = new PreviewWidget(&dock);
    dock.show();
    panel->setFramePaths(frames(QStringLiteral("closing"), 12), {});
    auto* cacheAll = panel->findChild<QToolButton*>(QStringLiteral("cacheAllButton"));
    int shown = 0;
    connect(panel->previewer(), &Previewer::frameChanged, this, [&](int index) {
        ++shown;
        if (index == 2) {
            // The window closes the dock: the panel hides and is destroyed.
            QTimer::singleShot(0, &dock, [&] {
                panel->hide();
                delete panel.data();
            });
        }
    });
    cacheAll->click();
    QVERIFY(panel.isNull());
    // Frames 0, 1 and 2 make three changes; one more may be asked before the timer fires.
    QVERIFY2(shown <= 4, qPrintable(QString::number(shown)));
}

// The palette is changed first and the signal raised by hand, so the play icon has to be redrawn
// in the new text colour. One nearly opaque, clearly red pixel is enough; the alpha limit skips
// the blended edges of the drawing.
void TestPreviewer::panelRetintsOnThemeChange()
{
    PreviewWidget panel;
    panel.show();
    QPalette palette = panel.palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    panel.setPalette(palette);
    emit ui::ThemeManager::instancePointer()->themeChanged();
    auto* play = panel.findChild<QToolButton*>(QStringLiteral("pausePlayButton"));
    const QImage icon = play->icon().pixmap(play->iconSize()).toImage();
    bool red = false;
    for (int y = 0; y < icon.height() && !red; ++y) {
        for (int x = 0; x < icon.width() && !red; ++x) {
            const QColor c = icon.pixelColor(x, y);
            red = c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    QVERIFY(red);
}

// Supplies main() with an application object, which widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestPreviewer)
#include "tst_previewer.moc"
