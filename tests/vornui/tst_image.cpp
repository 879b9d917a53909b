// Decoding frame files at a width: Qt's readers and OpenImageIO, the colour conversion to sRGB
// per image category, the size cache and header probes, the pixel cap, and the nearest-pixel
// pick that converts only the pixels a scale keeps. Every fixture is written here.
#include "../tsm/RecordingLogger.h"
#include "ImageFixtures.h"
#include "SwappedPath.h"

#include "image/Image.h"
#include "image/ImageIo.h"
#include "image/ImageManager.h"
#include "image/ImageSizeCache.h"
#include "logging/LogManager.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include <OpenImageIO/color.h>

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>

using fixture::assertionOf;
using fixture::samePixels;
using image::Image;
using image::ImageData;
using image::ImageManager;
using image::ImageSizeCache;

namespace {

// Set in the environment of the child that ocioConfigurationIsHonoured starts. It makes
// initTestCase keep $OCIO and makes that test run its checks instead of starting another child.
const char* const CHILD_MARKER = "VORNUI_IMAGE_OCIO_CHILD";

// One sample stands for the whole picture in the tests with flat frames; a 16 x 8 picture is read
// at (8, 4). The image must not be null.
QRgb centre(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// The warning picture scaled by its reader to a square, as a frame of unreadable size shows it.
// Scaling while reading matters: another scaling method could give other bytes and break the exact
// comparisons.
QImage warningAt(int width)
{
    QImageReader reader(image::WARNING_IMAGE_PATH);
    reader.setScaledSize(QSize(width, width));
    return reader.read();
}

// The whole frame converted, copied row by row to 8-bit RGB and only then scaled to the width
// with Qt's nearest-pixel scaling: the reference the fast path must match byte for byte.
QImage convertThenScale(const QString& path, int width, const QString& colorSpace)
{
    OIIO::ImageBuf buffer(path.toStdString());
    // Subimage 0 at MIP level 0, so the reference starts from the full-size picture even when the
    // file holds smaller levels.
    buffer.init_spec(path.toStdString(), 0, 0);
    const int fullWidth = buffer.spec().width;
    const int fullHeight = buffer.spec().height;
    // The data window may start off the origin, and the regions below are in the file's own
    // coordinates. A window at (10, 5) has its first row at y = 5 and its first column at x = 10.
    const int left = buffer.spec().x;
    const int top = buffer.spec().y;
    OIIO::ColorConfig config("");
    const auto processor = config.createColorProcessor(colorSpace.toStdString(), "sRGB");
    // Without a processor the pixels stay as they were read. The last argument has the colour
    // divided by alpha for the conversion and multiplied back afterwards, which only matters for
    // frames with an alpha channel.
    if (processor)
        buffer = OIIO::ImageBufAlgo::colorconvert(buffer, processor.get(), true);
    QImage out(fullWidth, fullHeight, QImage::Format_RGB888);
    // Channels 0 to 2 are taken, which drops alpha. Rows are copied one at a time because QImage
    // pads each scan line to four bytes: a row 333 pixels wide holds 999 bytes but occupies 1000.
    for (int y = 0; y < fullHeight; ++y)
        buffer.get_pixels(OIIO::ROI(left, left + fullWidth, top + y, top + y + 1, 0, 1, 0, 3),
                          OIIO::TypeDesc::UINT8, out.scanLine(y));
    // The height is rounded, not truncated: 1080 rows at 200 of 1920 columns come to 112.5 and
    // give 113.
    const int height = int(std::round(fullHeight * (double(width) / fullWidth)));
    if (out.width() != width || out.height() != height)
        out = out.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return out;
}

// The process's data limit lifted by a margin for the length of a call: an allocation of a
// claimed frame fails instead of passing unnoticed in a large machine's memory.
class DataLimit
{
public:
    // Lowers only the soft limit. The hard limit is copied unchanged from the saved value, because
    // an ordinary process could not raise it again in the destructor.
    explicit DataLimit(qint64 marginBytes)
    {
        getrlimit(RLIMIT_DATA, &m_saved);
        rlimit limited = m_saved;
        // The limit applies to the data the process already has as well as to new allocations, so
        // the margin is added to the present use instead of standing alone.
        limited.rlim_cur = rlim_t(currentDataBytes() + marginBytes);
        // A soft limit above the hard one is refused by setrlimit, which would leave the process
        // with no new limit at all.
        if (m_saved.rlim_max != RLIM_INFINITY && limited.rlim_cur > m_saved.rlim_max)
            limited.rlim_cur = m_saved.rlim_max;
        setrlimit(RLIMIT_DATA, &limited);
    }
    // Restoring in the destructor also covers a QVERIFY that returns early and an exception that
    // leaves the scope.
    ~DataLimit() { setrlimit(RLIMIT_DATA, &m_saved); }

private:
    static qint64 currentDataBytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The line reads like "VmData:   2048 kB". Skipping the seven characters of the label
            // and taking the first word gives 2048, which times 1024 is 2097152 bytes. When no
            // such line is found the result is 0.
            if (line.startsWith("VmData:"))
                return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
        }
        return 0;
    }

    // The limits as they were before the constructor, written back whole by the destructor.
    rlimit m_saved{};
};

// Tells a process that it was started by failureInChild, so it does the row's checks itself. It is
// separate from CHILD_MARKER because these children still need initTestCase to clear $OCIO.
const char* const ISOLATED_MARKER = "VORNUI_IMAGE_ISOLATED_CHILD";

// Tests that isolate their rows must ask this first: without the answer each child would start a
// child of its own.
bool isolatedChild()
{
    return qEnvironmentVariableIsSet(ISOLATED_MARKER);
}

// Runs the current row again in a child process of this test, where it does its checks: a
// reader killed by a signal fails the row instead of ending the suite. Empty when it passed.
QString failureInChild()
{
    // The function and the data tag, joined by a colon below, select exactly one row on QtTest's
    // command line, for example "tiledFramesDecode:IFF RGBA".
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ISOLATED_MARKER), QStringLiteral("1"));
    // A crash is an expected outcome to report here, so it should not leave a core file behind.
    environment.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Puts what the child wrote to standard error into the same text as its results, so the
    // failure message shows both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Without QtTest's handler, which would spend seconds on a stack trace of the crash.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("-nocrashhandler"), function + QLatin1Char(':') + tag});
    // Two minutes for a single row. After the kill a second wait collects the ended process before
    // the QProcess object is destroyed.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("the child did not finish in time");
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the child was killed by a signal:\n") + output;
    // An exit code of 0 is not enough: the child must also have printed the pass line for this
    // very row, for example "PASS   : TestImage::tiledFramesDecode(IFF)". A run that skipped the
    // row would otherwise count as passed.
    const QString passed = QStringLiteral("PASS   : TestImage::%1(%2)").arg(function, tag);
    if (child.exitCode() != 0 || !output.contains(passed))
        return output;
    return QString();
}

// Global because a Qt message handler is a plain function and cannot carry an object to write to.
// The test clears it before installing the handler.
QStringList g_qtWarnings;

// Keeps warnings and critical messages. While it is installed, other messages are dropped, since
// it does not pass anything on to the previous handler.
void collectQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_qtWarnings << message;
}

} // namespace

