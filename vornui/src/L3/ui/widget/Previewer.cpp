/*
 * Shows a sequence of images as one textured rectangle and plays it back on a timer. showFrame()
 * turns an index into a decode request, takes a matching job from the read-ahead or starts one,
 * and watch() brings its completion back to this object's thread in pendingDone(). That stores and
 * uploads the picture and sets the transform, from which paintGL() draws. m_pending is the only
 * job whose result is accepted, so replaced requests end without effect. Playback is a chain of
 * single steps: playNextFrame() asks for a frame, and finishStep() schedules the next one,
 * directly or through m_afterShown once a slow decode arrives.
 */
#include "ui/widget/Previewer.h"

#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "image/ImageSettings.h"
#include "util/Assert.h"
#include "util/ViewerPath.h"
#include "util/VornUIError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>

namespace ui::widget {

namespace {

// The read-ahead setting is in megabytes, while m_readAheadBytes and the window calculation work
// in bytes.
constexpr qint64 MEGABYTE = 1024 * 1024;
constexpr double MIN_PROXY = 0.05;
constexpr double MIN_ZOOM = 0.1;
constexpr double MAX_ZOOM = 10.0;
constexpr int VERTEX_FLOATS = 5;
constexpr int VERTEX_BYTES = VERTEX_FLOATS * int(sizeof(float));
constexpr float BACKGROUND = 20.0f / 255.0f;
// A frame decoded within this shows without the waiting picture in between.
constexpr int WAITING_PICTURE_MS = 100;

const char* const VERTEX_SHADER = "attribute highp vec4 vertexPosition;\n"
                                  "attribute mediump vec4 textureCoord;\n"
                                  "uniform mediump mat4 transform;\n"
                                  "varying mediump vec4 fragmentTextureCoord;\n"
                                  "void main(void)\n"
                                  "{\n"
                                  "    fragmentTextureCoord = textureCoord;\n"
                                  "    gl_Position = transform * vertexPosition;\n"
                                  "}\n";

const char* const FRAGMENT_SHADER =
    "uniform sampler2D texture;\n"
    "varying mediump vec4 fragmentTextureCoord;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = texture2D(texture, fragmentTextureCoord.st);\n"
    "}\n";

// The unit square, first image row at the top: x, y, z, s, t per vertex.
const float RECTANGLE[4 * VERTEX_FLOATS] = {0, 0, 0, 0, 1, 1, 0, 0, 1, 1,
                                            1, 1, 0, 1, 0, 0, 1, 0, 0, 0};

// The line comes from the caller, because __LINE__ written in here would be the same for every
// check.
void checkPreviewer(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

qint64 monotonicNanoseconds()
{
    // Started once, on the first call. Only differences between two readings mean anything, which
    // is how the playback steps use it.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

} // namespace

Previewer::Previewer(QWidget* parent)
    : QOpenGLWidget(parent)
    , m_category(QStringLiteral("Previewer"))
    , m_clock(monotonicNanoseconds)
{
    // Key events reach the widget only when it can take the focus, here by click as well as by
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Each step starts the timer anew, because its delay depends on how long that step took.
    m_playTimer.setSingleShot(true);
    // The default coarse timer may be about 5% off, some 2 ms on a 41 ms frame period.
    m_playTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_playTimer, &QTimer::timeout, this, &Previewer::playNextFrame);
    m_waitingTimer.setSingleShot(true);
    m_waitingTimer.setInterval(WAITING_PICTURE_MS);
    connect(&m_waitingTimer, &QTimer::timeout, this, &Previewer::showWaiting);
    // The limits are read once, here; afterwards only setReadAheadLimits() changes them.
    m_readAheadFrames = config::ConfigManager::get(UI_PREVIEW_READ_AHEAD_FRAMES)->value().toInt();
    m_readAheadBytes =
        config::ConfigManager::get(UI_PREVIEW_READ_AHEAD_MB)->value().toLongLong() * MEGABYTE;
}

Previewer::~Previewer()
{
    // The job's callback holds a plain pointer to this object, so it has to be cut off before
    // anything else is torn down.
    cancelPending();
    m_readAhead.dropAll();
    // Texture, buffer and program belong to the GL context, which must be current while they are
    // released.
    if (m_frameTexture && context()) {
        makeCurrent();
        delete m_frameTexture;
        m_vertexBuffer.destroy();
        m_program.reset();
        doneCurrent();
    } else {
        delete m_frameTexture;
    }
}

// The picture always covers the unit square; the visible range is widened around it on the axis
// with room to spare. A 200x100 picture in a 100x100 widget has a = 2 and b = 1, so d = 0.5 and y
// runs from -0.5 to 1.5: the picture fills the middle half of the height.
QMatrix4x4 Previewer::fitMatrix(const QSizeF& picture, const QSizeF& widget)
{
    const float a = float(picture.width()) / float(picture.height());
    const float b = float(widget.width()) / float(widget.height());
    float left = 0, right = 1, bottom = 0, top = 1;
    if (b > a) {
        const float c = (b / a - 1) * 0.5f;
        left = -c;
        right = 1 + c;
    } else if (a > b) {
        const float d = (a / b - 1) * 0.5f;
        bottom = -d;
        top = 1 + d;
    }
    QMatrix4x4 matrix;
    matrix.ortho(left, right, bottom, top, -1, 1);
    return matrix;
}

// At 24 fps the period is 41666666 ns; a step that took 10 ms leaves 31666666 ns, cut to 31 ms. A
// step slower than the period gives 0, and the lost time is not made up by later steps.
int Previewer::playDelayMs(double fps, qint64 elapsedNs)
{
    const qint64 period = qint64(1e9 / fps);
    const qint64 delay = (period - elapsedNs) / 1000000;
    return delay < 1 ? 0 : int(delay);
}

// An empty function brings back the built-in clock, so m_clock can be called without a check.
void Previewer::setClock(std::function<qint64()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<qint64()>(monotonicNanoseconds);
}

void Previewer::setReadAheadLimits(int frames, qint64 bytes)
{
    m_readAheadFrames = frames;
    m_readAheadBytes = bytes;
}

void Previewer::initializeGL()
{
    // Resolves the GL entry points for this context; the gl calls below and in paintGL() depend on
    // it.
    initializeOpenGLFunctions();
    glClearColor(BACKGROUND, BACKGROUND, BACKGROUND, 1.0f);

    m_vertexBuffer.create();
    m_vertexBuffer.bind();
    m_vertexBuffer.allocate(RECTANGLE, int(sizeof(RECTANGLE)));

    try {
        m_program = std::make_shared<QOpenGLShaderProgram>();
    } catch (const std::bad_alloc&) {
        throw exception::VornUIError(QStringLiteral("Could not allocate memory."));
    }
    // The widget is the parent of both shaders, so they live as long as it does and not only as
    // long as the program.
    auto* vertexShader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    vertexShader->compileSourceCode(VERTEX_SHADER);
    auto* fragmentShader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    fragmentShader->compileSourceCode(FRAGMENT_SHADER);
    m_program->addShader(vertexShader);
    m_program->addShader(fragmentShader);
    // Locations take effect at link time, so they are bound before link(). paintGL() uses the same
    // numbers 0 and 1.
    m_program->bindAttributeLocation("vertexPosition", 0);
    m_program->bindAttributeLocation("textureCoord", 1);
    m_program->link();
    m_program->bind();
    m_program->setUniformValue("texture", 0);
    // A frame may have arrived before the context existed; its transform is then already in
    // m_transform and must not be overwritten.
    if (m_currentPath.isEmpty())
        m_transform = fitMatrix(QSizeF(100, 100), size());
    m_program->setUniformValue("transform", m_transform);
}

void Previewer::paintGL()
{
    // Returns before glClear(), so while painting is off nothing is drawn at all, not even the
    // background.
    if (!m_paintEnabled)
        return;
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_currentPath.isEmpty() || !m_program)
        return;
    // True when the picture arrived while there was no context to upload it with; inside paintGL()
    // the context is current.
    if (!m_pictureUploaded)
        uploadPicture();
    if (!m_frameTexture)
        return;
    m_program->bind();
    m_program->setUniformValue("transform", m_transform);
    m_vertexBuffer.bind();
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    // Both calls describe the buffer bound above. A vertex takes 20 bytes, with the position at
    // byte 0 and the texture coordinates at byte 12. GL fills the components not given here with z
    // = 0 and w = 1, and the transform needs that w.
    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 3, VERTEX_BYTES);
    m_program->setAttributeBuffer(1, GL_FLOAT, 3 * int(sizeof(float)), 2, VERTEX_BYTES);
    glActiveTexture(GL_TEXTURE0);
    m_frameTexture->bind();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void Previewer::resizeGL(int, int)
{
    if (m_currentPath.isEmpty())
        return;
    // The fit depends on the widget's shape. The one-to-one zoom depends on its size too, so in
    // that mode zoom and pan are computed again as well.
    updateTransform();
    if (m_oneToOneActive)
        oneToOne();
}

void Previewer::uploadPicture()
{
    // Needs the widget's context current.
    m_pictureUploaded = true;
    // The flag is already set, so paintGL() does not come back here at every paint for a picture
    // that does not exist.
    if (m_picture.isNull())
        return;
    // Decoded frames are 8-bit RGB: uploaded as they are, without a conversion on this thread.
    const QImage picture = m_picture.format() == QImage::Format_RGB888
                               ? m_picture
                               : m_picture.convertToFormat(QImage::Format_RGB888);
    QOpenGLPixelTransferOptions rows;
    // QImage pads its lines to 4 bytes, and row length and alignment together reproduce that. A
    // width of 101 gives lines of 304 bytes: the row length is 304 / 3 = 101, and GL rounds its
    // 303 bytes up to 304. Without this the rows would shift sideways.
    rows.setAlignment(4);
    rows.setRowLength(picture.bytesPerLine() / 3);
    // Frames of equal size, the usual case in playback, replace the pixels in the existing texture
    // instead of allocating a new one.
    const bool sameStorage = m_frameTexture && m_frameTexture->width() == picture.width() &&
                             m_frameTexture->height() == picture.height();
    if (!sameStorage) {
        delete m_frameTexture;
        m_frameTexture = new QOpenGLTexture(QOpenGLTexture::Target2D);
        m_frameTexture->setFormat(QOpenGLTexture::RGB8_UNorm);
        m_frameTexture->setSize(picture.width(), picture.height());
        // Format, size and mip levels have to be set before allocateStorage(), which fixes them.
        m_frameTexture->setMipLevels(m_frameTexture->maximumMipLevels());
        m_frameTexture->allocateStorage(QOpenGLTexture::RGB, QOpenGLTexture::UInt8);
        m_frameTexture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
        m_frameTexture->setMagnificationFilter(QOpenGLTexture::Linear);
        m_frameTexture->setWrapMode(QOpenGLTexture::ClampToEdge);
    }
    m_frameTexture->setData(0, QOpenGLTexture::RGB, QOpenGLTexture::UInt8, picture.constBits(),
                            &rows);
    // setData() fills level 0 only. The minification filter reads the smaller levels too, which
    // would otherwise still hold the previous frame.
    m_frameTexture->generateMipMaps();
}

// Indexes are handed out in order of adding, without gaps, which the stepping code relies on; a
// path that maps to null takes no index. A path added twice has two entries in m_indexPath, while
// m_pathIndex keeps the later index.
void Previewer::addFrame(const QString& p)
{
    const QString path = util::remapViewerPath(p);
    if (path.isNull())
        return;
    const int index = m_indexPath.size();
    m_pathIndex.insert(path, index);
    m_indexPath.insert(index, path);
}

void Previewer::clear()
{
    // First of all, so that a decode finishing now cannot put a picture back into the emptied
    // widget.
    cancelPending();
    m_waitingTimer.stop();
    m_afterShown = AfterShown::Nothing;
    m_shown = -1;
    m_frameSize = QSize();
    m_lastFrameSize = QSize();
    m_readAhead.dropAll();
    image::ImageManager* manager = image::ImageManager::rawInstance();
    manager->clearCategory(m_category, true);
    m_pathIndex.clear();
    m_indexPath.clear();
    m_currentPath = QString();
    m_current = -1;
    m_currentImage.reset();
    m_picture = QImage();
    // There is no picture left to upload, so the next paint must not try.
    m_pictureUploaded = true;
    if (m_frameTexture) {
        // Deleting the texture needs its context current, and this can run outside a paint.
        if (context())
            makeCurrent();
        delete m_frameTexture;
        m_frameTexture = nullptr;
        if (context())
            doneCurrent();
    }
    manager->clearReadPool(m_category);
    m_pan = QPointF(0, 0);
    m_zoom = 1.0;
    // With the path now empty, the repaint shows the background alone.
    update();
}

QSize Previewer::frameSize() const
{
    // Known from the decode: the window's thread never probes a file.
    return m_frameSize.isValid() ? m_frameSize
                                 : image::ImageManager::rawInstance()->placeholderSize();
}

unsigned Previewer::proxyWidth() const
{
    return PreviewReadAhead::proxyWidth(frameSize().width(), m_proxyScale);
}

// Each side is at least 1, so aspectCorrected() can divide by the height. 1920x1080 at a scale of
// 0.25 gives 480x270.
QSize Previewer::proxySize() const
{
    const QSize full = frameSize();
    return QSize(std::max(1, int(std::lround(full.width() * m_proxyScale))),
                 std::max(1, int(std::lround(full.height() * m_proxyScale))));
}

// Holds everything the previewer lets a decode depend on. showFrame() compares requests, so a
// changed scale or cache flag makes a pending job for the same index count as a different one.
PreviewReadAhead::Request Previewer::requestFor(int index) const
{
    return {m_indexPath.value(index), m_proxyScale, image::ImageManager::colorSpace(m_category),
            m_cacheEnabled};
}

void Previewer::showFrame(int index)
{
    const int count = frameCount();
    checkPreviewer(index <= count, __LINE__,
                   QStringLiteral("Frame %1 is out of bounds").arg(index));
    checkPreviewer(m_indexPath.contains(index), __LINE__,
                   QStringLiteral("Non existent frame %1").arg(index));
    checkPreviewer(!m_indexPath.value(index).isNull(), __LINE__,
                   QStringLiteral("Invalid frame path found in previewer"));
    // The play head moves at once, before the picture is there: current() names the frame asked
    // for, shownFrame() the one on screen.
    m_current = index;
    emit frameChanged(index);
    m_currentPath = m_indexPath.value(index);
    checkPreviewer(index < count, __LINE__, QStringLiteral("Frame %1 is out of bounds").arg(index));

    const PreviewReadAhead::Request request = requestFor(index);
    // Asking again for the frame under way keeps its job, so repeated calls do not restart the
    // decode.
    if (m_pending && m_pendingIndex == index && m_pending->request == request)
        return; // already on its way
    cancelPending();
    std::shared_ptr<PreviewReadAhead::Job> job = m_readAhead.take(index, request);
    if (!job)
        job = PreviewReadAhead::start(request);
    watch(std::move(job), index);
}

// Can finish within the call: when the job is already done, pendingDone() runs directly and
// m_pending is null again on return. setPlay() and playNextFrame() test m_pending after
// showFrame() to tell the two cases apart.
void Previewer::watch(std::shared_ptr<PreviewReadAhead::Job> job, int index)
{
    m_pending = job;
    m_pendingIndex = index;
    // The job calls this on its pool thread; cancelPending() makes sure it no longer does once
    // the previewer is gone.
    const bool waiting = job->notifyWhenDone([this, job] {
        // Queued, so pendingDone() runs in this object's thread, where widget and GL calls belong.
        // The captured job stays alive until then and is what gets compared with m_pending.
        QMetaObject::invokeMethod(
            this, [this, job] { pendingDone(job); }, Qt::QueuedConnection);
    });
    if (!waiting) {
        pendingDone(job);
        return;
    }
    // A running timer is not restarted. Otherwise quick stepping through slow frames would keep
    // pushing the waiting picture back.
    if (!m_waitingTimer.isActive())
        m_waitingTimer.start();
}

void Previewer::cancelPending()
{
    if (m_pending)
        m_pending->cancel();
    // Also shuts out a completion already sitting in the event queue, since pendingDone() ignores
    // a job that is not m_pending.
    m_pending.reset();
    m_pendingIndex = -1;
}

void Previewer::pendingDone(const std::shared_ptr<PreviewReadAhead::Job>& job)
{
    // A frame asked for earlier never replaces the one asked last.
    if (!job || job != m_pending)
        return;
    const int index = m_pendingIndex;
    // Cleared before anything else happens, so the watch() below can set a new job and slots of
    // frameShown() see that decoding is over.
    m_pending.reset();
    m_pendingIndex = -1;
    const PreviewReadAhead::Decoded decoded = job->result();
    if (!decoded.image) {
        // Dropped from the pool before it ran: still the frame wanted.
        watch(PreviewReadAhead::start(job->request), index);
        return;
    }
    m_waitingTimer.stop();
    m_currentImage = decoded.image;
    m_picture = decoded.picture;
    m_frameSize = decoded.frameSize;
    // Kept apart from m_frameSize, which showWaiting() overwrites with the placeholder's size; the
    // read-ahead must be sized by real frames.
    m_lastFrameSize = decoded.frameSize;
    m_shown = index;
    putPictureOnScreen();
    emit frameShown(index);

    // Read after frameShown(), so a slot that calls stop() has already withdrawn the follow-up. It
    // is reset before use, so it runs once.
    const AfterShown after = m_afterShown;
    m_afterShown = AfterShown::Nothing;
    if (after == AfterShown::FinishStep)
        finishStep(m_stepStarted);
    else if (after == AfterShown::StartPlay && m_playing)
        m_playTimer.start(0); // the first frame is painted, then playback steps on
}

// The picture just set goes to the texture now when there is a context, else at the next paint.
void Previewer::putPictureOnScreen()
{
    // Stays false when there is no context yet, which tells paintGL() to do the upload.
    m_pictureUploaded = false;
    if (context() && isValid()) {
        makeCurrent();
        uploadPicture();
        doneCurrent();
    }
    updateTransform();
}

void Previewer::showWaiting()
{
    // The timer may fire after the request was cancelled; then the picture on screen stays.
    if (!m_pending)
        return;
    image::ImageManager* manager = image::ImageManager::rawInstance();
    const QSize placeholder = manager->placeholderSize();
    std::shared_ptr<image::Image> waiting = manager->cachingImage();
    if (!waiting)
        return;
    m_currentImage = waiting;
    m_picture = *waiting
                     ->data(PreviewReadAhead::proxyWidth(placeholder.width(), m_proxyScale),
                            image::DEFAULT_IMAGE_CATEGORY)
                     ->image();
    m_frameSize = placeholder;
    // The waiting picture belongs to no frame. m_pending is left alone, so the decoded frame still
    // replaces it.
    m_shown = -1;
    putPictureOnScreen();
}

// Only stores the matrix. The uniform is set in paintGL(), where the context is current.
void Previewer::setTransformUniform(const QMatrix4x4& matrix)
{
    m_transform = matrix;
    update();
}

void Previewer::updateTransform()
{
    // Without a frame there is nothing to place: F or a resize before the first frame is fine.
    if (!m_currentImage || m_picture.isNull())
        return;
    checkPreviewer(proxyWidth() != 0, __LINE__,
                   QStringLiteral("Proxy width %1 is invalid").arg(proxyWidth()));
    // The unit square is scaled first, then moved, then projected. Pan is therefore measured in
    // picture sizes at zoom 1, and zooming grows the square from its bottom left corner, not from
    // its centre.
    QMatrix4x4 matrix = fitMatrix(m_picture.size(), size());
    matrix.translate(float(m_pan.x()), float(m_pan.y()), 0);
    matrix.scale(float(m_zoom));
    setTransformUniform(matrix);
}

// Shrinks one axis by the ratio of picture to widget shape. For a 200x100 picture in a 100x100
// widget f is 2, so (100, 100) becomes (100, 50), the size in widget pixels at which the picture
// is shown at zoom 1.
QPointF Previewer::aspectCorrected(QPointF delta) const
{
    const QSize proxy = proxySize();
    const double pictureAspect = double(proxy.width()) / proxy.height();
    const double widgetAspect = double(width()) / std::max(1, height());
    const double f = pictureAspect / widgetAspect;
    if (widgetAspect > pictureAspect)
        delta.rx() *= f;
    else
        delta.ry() /= f;
    return delta;
}

void Previewer::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_lastMousePosition = event->pos();
    event->accept();
}