// QtTest runs the slots in the order of their declaration, all on one object in one process. That
// order matters for unknownColorSpaceWarnsOncePerProcess, which expects warnings given once per
// process and so comes before the other decoding tests. Colour spaces set for a category and sizes
// in the cache also outlive the test that caused them, which is why the tests use their own
// categories and file names.
class TestImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void unknownColorSpaceWarnsOncePerProcess();
    void ocioConfigurationIsHonoured();
    void qtCannotReadExr();

    void colourConversion_data();
    void colourConversion();
    void qtPicturesAreNeverConverted();
    void alphaIsDroppedAndGreySpreads();

    void fastPathMatchesConvertThenScale_data();
    void fastPathMatchesConvertThenScale();
    void nearestPixelMapMatchesQtScaling_data();
    void nearestPixelMapMatchesQtScaling();

    void sizesAtAWidth_data();
    void sizesAtAWidth();
    void missingFileGivesWarningPicture();
    void zeroWidthIsRejected();
    void widthIsDecodedOnceAcrossCategories();
    void unloadedDataReadsFullSizeAgain();

    void sizeCacheProbesReadableFilesOnce();
    void canReadImage_data();
    void canReadImage();
    void nonRegularFramesAreUnreadable_data();
    void nonRegularFramesAreUnreadable();
    void swappedFramesNeverBlockAReader_data();
    void swappedFramesNeverBlockAReader();
    void misnamedFramesStillDecode_data();
    void misnamedFramesStillDecode();
    void tiledFramesDecode_data();
    void tiledFramesDecode();
    void framesAreReadByTheirKind_data();
    void framesAreReadByTheirKind();
    void tileBytesCountAgainstTheCap_data();
    void tileBytesCountAgainstTheCap();

    void pixelCapRefusesLargeFrames_data();
    void pixelCapRefusesLargeFrames();
    void oversizedHeaderIsNotAllocated();
    void wideClaimIsRefusedWithinBounds_data();
    void wideClaimIsRefusedWithinBounds();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // One folder for the whole run. Since ImageSizeCache keeps a readable size by path and
    // category, reusing a file name within a category could return the size of an earlier test's
    // file.
    QTemporaryDir m_dir;
    // Receives log messages at the warning level from initTestCase on. Tests that count or compare
    // messages clear it first, except in the child process, where nothing should have been logged
    // before.
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();
};

void TestImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A configuration from the caller's environment would change the expected pixel values. It has
    // to go before the first conversion, because the configuration is read once per process; only
    // the child that was handed one on purpose keeps it.
    if (!qEnvironmentVariableIsSet(CHILD_MARKER))
        qunsetenv("OCIO");
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
}

void TestImage::unknownColorSpaceWarnsOncePerProcess()
{
    // The child runs under another configuration, whose list of colour spaces is not the one
    // expected below.
    if (qEnvironmentVariableIsSet(CHILD_MARKER))
        return;
    const QString first = path(QStringLiteral("unknown-a.exr"));
    const QString second = path(QStringLiteral("unknown-b.exr"));
    QVERIFY(fixture::writeFlat(first, 16, 8, 0.18f));
    QVERIFY(fixture::writeFlat(second, 16, 8, 0.18f));
    ImageManager::setColorSpace(QStringLiteral("Previewer"), QStringLiteral("NoSuchSpace"));
    m_warnings->clear();

    Image frame(first, QStringLiteral("Previewer"));
    const QImage decoded = *frame.data(16, QStringLiteral("Previewer"))->image();
    // 0.18 x 255 = 45.9 rounds to 46. Had the value been converted from linear to sRGB, it would
    // be 118.
    QCOMPARE(qRed(centre(decoded)), 46); // not converted
    // Two messages are expected in this order: the one naming the file, then the list of supported
    // spaces. The strings are compared whole, so a change of wording, tabs or line breaks in the
    // logging code must be repeated here.
    QCOMPARE(m_warnings->messages(),
             QStringList({QStringLiteral("Color space 'NoSuchSpace' not supported by OCIO, skipped "
                                         "color conversion of %1")
                              .arg(first),
                          QStringLiteral("\tColor spaces supported by OCIO are:\n\t\tlinear\n\t\t"
                                         "default\n\t\trgb\n\t\tRGB\n\t\tsRGB\n\t\tRec709")}));

    Image other(second, QStringLiteral("Previewer"));
    other.data(8, QStringLiteral("Previewer"));
    // The recorder was not cleared in between, so a size of 2 means that the second file, with the
    // same unknown space, added nothing.
    QCOMPARE(m_warnings->messages().size(), 2);
    // The setting belongs to the process, not to this test, so the category gets its detection
    // back.
    ImageManager::setColorSpace(QStringLiteral("Previewer"), QStringLiteral("Detect"));
}

// The configuration is read once per process, so a configuration named by $OCIO is tried in a
// child process of this test.
void TestImage::ocioConfigurationIsHonoured()
{
    const QString frame = path(QStringLiteral("ocio.exr"));
    // The child's half of the test: it runs with $OCIO naming the configuration that the parent's
    // half writes below.
    if (qEnvironmentVariableIsSet(CHILD_MARKER)) {
        // Names come in the order of the configuration file, which replaces the built-in list
        // instead of adding to it.
        QCOMPARE(
            image::availableColorSpaces(),
            QStringList({QStringLiteral("linear"), QStringLiteral("sRGB"), QStringLiteral("log")}));
        QVERIFY(fixture::writeFlat(frame, 8, 8, 0.25f));
        ImageManager::setColorSpace(QStringLiteral("OcioChild"), QStringLiteral("linear"));
        Image image(frame, QStringLiteral("OcioChild"));
        // The configuration's own sRGB is a square root: 0.25 becomes 0.5.
        QCOMPARE(qRed(centre(*image.data(8, QStringLiteral("OcioChild"))->image())), 128);
        QVERIFY(m_warnings->messages().isEmpty());
        return;
    }
    const QString config = path(QStringLiteral("config.ocio"));
    // The sRGB of this configuration differs from the usual curve on purpose. The inverse of an
    // exponent of 2 is a square root, so 0.25 becomes 0.5 and then 128, while the standard curve
    // would give 137. A value of 128 therefore shows that this file was used.
    QVERIFY(fixture::writeBytes(config, "ocio_profile_version: 2\n"
                                        "roles:\n"
                                        "  default: linear\n"
                                        "  scene_linear: linear\n"
                                        "displays:\n"
                                        "  sRGB:\n"
                                        "    - !<View> {name: Raw, colorspace: linear}\n"
                                        "colorspaces:\n"
                                        "  - !<ColorSpace>\n"
                                        "    name: linear\n"
                                        "  - !<ColorSpace>\n"
                                        "    name: sRGB\n"
                                        "    from_scene_reference: !<ExponentTransform> "
                                        "{value: [2, 2, 2, 1], direction: inverse}\n"
                                        "  - !<ColorSpace>\n"
                                        "    name: log\n"
                                        "    from_scene_reference: !<LogTransform> {base: 2}\n"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets a temporary folder of its own and finds the configuration by this full path.
    // The parent's folder stays in place because the parent waits for the child to end.
    environment.insert(QStringLiteral("OCIO"), config);
    environment.insert(QString::fromLatin1(CHILD_MARKER), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Naming the function restricts the child to this test, besides initTestCase, so nothing
    // decodes before the configuration is checked.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("ocioConfigurationIsHonoured")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    // The child's whole output becomes the failure text, since its own failed comparison would
    // otherwise not be visible.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
}

void TestImage::qtCannotReadExr()
{
    // Were a Qt plug-in to read EXR, frames would be shown without their colour conversion.
    QVERIFY(!QImageReader::supportedImageFormats().contains("exr"));
    const QString frame = path(QStringLiteral("qt.exr"));
    QVERIFY(fixture::writeFlat(frame, 8, 8, 0.5f));
    // The list of formats covers only what plug-ins declare. Reading a real file also shows that
    // no reader takes EXR by its content.
    QVERIFY(QImageReader(frame).read().isNull());
    QVERIFY(QImage(frame).isNull());
}

// Linear rows follow the sRGB curve: 0.18 gives 0.461, and x 255 that is 118. Unconverted rows are
// just value x 255: 0.18 gives 45.9, so 46, and 0.05 gives 12.75, so 13. The "sRGB" rows carry a
// Linear attribute and still expect the unconverted number, so a space set for the category wins
// over the one in the file. "Detect" leaves the choice to the file.
void TestImage::colourConversion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("categorySpace");
    QTest::addColumn<int>("expected");

    QTest::newRow("linear 0.18") << "a.exr" << 0.18f << "Linear"
                                 << "Detect" << 118;
    QTest::newRow("linear 0.5") << "b.exr" << 0.5f << "Linear"
                                << "Detect" << 188;
    QTest::newRow("linear 0.05") << "c.exr" << 0.05f << "Linear"
                                 << "Detect" << 63;
    QTest::newRow("sRGB 0.18") << "d.exr" << 0.18f << "Linear"
                               << "sRGB" << 46;
    QTest::newRow("sRGB 0.5") << "e.exr" << 0.5f << "Linear"
                              << "sRGB" << 128;
    QTest::newRow("sRGB 0.05") << "f.exr" << 0.05f << "Linear"
                               << "sRGB" << 13;
    // A TIFF without the attribute counts as sRGB already, so its value passes through unchanged.
    QTest::newRow("no attribute") << "g.tif" << 0.18f << ""
                                  << "Detect" << 46;
    // OpenImageIO reports every EXR as linear, attribute or not.
    QTest::newRow("EXR without attribute") << "g.exr" << 0.18f << ""
                                           << "Detect" << 118;
    QTest::newRow("name in other case") << "h.exr" << 0.18f << ""
                                        << "LINEAR" << 118;
    // The same kind of file as in the row "no attribute", but with a space named for the category:
    // 118 instead of 46 shows that the conversion now takes place.
    QTest::newRow("TIFF through OpenImageIO") << "i.tif" << 0.18f << ""
                                              << "linear" << 118;
}

void TestImage::colourConversion()
{
    QFETCH(QString, file);
    QFETCH(float, value);
    QFETCH(QString, attribute);
    QFETCH(QString, categorySpace);
    QFETCH(int, expected);

    const QString frame = path(QStringLiteral("colour-") + file);
    fixture::ExrOptions options;
    options.colorSpace = attribute;
    if (file.endsWith(QLatin1String(".tif")))
        options.type = OIIO::TypeDesc::UINT16;
    QVERIFY(fixture::writeFlat(frame, 64, 32, value, options));
    // Each row sets the colour space of a category of its own, so no row can see the setting of
    // another.
    const QString category = QStringLiteral("Colour ") + QTest::currentDataTag();
    ImageManager::setColorSpace(category, categorySpace);
    m_warnings->clear();

    const QImage decoded = image::io::decodeAtWidth(frame, 32, category);
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    QCOMPARE(decoded.size(), QSize(32, 16));
    QCOMPARE(centre(decoded), qRgb(expected, expected, expected));
    // Also covers the row that writes the space as "LINEAR": the other case must be matched
    // without a warning about an unknown space.
    QVERIFY(m_warnings->messages().isEmpty());
}

void TestImage::qtPicturesAreNeverConverted()
{
    const QString category = QStringLiteral("Qt pictures");
    // Set so that a conversion would show: a grey of 46 taken as linear would come out as 118.
    ImageManager::setColorSpace(category, QStringLiteral("linear"));
    const QString png = path(QStringLiteral("plain.png"));
    const QString jpeg = path(QStringLiteral("plain.jpg"));
    QVERIFY(fixture::writeQtImage(png, 40, 20, qRgb(46, 46, 46), "PNG"));
    QVERIFY(fixture::writeQtImage(jpeg, 40, 20, qRgb(46, 46, 46), "JPG", 100));

    Image pngImage(png, category);
    QCOMPARE(centre(*pngImage.data(20, category)->image()), qRgb(46, 46, 46));
    Image jpegImage(jpeg, category);
    const QRgb jpegPixel = centre(*jpegImage.data(20, category)->image());
    // JPEG is lossy even at quality 100, so one step of difference is allowed. A conversion would
    // be off by far more.
    QVERIFY2(qAbs(qRed(jpegPixel) - 46) <= 1, qPrintable(QString::number(qRed(jpegPixel))));

    // A resource is read by Qt on every system, untouched.
    Image resource(image::WARNING_IMAGE_PATH, category);
    // The width of 32 is the picture's own, so no scaling comes between the two images and they
    // can be compared pixel by pixel.
    QVERIFY(samePixels(*resource.data(32, category)->image(), QImage(image::WARNING_IMAGE_PATH)));
}

void TestImage::alphaIsDroppedAndGreySpreads()
{
    const QString category = QStringLiteral("Channels");
    ImageManager::setColorSpace(category, QStringLiteral("Detect"));
    fixture::ExrOptions rgba;
    // A fourth channel in the file must neither reach the result, whose format has three channels,
    // nor change the colour: 0.5 linear is still 188.
    rgba.channels = 4;
    const QString withAlpha = path(QStringLiteral("rgba.exr"));
    QVERIFY(fixture::writeFlat(withAlpha, 20, 10, 0.5f, rgba));
    const QImage decoded = image::io::decodeAtWidth(withAlpha, 20, category);
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    QCOMPARE(centre(decoded), qRgb(188, 188, 188));

    fixture::ExrOptions grey;
    // The single channel must be converted and then fill red, green and blue alike. Reading three
    // channels without this case would leave two of them without data.
    grey.channels = 1;
    const QString single = path(QStringLiteral("grey.exr"));
    QVERIFY(fixture::writeFlat(single, 20, 10, 0.18f, grey));
    QCOMPARE(centre(image::io::decodeAtWidth(single, 10, category)), qRgb(118, 118, 118));
}

// The rows cover three and four channels, half and float values, and widths below, at and above
// the full one. Several heights do not divide evenly: 333 x 77 at 50 gives 11.56 and so 12 rows,
// and 90 x 1500 at 17 gives 283.33 and so 283. An error in the rounding or in the choice of pixels
// would show there.
void TestImage::fastPathMatchesConvertThenScale_data()
{
    QTest::addColumn<int>("fullWidth");
    QTest::addColumn<int>("fullHeight");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("half");
    QTest::addColumn<int>("width");

    QTest::newRow("2K half RGB at 200") << 1920 << 1080 << 3 << true << 200;
    QTest::newRow("2K half RGB at 960") << 1920 << 1080 << 3 << true << 960;
    QTest::newRow("2K half RGB at full width") << 1920 << 1080 << 3 << true << 1920;
    QTest::newRow("float RGBA at 200") << 1024 << 778 << 4 << false << 200;
    QTest::newRow("half RGBA at 333") << 700 << 300 << 4 << true << 333;
    QTest::newRow("odd sizes") << 333 << 77 << 3 << false << 50;
    QTest::newRow("upscaled") << 64 << 48 << 3 << true << 200;
    QTest::newRow("upscaled RGBA") << 37 << 29 << 4 << false << 101;
    QTest::newRow("tall") << 90 << 1500 << 3 << true << 17;
}

void TestImage::fastPathMatchesConvertThenScale()
{
    QFETCH(int, fullWidth);
    QFETCH(int, fullHeight);
    QFETCH(int, channels);
    QFETCH(bool, half);
    QFETCH(int, width);

    const QString frame = path(QStringLiteral("pattern-%1.exr").arg(QTest::currentDataTag()));
    fixture::ExrOptions options;
    options.channels = channels;
    options.type = half ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT;
    QVERIFY(fixture::writePattern(frame, fullWidth, fullHeight, options));
    ImageManager::setColorSpace(QStringLiteral("Pattern"), QStringLiteral("Detect"));

    const QImage fast = image::io::decodeAtWidth(frame, unsigned(width), QStringLiteral("Pattern"));
    // Names the space outright where the fast path has to detect it; both agree because
    // OpenImageIO reports an EXR as linear.
    const QImage reference = convertThenScale(frame, width, QStringLiteral("Linear"));
    QCOMPARE(fast.size(), reference.size());
    QCOMPARE(fast.format(), reference.format());
    for (int y = 0; y < fast.height(); ++y) {
        // Compares only the three bytes per pixel that hold the picture. The padding at the end of
        // a scan line has no defined content: at a width of 50 there are 150 bytes of pixels in a
        // line of 152.
        if (std::memcmp(fast.constScanLine(y), reference.constScanLine(y), size_t(width) * 3) != 0)
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
}

// The target heights are what rounding gives: 1556 rows at 960 of 2048 columns come to 729.375, so
// 729. The last two rows change one side by a single pixel and leave the other alone, so one map
// has to be the identity.
void TestImage::nearestPixelMapMatchesQtScaling_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("2K to thumbnail") << QSize(1920, 1080) << QSize(200, 113);
    QTest::newRow("2K to half") << QSize(2048, 1556) << QSize(960, 729);
    QTest::newRow("up") << QSize(64, 48) << QSize(200, 150);
    QTest::newRow("odd") << QSize(333, 77) << QSize(50, 12);
    QTest::newRow("width only") << QSize(1000, 400) << QSize(999, 400);
    QTest::newRow("height only") << QSize(400, 1000) << QSize(400, 1001);
}

void TestImage::nearestPixelMapMatchesQtScaling()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    // Each pixel carries its column and row; the 2-D scale must pick what the two maps say.
    QImage coordinates(from, QImage::Format_RGB888);
    for (int y = 0; y < from.height(); ++y) {
        uchar* line = coordinates.scanLine(y);
        for (int x = 0; x < from.width(); ++x) {
            // Packs 12 bits of column and 12 bits of row into the three bytes, enough for sides up
            // to 4096. Pixel (1000, 300) becomes 62, 129, 44: 1000 >> 4 is 62, the low four bits 8
            // and the row's high bits 1 make 129, and 300 & 255 is 44.
            line[3 * x] = uchar(x >> 4);
            line[3 * x + 1] = uchar(((x & 15) << 4) | (y >> 8));
            line[3 * x + 2] = uchar(y);
        }
    }
    // Fast transformation copies pixels without blending, so each packed position arrives whole
    // and names the source pixel that Qt picked.
    const QImage scaled = coordinates.scaled(to, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Each map has one entry per target column or row, holding the source index to take. Separate
    // maps suffice because the pick in one direction does not depend on the other.
    const QVector<int> columns =
        image::io::nearestPixelMap(from.width(), to.width(), Qt::Horizontal);
    const QVector<int> rows = image::io::nearestPixelMap(from.height(), to.height(), Qt::Vertical);
    for (int y = 0; y < to.height(); ++y) {
        const uchar* line = scaled.constScanLine(y);
        for (int x = 0; x < to.width(); ++x) {
            // Undoes the packing: 62, 129, 44 gives (62 << 4) | 8 = 1000 for the column and (1 <<
            // 8) | 44 = 300 for the row.
            const int column = (line[3 * x] << 4) | (line[3 * x + 1] >> 4);
            const int row = ((line[3 * x + 1] & 15) << 8) | line[3 * x + 2];
            if (column != columns[x] || row != rows[y])
                QFAIL(qPrintable(QStringLiteral("(%1, %2) picked (%3, %4), maps say (%5, %6)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(column)
                                     .arg(row)
                                     .arg(columns[x])
                                     .arg(rows[y])));
        }
    }
}

// At a width of 200, 1080 rows of a 1920-wide frame come to exactly 112.5, the case in which
// rounding and truncating part: 113 against 112.
void TestImage::sizesAtAWidth_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("expected");
    // OpenImageIO's result rounds the height, Qt's scaled read truncates it.
    QTest::newRow("EXR") << "size.exr" << 200 << QSize(200, 113);
    QTest::newRow("PNG") << "size.png" << 200 << QSize(200, 112);
    QTest::newRow("JPEG") << "size.jpg" << 200 << QSize(200, 112);
    QTest::newRow("TIFF") << "size.tif" << 200 << QSize(200, 113);
}

void TestImage::sizesAtAWidth()
{
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(QSize, expected);
    const QString frame = path(file);
    if (file.endsWith(QLatin1String(".exr")) || file.endsWith(QLatin1String(".tif"))) {
        fixture::ExrOptions options;
        if (file.endsWith(QLatin1String(".tif")))
            options.type = OIIO::TypeDesc::UINT8;
        QVERIFY(fixture::writeFlat(frame, 1920, 1080, 0.5f, options));
    } else {
        QVERIFY(fixture::writeQtImage(frame, 1920, 1080, qRgb(10, 20, 30),
                                      file.endsWith(QLatin1String(".png")) ? "PNG" : "JPG"));
    }
    // The cache must answer with the size of the file itself, whatever width is decoded
    // afterwards.
    QCOMPARE(ImageSizeCache::size(frame, QStringLiteral("Sizes")), QSize(1920, 1080));
    Image image(frame, QStringLiteral("Sizes"));
    QCOMPARE(image.data(unsigned(width), QStringLiteral("Sizes"))->size(), expected);
}

void TestImage::missingFileGivesWarningPicture()
{
    const QString missing = path(QStringLiteral("never-rendered.exr"));
    // A size of 1 x 1 is the answer for a frame that cannot be read. It is also why the warning
    // picture below is square: the height follows from that ratio.
    QCOMPARE(ImageSizeCache::size(missing, QStringLiteral("Missing")), QSize(1, 1));
    Image image(missing, QStringLiteral("Missing"));
    const auto first = image.data(64, QStringLiteral("Missing"));
    QCOMPARE(first->size(), QSize(64, 64));
    QVERIFY(samePixels(*first->image(), warningAt(64)));
    // Compares the shared pointers, not the pixels: a failed decode is kept for its width just
    // like a good one and is not tried again by the same Image.
    QCOMPARE(image.data(64, QStringLiteral("Missing")), first);

    // A file that exists but is no picture gets the same.
    const QString text = path(QStringLiteral("notes.exr"));
    QVERIFY(fixture::writeBytes(text, "render notes, not a frame\n"));
    Image unreadable(text, QStringLiteral("Missing"));
    QVERIFY(samePixels(*unreadable.data(48, QStringLiteral("Missing"))->image(), warningAt(48)));
}

void TestImage::zeroWidthIsRejected()
{
    Image image(path(QStringLiteral("any.png")), QStringLiteral("Default"));
    // The file is never written, and still the result is the assertion rather than a warning
    // picture: the width is rejected before a missing file could matter.
    QCOMPARE(assertionOf([&] { image.data(0, QStringLiteral("Default")); }),
             QStringLiteral("Image has a negative width"));
}

void TestImage::widthIsDecodedOnceAcrossCategories()
{
    const QString frame = path(QStringLiteral("twice.exr"));
    QVERIFY(fixture::writeFlat(frame, 400, 200, 0.18f));
    ImageManager::setColorSpace(QStringLiteral("First"), QStringLiteral("Detect"));
    ImageManager::setColorSpace(QStringLiteral("Second"), QStringLiteral("sRGB"));
    Image image(frame, QStringLiteral("First"));
    const auto first = image.data(100, QStringLiteral("First"));
    // Equal pointers mean that the second request was answered from what the Image holds, without
    // another decode.
    QCOMPARE(image.data(100, QStringLiteral("First")), first);
    // Another category gets what the first one decoded, in the first one's colour space.
    const auto second = image.data(100, QStringLiteral("Second"));
    QCOMPARE(second, first);
    // 0.18 decoded as linear is 118. Had the frame been decoded again under the second category's
    // sRGB, the value would be 46.
    QCOMPARE(centre(*second->image()), qRgb(118, 118, 118));
    // The width alone separates the entries: another width is a decode of its own.
    QVERIFY(image.data(50, QStringLiteral("Second")) != first);
    // Although the pixels came from the first category, the image takes on the category that asked
    // last.
    QCOMPARE(image.category(), QStringLiteral("Second"));
}

void TestImage::unloadedDataReadsFullSizeAgain()
{
    const QString frame = path(QStringLiteral("unload.png"));
    QVERIFY(fixture::writeQtImage(frame, 320, 180, qRgb(200, 100, 50), "PNG"));
    Image image(frame, QStringLiteral("Default"));
    const auto kept = image.data(80, QStringLiteral("Default"));
    QCOMPARE(kept->size(), QSize(80, 45));
    QVERIFY(image.heldBytes() > 0);
    // Drops the pixels of data that callers may still hold. The pointer in kept stays valid, and
    // its object reads the file again when its picture is next asked for.
    image.unload();
    QCOMPARE(image.heldBytes(), qint64(0));
    QCOMPARE(kept->heldBytes(), qint64(0));
    // The object reloads without a width, so the picture is 320 x 180 and no longer 80 x 45. A
    // caller that keeps data across an unload must expect the change of size.
    QCOMPARE(kept->image()->size(), QSize(320, 180));
    QCOMPARE(centre(*kept->image()), qRgb(200, 100, 50));
    // The image itself decodes the width anew.
    QVERIFY(image.data(80, QStringLiteral("Default")) != kept);
}

void TestImage::sizeCacheProbesReadableFilesOnce()
{
    const QString later = path(QStringLiteral("later.png"));
    QCOMPARE(ImageSizeCache::size(later, QStringLiteral("Probe")), QSize(1, 1));
    QCOMPARE(ImageSizeCache::size(later, QStringLiteral("Probe")), QSize(1, 1));
    // Unreadable sizes are probed on every request, so a frame that appears is measured.
    QVERIFY(fixture::writeQtImage(later, 40, 30, qRgb(1, 2, 3), "PNG"));
    QCOMPARE(ImageSizeCache::size(later, QStringLiteral("Probe")), QSize(40, 30));
    // A readable size is kept: the header is not read again.
    QVERIFY(fixture::writeQtImage(later, 80, 60, qRgb(1, 2, 3), "PNG"));
    // The file on disk is now 80 x 60, so the old answer proves that the entry was used. A file
    // replaced under the same name keeps its first readable size within that category.
    QCOMPARE(ImageSizeCache::size(later, QStringLiteral("Probe")), QSize(40, 30));
    // The category only separates entries: another one probes afresh.
    QCOMPARE(ImageSizeCache::size(later, QStringLiteral("Probe again")), QSize(80, 60));

    const QString exr = path(QStringLiteral("probe.exr"));
    QVERIFY(fixture::writeFlat(exr, 123, 45, 0.1f));
    QCOMPARE(image::readImageSize(exr), QSize(123, 45));
    QCOMPARE(image::readImageSize(image::WARNING_IMAGE_PATH), QSize(32, 32));
}

void TestImage::canReadImage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("readable");
    QTest::newRow("EXR") << "read.exr" << true;
    QTest::newRow("TIFF") << "read.tif" << true;
    QTest::newRow("PNG") << "read.png" << true;
    QTest::newRow("text") << "read.txt" << false;
    QTest::newRow("empty") << "empty.exr" << false;
    QTest::newRow("missing") << "absent.exr" << false;
}

// Each name has its own fixture below, except "absent.exr", which matches no branch and so is
// never created. The empty file carries an image extension, so the name alone must not make it
// readable.
void TestImage::canReadImage()
{
    QFETCH(QString, file);
    QFETCH(bool, readable);
    const QString frame = path(file);
    if (file == QLatin1String("read.exr") || file == QLatin1String("read.tif"))
        QVERIFY(fixture::writeFlat(frame, 8, 8, 0.3f));
    else if (file == QLatin1String("read.png"))
        QVERIFY(fixture::writeQtImage(frame, 8, 8, qRgb(0, 0, 0), "PNG"));
    else if (file == QLatin1String("read.txt"))
        QVERIFY(fixture::writeBytes(frame, "not a picture"));
    else if (file == QLatin1String("empty.exr"))
        QVERIFY(fixture::writeBytes(frame, QByteArray()));
    QCOMPARE(image::canReadImage(frame), readable);
}

void TestImage::nonRegularFramesAreUnreadable_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("fifo");
    // Five ways into the reading code, each tried with both kinds of file. The strings select the
    // branch in the test, so they have to match the comparisons there.
    for (const char* reader :
         {"canReadImage", "readImageSize", "Image::data", "full size", "decodeAtWidth"}) {
        QTest::addRow("FIFO, %s", reader) << QString::fromLatin1(reader) << true;
        QTest::addRow("device, %s", reader) << QString::fromLatin1(reader) << false;
    }
}