void Previewer::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    event->accept();
}

void Previewer::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_dragging || !m_currentImage)
        return;
    const QPointF unit = aspectCorrected(QPointF(width(), height()));
    // Mouse pixels divided by the shown size give a move in pan units. With a shown size of
    // 100x50, dragging 10 right and 5 down gives d = (-0.1, 0.1), so pan changes by (0.1, -0.1).
    // The signs differ because widget y runs down and GL y runs up.
    const QPointF d((m_lastMousePosition.x() - event->pos().x()) / unit.x(),
                    (event->pos().y() - m_lastMousePosition.y()) / unit.y());
    if (d.isNull())
        return;
    m_pan -= d;
    updateTransform();
    m_lastMousePosition = event->pos();
}

void Previewer::wheelEvent(QWheelEvent* event)
{
    event->accept();
    m_oneToOneActive = false;
    // Qt reports eighths of a degree. A common wheel notch of 120 is 15 degrees, which makes a
    // zoom step of 15 / 150 = 0.1.
    const int ax = int(std::lround(event->angleDelta().x() / 8.0));
    const int ay = int(std::lround(event->angleDelta().y() / 8.0));
    if ((ax == 0 && ay == 0) || !m_currentImage)
        return;
    const double step = ay / 150.0;
    const double newZoom = m_zoom + step;
    // A step past the limits is dropped whole, not clamped: at zoom 9.95 a step of 0.1 changes
    // neither zoom nor pan.
    if (newZoom < MIN_ZOOM || newZoom > MAX_ZOOM)
        return;
    m_zoom = newZoom;
    // Growing from the bottom left corner has to be offset by moving the pan the other way; 0.05
    // is half the zoom step of one notch.
    const double offset = step > 0 ? -0.05 : 0.05;
    m_pan += aspectCorrected(QPointF(offset, offset));
    updateTransform();
}