// Anyone who may write to an output folder can leave a FIFO or a link to a device named like a
// frame: every reader, header probes included, must call it unreadable at once.
void TestImage::nonRegularFramesAreUnreadable()
{
    QFETCH(QString, reader);
    QFETCH(bool, fifo);
    const QString frame = path(QStringLiteral("%1-%2.exr")
                                   .arg(fifo ? QStringLiteral("fifo") : QStringLiteral("device"))
                                   .arg(QTest::currentDataTag()));
    // Stays null in the device rows, which is why the check after the call tests the pointer
    // before asking whether the watchdog fired.
    std::unique_ptr<fixture::FifoFrame> pipe;
    if (fifo) {
        pipe = std::make_unique<fixture::FifoFrame>(frame);
        QVERIFY(pipe->made());
    } else {
        // Unlike a FIFO, this device opens at once but never reaches an end, so a reader that
        // trusted the name could go on reading without limit.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), frame));
    }
    const QString category = QStringLiteral("NotRegular");
    // Run away from this thread, so a reader that blocks is ended by the watchdog, not the test.
    auto call = std::async(std::launch::async, [&]() -> QString {
        // Each branch returns an empty string if the frame was called unreadable and otherwise
        // says what came back. Nothing is asserted in here, because QtTest's macros only return
        // from the lambda; the checks follow on the test's own thread.
        if (reader == QLatin1String("canReadImage"))
            return image::canReadImage(frame) ? QStringLiteral("readable") : QString();
        if (reader == QLatin1String("readImageSize")) {
            const QSize size = image::readImageSize(frame);
            return size == QSize(1, 1) ? QString() : QStringLiteral("size %1").arg(size.width());
        }
        if (reader == QLatin1String("Image::data")) {
            Image image(frame, category);
            return samePixels(*image.data(40, category)->image(), warningAt(40))
                       ? QString()
                       : QStringLiteral("not the warning picture");
        }
        if (reader == QLatin1String("full size")) {
            ImageData full(frame, category);
            return full.image()->isNull() ? QString() : QStringLiteral("a picture");
        }
        return image::io::decodeAtWidth(frame, 40, category).isNull() ? QString()
                                                                       : QStringLiteral("a picture");
    });
    const QString wrong = call.get();
    // Checked before the result, because a reader that blocked and was then released may still
    // have returned the right answer.
    QVERIFY2(!pipe || !pipe->fired(), "the reader blocked on the FIFO");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestImage::swappedFramesNeverBlockAReader_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("file");
    for (const char* reader : {"canReadImage", "readImageSize", "Image::data", "decodeAtWidth"}) {
        // Qt's own reader, OpenImageIO's, and OpenImageIO's after Qt's failed.
        for (const char* file : {"swap.png", "swap.exr", "swap.tif"})
            QTest::addRow("%s, %s", reader, file) << QString::fromLatin1(reader) << file;
    }
    // Only PNG here: the plain full-size read is Qt's own, which gives nothing for the other two
    // files.
    QTest::addRow("full size, swap.png") << "full size"
                                         << "swap.png";
}