void Previewer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F:
        fitToView();
        event->accept();
        return;
    case Qt::Key_Space:
        emit spacePressed();
        event->accept();
        return;
    case Qt::Key_1:
        oneToOne();
        event->accept();
        return;
    default:
        QOpenGLWidget::keyPressEvent(event);
        // The base class may have accepted the event; ignoring it passes keys not used here on to
        // the parent widget.
        event->ignore();
    }
}

void Previewer::fitToView()
{
    m_oneToOneActive = false;
    m_pan = QPointF(0, 0);
    m_zoom = 1.0;
    updateTransform();
}

void Previewer::oneToOne()
{
    // Set even without a picture, so a later resize with a frame on screen applies the mode.
    m_oneToOneActive = true;
    if (m_picture.isNull())
        return;
    const double a = double(m_picture.width()) / std::max(1, width());
    const double b = double(m_picture.height()) / std::max(1, height());
    // At zoom 1 the tighter axis just fits, so the larger ratio brings one pixel of the decoded
    // picture to one widget unit. A 1000x500 picture in a 500x500 widget gives a = 2, b = 1 and
    // zoom 2. The wheel's zoom limits do not apply here.
    m_zoom = std::max(a, b);
    // Centres the enlarged square: at zoom 2 the pan is -0.5 and the square spans -0.5 to 1.5.
    m_pan = QPointF((1 - m_zoom) * 0.5, (1 - m_zoom) * 0.5);
    updateTransform();
}

void Previewer::setProxyScale(double scale)
{
    // Kept within 0.05 and 1: a scale of 0.02 becomes 0.05, and 3 becomes 1.
    m_proxyScale = scale <= MIN_PROXY ? MIN_PROXY : scale >= 1 ? 1.0 : scale;
    image::ImageManager::rawInstance()->clearCategory(m_category, true);
    // Without a frame the new proxy applies to the next one shown.
    if (m_currentPath.isNull())
        return;
    showFrame(m_pathIndex.value(m_currentPath));
    update();
}

void Previewer::setCacheEnabled(bool enabled)
{
    if (enabled == m_cacheEnabled)
        return;
    // The picture on screen stays; the next request carries the new flag.
    m_cacheEnabled = enabled;
    image::ImageManager::rawInstance()->clearCategory(m_category, true);
}

void Previewer::setPaintEnabled(bool enabled)
{
    m_paintEnabled = enabled;
}

void Previewer::setFps(double fps)
{
    m_fps = fps;
}

void Previewer::setLoop(bool loop)
{
    m_loop = loop;
}

// Does not cancel a pending decode, so the frame last asked for still appears. The signal is sent
// only if playback was on, which makes repeated calls silent.
void Previewer::stop()
{
    m_playTimer.stop();
    m_afterShown = AfterShown::Nothing;
    if (m_playing) {
        m_playing = false;
        emit playingChanged(false);
    }
}