// Whoever may write to an output folder can trade a frame's name with a FIFO's between a
// reader's check and its reading: the reader must read the file it checked, never the name
// again. Each outcome is the frame itself or unreadable, and no call waits.
void TestImage::swappedFramesNeverBlockAReader()
{
    QFETCH(QString, reader);
    QFETCH(QString, file);
    // Makes a file name from the reader's name: only the part before the first space, without
    // colons. "Image::data" gives "Imagedata-swap.png" and "full size" gives "full-swap.png".
    const QString frame = path(QStringLiteral("%1-%2").arg(
        reader.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(':')), file));
    if (file.endsWith(QLatin1String(".png")))
        QVERIFY(fixture::writeQtImage(frame, 64, 32, qRgb(30, 140, 220), "PNG"));
    else
        QVERIFY(fixture::writePattern(frame, 64, 32));
    const QString category = QStringLiteral("Swapped");

    // One call: the picture it gave (a blank of the answered size for the probes), or null when
    // it called the frame unreadable.
    const bool probe =
        reader == QLatin1String("canReadImage") || reader == QLatin1String("readImageSize");
    const auto read = [&]() -> QImage {
        if (reader == QLatin1String("canReadImage"))
            return image::canReadImage(frame) ? QImage(1, 1, QImage::Format_RGB888) : QImage();
        if (reader == QLatin1String("readImageSize")) {
            const QSize size = image::readImageSize(frame);
            return size == QSize(1, 1) ? QImage() : QImage(size, QImage::Format_RGB888);
        }
        if (reader == QLatin1String("Image::data")) {
            Image image(frame, category);
            const QImage picture = *image.data(40, category)->image();
            // Image::data answers an unreadable frame with the warning picture, so that is turned
            // into the null image the other readers give.
            return samePixels(picture, warningAt(40)) ? QImage() : picture;
        }
        if (reader == QLatin1String("full size"))
            return *ImageData(frame, category).image();
        return image::io::decodeAtWidth(frame, 40, category);
    };
    // The blank images that stand for a probe's answer have undefined pixels, so for probes only
    // the sizes are compared.
    const auto sameImage = [probe](const QImage& a, const QImage& b) {
        return a.size() == b.size() && (probe || samePixels(a, b));
    };
    // Read before the swapping starts: also loads every reader's plug-ins.
    const QImage expected = read();
    QVERIFY(!expected.isNull());

    // From here on the frame's name changes hands with the FIFO's until the object goes out of
    // scope.
    fixture::SwappedPath swapped(frame, frame + QStringLiteral(".fifo"));
    QVERIFY2(swapped.swapping(), std::strerror(swapped.error()));
    int frames = 0;
    int unreadable = 0;
    QString wrong;
    // At most 300 calls, ended early by the first reader that blocked or the first picture that is
    // neither the frame nor unreadable.
    for (int call = 0; call < 300 && !swapped.blocked() && wrong.isEmpty(); ++call) {
        QVERIFY2(swapped.nextSwap(), std::strerror(swapped.error()));
        swapped.call([&] {
            const QImage got = read();
            if (got.isNull())
                ++unreadable;
            else if (sameImage(got, expected))
                ++frames;
            else
                wrong = QStringLiteral("call %1 gave a %2x%3 picture that is not the frame")
                            .arg(call)
                            .arg(got.width())
                            .arg(got.height());
        });
    }
    // Reported before the other results, since the counts mean little once a reader has waited.
    QVERIFY2(!swapped.blocked(), "a reader opened the FIFO and waited on it");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // Both happen: a check that finds the frame reads it whole.
    QVERIFY2(frames > 0 && unreadable > 0,
             qPrintable(QStringLiteral("%1 frames, %2 unreadable").arg(frames).arg(unreadable)));
}