// Manual steps are ignored during playback. Without frames m_current is -1 and so is frameCount()
// - 1, so nothing is asked for.
void Previewer::nextFrame(bool)
{
    if (!m_playing && m_current < frameCount() - 1)
        showFrame(m_current + 1);
}

void Previewer::prevFrame(bool)
{
    if (!m_playing && m_current > 0)
        showFrame(m_current - 1);
}

void Previewer::nextBlock(bool)
{
    // Stops at the last frame instead of wrapping: with 25 frames, a block from 18 goes to 24, not
    // 28.
    if (!m_playing && m_current < frameCount() - 1)
        showFrame(std::min(m_current + BLOCK_SIZE, frameCount() - 1));
}

void Previewer::prevBlock(bool)
{
    if (!m_playing && m_current > 0)
        showFrame(std::max(m_current - BLOCK_SIZE, 0));
}

// Allowed during playback, which then goes on from the first frame.
void Previewer::jumpToFirstFrame(bool)
{
    if (frameCount() > 0)
        showFrame(0);
}

void Previewer::jumpToLastFrame(bool)
{
    if (frameCount() > 0)
        showFrame(frameCount() - 1);
    // Ends playback as well, and here the signal is sent even if nothing was playing.
    m_playTimer.stop();
    m_afterShown = AfterShown::Nothing;
    m_playing = false;
    emit playingChanged(false);
}