void TestImage::misnamedFramesStillDecode_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG named .exr") << "png"
                                    << "png-content.exr";
    QTest::newRow("JPEG named .png") << "jpg"
                                     << "jpg-content.png";
    QTest::newRow("EXR named .png") << "exr"
                                    << "exr-content.png";
    QTest::newRow("TIFF named .exr") << "tif"
                                     << "tif-content.exr";
    QTest::newRow("EXR without an extension") << "exr"
                                              << "exr-content";
    QTest::newRow("EXR named .xyz") << "exr"
                                    << "exr-content.xyz";
    QTest::newRow("PNG named .tga") << "png"
                                    << "png-content.tga";
    QTest::newRow("EXR named .tga") << "exr"
                                    << "exr-content.tga";
}

// The name's extension only picks the reader tried first: a frame whose content is of another
// format is still read, by every reader, as the content says.
void TestImage::misnamedFramesStillDecode()
{
    QFETCH(QString, content);
    QFETCH(QString, name);
    // The same content under a fitting name, used as the reference. Spaces in the tag become
    // dashes: "PNG named .exr" gives "proper-PNG-named-.exr.png".
    const QString proper = path(QStringLiteral("proper-%1.%2")
                                    .arg(QTest::currentDataTag(), content)
                                    .replace(QLatin1Char(' '), QLatin1Char('-')));
    if (content == QLatin1String("png"))
        QVERIFY(fixture::writeQtImage(proper, 64, 32, qRgb(30, 140, 220), "PNG"));
    else if (content == QLatin1String("jpg"))
        QVERIFY(fixture::writeQtImage(proper, 64, 32, qRgb(30, 140, 220), "JPEG"));
    else
        QVERIFY(fixture::writePattern(proper, 64, 32));
    const QString frame = path(name);
    // A copy has the same bytes, so any difference in the results can only come from the name.
    QVERIFY(QFile::copy(proper, frame));
    const QString category = QStringLiteral("Misnamed");

    QVERIFY(image::canReadImage(frame));
    QCOMPARE(image::readImageSize(frame), QSize(64, 32));
    // Both names are decoded under the same category, so the colour conversion cannot make the
    // difference.
    const QImage expected = image::io::decodeAtWidth(proper, 40, category);
    QVERIFY(!expected.isNull());
    QVERIFY(samePixels(image::io::decodeAtWidth(frame, 40, category), expected));
    Image image(frame, category);
    QVERIFY(samePixels(*image.data(40, category)->image(), expected));
}

// Beyond the tile sizes, the rows vary what the choice of tiles depends on. In the wide frame, 700
// x 20 / 3000 = 4.67 gives 5 rows, 700 / 5 = 140 apart, which is more than two tiles of 64. The
// third MIP level of a frame 100 wide is 100 / 4 = 25 wide, the very width asked for in that row.
void TestImage::tiledFramesDecode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("tile");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<bool>("mipmapped");
    QTest::addColumn<int>("width");
    // The kinds renderers write tiled; IFF is always 64 x 64 tiles.
    const QSize frame(100, 70);
    QTest::newRow("EXR 16x16 tiles")
        << "tiles16.exr" << frame << 3 << 16 << QPoint() << false << 40;
    QTest::newRow("EXR 32x32 tiles")
        << "tiles32.exr" << frame << 3 << 32 << QPoint() << false << 40;
    QTest::newRow("EXR at full width")
        << "full.exr" << frame << 3 << 32 << QPoint() << false << 100;
    QTest::newRow("EXR upscaled") << "up.exr" << frame << 3 << 32 << QPoint() << false << 250;
    // At the width of its third level: a decode that took that level would show its flat grey.
    QTest::newRow("mip-mapped EXR") << "mip.exr" << frame << 3 << 16 << QPoint() << true << 25;
    QTest::newRow("EXR RGBA, data window off the origin")
        << "window.exr" << QSize(77, 51) << 4 << 32 << QPoint(10, 5) << false << 33;
    QTest::newRow("tall EXR") << "tall.exr" << QSize(90, 1500) << 3 << 64 << QPoint() << false
                              << 17;
    // Rows picked 140 apart: whole bands of tiles are never read.
    QTest::newRow("wide EXR, bands skipped")
        << "wide.exr" << QSize(3000, 700) << 3 << 64 << QPoint() << false << 20;
    QTest::newRow("TIFF 16x16 tiles")
        << "tiles16.tif" << frame << 3 << 16 << QPoint() << false << 40;
    QTest::newRow("IFF") << "frame.iff" << frame << 3 << 64 << QPoint() << false << 40;
    QTest::newRow("IFF RGBA") << "rgba.iff" << frame << 4 << 64 << QPoint() << false << 40;
}

// Several renderers write their frames tiled. Each is decoded in a child process, so that a
// reader that dies fails its row only.
void TestImage::tiledFramesDecode()
{
    // The parent stops here and only passes on the child's result; everything below runs in the
    // child.
    if (!isolatedChild()) {
        const QString failure = failureInChild();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, channels);
    QFETCH(int, tile);
    QFETCH(QPoint, origin);
    QFETCH(bool, mipmapped);
    QFETCH(int, width);

    const QString frame = path(file);
    fixture::ExrOptions options;
    options.channels = channels;
    // Each kind gets a pixel type of its own, so the decode is tried with half, 16-bit and 8-bit
    // values.
    options.type = file.endsWith(QLatin1String(".exr"))   ? OIIO::TypeDesc::HALF
                   : file.endsWith(QLatin1String(".tif")) ? OIIO::TypeDesc::UINT16
                                                          : OIIO::TypeDesc::UINT8;
    fixture::TileOptions tiles;
    tiles.tile = tile;
    tiles.x = origin.x();
    tiles.y = origin.y();
    tiles.mipmapped = mipmapped;
    QVERIFY(fixture::writeTiledPattern(frame, size.width(), size.height(), options, tiles));
    {
        // The file is what the row says, or the row proves nothing.
        auto input = OIIO::ImageInput::open(frame.toStdString());
        QVERIFY(input);
        QCOMPARE(input->spec().tile_width, tile);
        QCOMPARE(input->spec().tile_height, tile);
        OIIO::ImageSpec level;
        // Going to level 1 succeeds only if the file has a second level, so the result must equal
        // the row's flag.
        QCOMPARE(input->seek_subimage(0, 1, level), mipmapped);
    }
    const QString category = QStringLiteral("Tiled");
    // Named outright because these kinds of file need not agree on what they say about their
    // colours. The reference below uses the same space.
    ImageManager::setColorSpace(category, QStringLiteral("linear"));

    QVERIFY(image::canReadImage(frame));
    QCOMPARE(image::readImageSize(frame), size);
    // Qt reads none of these kinds: its plain full-size read gives nothing, as for any EXR.
    QVERIFY(image::io::readFullSize(frame).isNull());

    const QImage decoded = image::io::decodeAtWidth(frame, unsigned(width), category);
    // Reads the file through an ImageBuf as a whole, independently of the code that picks single
    // tiles.
    const QImage reference = convertThenScale(frame, width, QStringLiteral("linear"));
    QCOMPARE(decoded.size(), reference.size());
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    for (int y = 0; y < decoded.height(); ++y) {
        // As in the other comparison, the padding at the end of each line is left out.
        if (std::memcmp(decoded.constScanLine(y), reference.constScanLine(y), size_t(width) * 3))
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
    // A pattern, not one colour (a blank or a flat MIP level).
    QImage flat(decoded.size(), decoded.format());
    // Equality with the reference would also hold if both reads had come out blank, so the picture
    // must differ from one filled with its own first pixel.
    flat.fill(decoded.pixel(0, 0));
    QVERIFY(decoded != flat);

    // The views' way: the size cache gives the key, and the frame shows, not the warning.
    Image image(frame, category);
    QCOMPARE(ImageSizeCache::size(frame, category), size);
    QVERIFY(samePixels(*image.data(unsigned(width), category)->image(), decoded));
}

void TestImage::tileBytesCountAgainstTheCap_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("16x16 tiles") << 16 << true;
    // 262 144 pixels of tile for a frame of 7 000: OpenImageIO reads whole tiles.
    QTest::newRow("512x512 tiles") << 512 << false;
}

// The tiles read for a band count against the byte cap as a band of rows does: a small frame in
// huge tiles (a few bytes of header can claim them) is refused like a frame of their size.
void TestImage::tileBytesCountAgainstTheCap()
{
    if (!isolatedChild()) {
        const QString failure = failureInChild();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    QFETCH(int, tile);
    QFETCH(bool, decoded);
    const QString frame = path(QStringLiteral("cap-tiles-%1.exr").arg(tile));
    fixture::ExrOptions options;
    options.type = OIIO::TypeDesc::HALF;
    fixture::TileOptions tiles;
    tiles.tile = tile;
    QVERIFY(fixture::writeTiledPattern(frame, 100, 70, options, tiles));
    const QString category = QStringLiteral("Tile cap");
    // 8 000 pixels: 512 000 bytes for OpenImageIO; a band of 512 x 512 tiles needs 1.5 MB.
    const qint64 saved = image::pixelLimit();
    // The frame's 7 000 pixels are under this cap, so only the tiles can make the difference. A
    // band of 16 x 16 tiles is 7 x 16 x 16 pixels of 6 bytes, 10 752 bytes and well within 512
    // 000; one tile of 512 x 512 takes 1 572 864.
    image::setPixelLimit(8000);
    const QImage capped = image::io::decodeAtWidth(frame, 50, category);
    // The limit applies to the whole process, so it is put back before a comparison can end the
    // test.
    image::setPixelLimit(saved);
    QCOMPARE(!capped.isNull(), decoded);
    // Under the usual limit both files decode, so the refusal came from the cap and not from the
    // large tiles as such.
    QCOMPARE(image::io::decodeAtWidth(frame, 50, category).size(), QSize(50, 35));
}

void TestImage::framesAreReadByTheirKind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("channels");
    // No signature: Qt's ICO reader takes a TGA for an icon of 256 x 256.
    QTest::newRow("TGA") << "frame.tga" << 3;
    QTest::newRow("TGA RGBA") << "rgba.tga" << 4;
}