void Previewer::setPlay(bool play)
{
    m_playing = play;
    // Sent before the frame count is checked, so play on an empty list reports true and then
    // false.
    emit playingChanged(play);
    if (!play) {
        m_playTimer.stop();
        m_afterShown = AfterShown::Nothing;
        return;
    }
    if (frameCount() == 0) {
        stop();
        return;
    }
    // Play at the last frame starts over from the first, whether looping is on or not.
    if (m_current >= frameCount() - 1) {
        makeCurrent();
        showFrame(0);
        if (m_pending) {
            // Playback steps on once the first frame is on screen.
            m_afterShown = AfterShown::StartPlay;
            fillReadAhead();
            return;
        }
        // Lets the first frame be painted before playNextFrame() replaces it. A stop handled in
        // here is respected, since playNextFrame() checks m_playing.
        QCoreApplication::processEvents();
    }
    fillReadAhead();
    playNextFrame();
}

void Previewer::playNextFrame()
{
    if (!m_playing)
        return;
    const int count = frameCount();
    if (count == 0) {
        stop();
        return;
    }
    int next = m_current + 1;
    if (m_current >= count - 1) {
        if (!m_loop) {
            stop();
            return;
        }
        next = 0;
    }
    // Taken before the frame is asked for, so the time spent decoding is deducted from the wait.
    const qint64 started = m_clock();
    showFrame(next);
    // Stopping right after the request is enough, because stop() leaves the last frame's decode
    // running.
    if (next == count - 1 && !m_loop) {
        stop();
        return;
    }
    if (m_pending) {
        // The step ends when its frame is on screen; the frames after it are decoded meanwhile.
        m_afterShown = AfterShown::FinishStep;
        m_stepStarted = started;
        fillReadAhead();
        return;
    }
    finishStep(started);
}

void Previewer::finishStep(qint64 started)
{
    // Playback may have been stopped by a slot of frameShown(); then no further step may be
    // scheduled.
    if (!m_playing)
        return;
    fillReadAhead();
    // The clock is read after the read-ahead was filled, so that time counts as part of the step
    // too.
    m_lastPlayDelay = playDelayMs(m_fps, m_clock() - started);
    m_playTimer.start(m_lastPlayDelay);
}

void Previewer::fillReadAhead()
{
    const int count = frameCount();
    if (count < 2 || m_current < 0) {
        m_readAhead.dropAll();
        return;
    }
    // Sized by the last frame decoded; before there is one, one frame ahead at most.
    const QSize full = m_lastFrameSize;
    // With no size known, one frame is taken to fill the whole budget, which makes byBytes at most
    // 1. Otherwise 4 bytes a pixel are counted: 1920x1080 at full scale is 8294400 bytes, so a
    // budget of 100 MB allows 12 frames.
    const qint64 frameBytes =
        full.isValid() ? std::max<qint64>(1, qint64(std::lround(full.width() * m_proxyScale)) *
                                                 std::lround(full.height() * m_proxyScale) * 4)
                       : std::max<qint64>(1, m_readAheadBytes);
    const qint64 byBytes = m_readAheadBytes / frameBytes;
    // The smallest limit wins, but at least one frame is read ahead even on a tiny budget. The
    // count - 1 keeps a looping window from reaching round to the current frame.
    const int window = int(std::max<qint64>(
        1, std::min<qint64>({qint64(m_readAheadFrames), byBytes, qint64(count - 1)})));
    QMap<int, PreviewReadAhead::Request> wanted;
    for (int k = 1; k <= window; ++k) {
        int index = m_current + k;
        if (index >= count) {
            if (!m_loop)
                break;
            // Continues from the start when looping: at frame 8 of 10 with a window of 3, frames
            // 9, 0 and 1 are wanted.
            index %= count;
        }
        wanted.insert(index, requestFor(index));
    }
    // Gets the whole window each time, including frames requested by an earlier call, not just the
    // new ones.
    m_readAhead.keep(wanted);
}

} // namespace ui::widget