// A frame is read by the reader its name says first; Qt's guess from the content only comes in
// when that reader does not take the file.
void TestImage::framesAreReadByTheirKind()
{
    QFETCH(QString, file);
    QFETCH(int, channels);
    const QString frame = path(file);
    fixture::ExrOptions options;
    options.channels = channels;
    options.type = OIIO::TypeDesc::UINT8;
    options.colorSpace = QString();
    QVERIFY(fixture::writePattern(frame, 100, 70, options));
    const QString category = QStringLiteral("Kinds");
    ImageManager::setColorSpace(category, QStringLiteral("linear"));

    QVERIFY(image::canReadImage(frame));
    QCOMPARE(image::readImageSize(frame), QSize(100, 70));
    QCOMPARE(ImageSizeCache::size(frame, category), QSize(100, 70));
    // Qt must give nothing here. Were its guess from the content used, the ICO reader would come
    // in and return a picture that is not this frame.
    QVERIFY(image::io::readFullSize(frame).isNull());
    const QImage decoded = image::io::decodeAtWidth(frame, 40, category);
    QVERIFY(samePixels(decoded, convertThenScale(frame, 40, QStringLiteral("linear"))));
    Image image(frame, category);
    const auto data = image.data(40, category);
    // 70 rows at 40 of 100 columns give 28, which also rules out the square shape of an icon.
    QCOMPARE(data->size(), QSize(40, 28));
    QVERIFY(samePixels(*data->image(), decoded));
}

void TestImage::pixelCapRefusesLargeFrames_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("EXR") << "cap.exr";
    QTest::newRow("TIFF") << "cap.tif";
    QTest::newRow("PNG") << "cap.png";
}

// 1200 x 900 is 1 080 000 pixels, just over the cap of 1 000 000 set here. The width of 60 asked
// for is tiny, so the cap has to count the pixels of the file and not those of the result.
void TestImage::pixelCapRefusesLargeFrames()
{
    QFETCH(QString, file);
    const QString frame = path(file);
    if (file.endsWith(QLatin1String(".png")))
        QVERIFY(fixture::writeQtImage(frame, 1200, 900, qRgb(90, 90, 90), "PNG"));
    else
        QVERIFY(fixture::writeFlat(frame, 1200, 900, 0.18f));
    const qint64 saved = image::pixelLimit();
    image::setPixelLimit(1000 * 1000);
    Image capped(frame, QStringLiteral("Cap"));
    const auto refused = capped.data(60, QStringLiteral("Cap"));
    // The test relies on data() having decided within the call, so the limit can be put back
    // before the picture is compared and before a check can return.
    image::setPixelLimit(saved);
    QVERIFY(samePixels(*refused->image(), warningAt(60)));
    // Under the default the same frame decodes.
    Image allowed(frame, QStringLiteral("Cap"));
    // A new Image is needed because the first one keeps the warning picture for this width. 900 x
    // 60 / 1200 = 45 is the frame's own shape, where a warning picture for an unreadable size
    // would be square.
    QCOMPARE(allowed.data(60, QStringLiteral("Cap"))->size(), QSize(60, 45));
}

void TestImage::oversizedHeaderIsNotAllocated()
{
    // A few bytes claiming a 20000 x 20000 frame: more pixels than the default cap allows.
    const QString claim = path(QStringLiteral("claim.ppm"));
    QVERIFY(
        fixture::writeBytes(claim, QByteArray("P6\n20000 20000\n255\n") + QByteArray(64, '\x7f')));
    // The probe still answers with the claimed size: the cap limits decoding, not reading a
    // header.
    QCOMPARE(image::readImageSize(claim), QSize(20000, 20000));
    QVERIFY(image::exceedsPixelLimit(20000, 20000));

    g_qtWarnings.clear();
    // Installed just around the calls. A refused allocation in Qt shows up as a warning, so the
    // collected list tells whether the claimed size was ever asked for.
    const QtMessageHandler previous = qInstallMessageHandler(collectQtWarnings);
    QImage shown;
    {
        // Bounded by the block, so the comparisons after it run with the process's normal limit.
        // 256 MiB is far below the claim of 400 million pixels.
        const DataLimit limit(qint64(256) * 1024 * 1024);
        Image image(claim, QStringLiteral("Claims"));
        shown = *image.data(64, QStringLiteral("Claims"))->image();
        ImageData full(claim, QStringLiteral("Claims"));
        // The full-size read has no warning picture to fall back on, so a refusal is a null image
        // here.
        QVERIFY(full.image()->isNull());
    }
    qInstallMessageHandler(previous);
    // Reading it would have asked for 1.6 GB, which the limit refuses with a warning.
    QVERIFY2(g_qtWarnings.isEmpty(), qPrintable(g_qtWarnings.join(QLatin1Char('\n'))));
    QVERIFY(samePixels(shown, warningAt(64)));
}

// The widths are 2^20 and 2^24 - 1. A row of half values at the larger one is 2 x 16 777 215
// bytes, about 32 MiB, so working on one such row fits in the 256 MiB allowed below.
void TestImage::wideClaimIsRefusedWithinBounds_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1048576 x 1") << 1048576;
    QTest::newRow("16777215 x 1") << 16777215;
}

// A file of a few hundred bytes whose header claims a frame one row high and very wide, within
// the pixel cap: decoding it at its own width (the previewer at full proxy) must stay within
// its rows and show the warning picture, never run out of memory.
void TestImage::wideClaimIsRefusedWithinBounds()
{
    QFETCH(int, width);
    const QString frame = path(QStringLiteral("wide-%1.exr").arg(width));
    fixture::ExrOptions grey;
    grey.channels = 1;
    grey.type = OIIO::TypeDesc::HALF;
    QVERIFY(fixture::writeFlat(frame, 16, 1, 0.5f, grey));
    // The file is written as a proper frame of 16 x 1 first, and then only its claimed width is
    // changed, so the pixel data does not match the header.
    QVERIFY(fixture::claimWidth(frame, width));
    QVERIFY(QFileInfo(frame).size() < 1024);
    QCOMPARE(image::readImageSize(frame), QSize(width, 1));
    // Makes sure that the pixel cap is not what refuses the frame: with a height of 1 the width
    // alone is the pixel count.
    QVERIFY(!image::exceedsPixelLimit(width, 1));

    const QString category = QStringLiteral("Wide");
    QImage shown;
    QString failure;
    {
        const DataLimit limit(qint64(256) * 1024 * 1024);
        // An allocation refused by the limit arrives as an exception. Its text is kept and checked
        // only after the block, when the limit has been lifted.
        try {
            Image image(frame, category);
            shown = *image.data(unsigned(width), category)->image();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The probe could read the header, so the warning picture takes the claimed shape of one row,
    // not the square it gets for a frame of unreadable size.
    QCOMPARE(shown.size(), QSize(width, 1));
    // warningAt cannot serve here: it would build a square with this width as its height too.
    QImageReader warning(image::WARNING_IMAGE_PATH);
    warning.setScaledSize(QSize(width, 1));
    QVERIFY(samePixels(shown, warning.read()));
}

// The generated main creates the application object and reads the command line, including the
// function and row names with which the child processes are started.
QTEST_MAIN(TestImage)
#include "tst_image.moc"
