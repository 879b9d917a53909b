#pragma once

#include "ui/widget/PreviewReadAhead.h"

#include <QImage>
#include <QMap>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <memory>

class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace image {
class Image;
}

namespace ui::widget {

// Plays a job's frames: an OpenGL surface showing one frame, decoded at a proxy fraction of its
// width, fitted into the widget with zoom, pan, fit and one-to-one views, stepping and timed
// playback. Frames are decoded on the read pool, never on the window's thread: the frame asked
// last is the one shown, and while playing the frames after the play head are decoded ahead.
class Previewer : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    static constexpr int BLOCK_SIZE = 10;

    explicit Previewer(QWidget* parent = nullptr);
    ~Previewer() override;

    void addFrame(const QString& path);
    void clear();
    // Asks for the frame: it is shown at once when decoded already, otherwise once the read pool
    // has decoded it, unless another frame has been asked for meanwhile.
    void showFrame(int index);
    void updateTransform();
    void fitToView();
    void oneToOne();
    void setProxyScale(double scale);
    void setCacheEnabled(bool enabled);
    void setPaintEnabled(bool enabled);
    void setFps(double fps);
    void setLoop(bool loop);
    void stop();

    int frameCount() const { return m_indexPath.size(); }
    int current() const { return m_current; }
    QString currentPath() const { return m_currentPath; }
    QString framePath(int index) const { return m_indexPath.value(index); }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    double proxyScale() const { return m_proxyScale; }
    bool isPlaying() const { return m_playing; }
    bool cacheEnabled() const { return m_cacheEnabled; }
    bool paintEnabled() const { return m_paintEnabled; }
    // The picture on screen, as decoded.
    QSize pictureSize() const { return m_picture.size(); }
    // The frame whose picture is on screen, -1 for none (or the waiting picture).
    int shownFrame() const { return m_shown; }
    // The frame asked last is still being decoded.
    bool isDecoding() const { return m_pending != nullptr; }
    QMatrix4x4 transform() const { return m_transform; }
    // The wait scheduled after the last playback step, in milliseconds.
    int lastPlayDelay() const { return m_lastPlayDelay; }
    bool stepScheduled() const { return m_playTimer.isActive(); }

    // The projection that fits a picture into a widget, keeping its aspect ratio.
    static QMatrix4x4 fitMatrix(const QSizeF& picture, const QSizeF& widget);
    // Milliseconds to wait after a frame that took elapsedNs to show, at the rate.
    static int playDelayMs(double fps, qint64 elapsedNs);

    // Nanoseconds of a monotonic clock; tests inject their own.
    void setClock(std::function<qint64()> clock);
    // Decodes the window after the frame on screen now, as playing does.
    void fillReadAhead();
    int readAheadSize() const { return m_readAhead.size(); }
    int readAheadReady() const { return m_readAhead.readyCount(); }
    void setReadAheadLimits(int frames, qint64 bytes);

signals:
    void frameChanged(int frameNumber);
    // The picture of the frame asked last is on screen.
    void frameShown(int frameNumber);
    void playingChanged(bool isPlaying);
    void spacePressed();

public slots:
    void playNextFrame();
    void nextFrame(bool unused = false);
    void prevFrame(bool unused = false);
    void nextBlock(bool unused = false);
    void prevBlock(bool unused = false);
    void jumpToFirstFrame(bool unused = false);
    void jumpToLastFrame(bool unused = false);
    void setPlay(bool play);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    QSize frameSize() const;
    unsigned proxyWidth() const;
    QSize proxySize() const;
    QPointF aspectCorrected(QPointF delta) const;
    PreviewReadAhead::Request requestFor(int index) const;
    void watch(std::shared_ptr<PreviewReadAhead::Job> job, int index);
    void pendingDone(const std::shared_ptr<PreviewReadAhead::Job>& job);
    void cancelPending();
    void showWaiting();
    void putPictureOnScreen();
    void finishStep(qint64 started);
    void uploadPicture();
    void setTransformUniform(const QMatrix4x4& matrix);

    QMap<QString, int> m_pathIndex;
    QMap<int, QString> m_indexPath;
    QOpenGLBuffer m_vertexBuffer{QOpenGLBuffer::VertexBuffer};
    std::shared_ptr<QOpenGLShaderProgram> m_program;
    std::shared_ptr<image::Image> m_currentImage;
    QOpenGLTexture* m_frameTexture = nullptr;
    QImage m_picture;
    bool m_pictureUploaded = true;
    QMatrix4x4 m_transform;
    QString m_currentPath;
    const QString m_category;
    QPointF m_pan{0, 0};
    QPoint m_lastMousePosition;
    double m_proxyScale = 1.0;
    double m_fps = 24.0;
    double m_zoom = 1.0;
    int m_current = -1;
    bool m_cacheEnabled = true;
    bool m_playing = false;
    bool m_dragging = false;
    bool m_paintEnabled = true;
    bool m_oneToOneActive = false;
    bool m_loop = true;

    // One timer carries playback, so a pause and resume never leave two chains of steps.
    QTimer m_playTimer;
    int m_lastPlayDelay = -1;
    std::function<qint64()> m_clock;
    PreviewReadAhead m_readAhead;
    // The decode of the frame asked last while it is not on screen, and that frame.
    std::shared_ptr<PreviewReadAhead::Job> m_pending;
    int m_pendingIndex = -1;
    int m_shown = -1;
    // Full size of the picture on screen, and of the last frame decoded; invalid before one.
    QSize m_frameSize;
    QSize m_lastFrameSize;
    // A frame that takes longer than this shows the waiting picture meanwhile.
    QTimer m_waitingTimer;
    // What a playback step left to do once its frame is on screen.
    enum class AfterShown { Nothing, FinishStep, StartPlay };
    AfterShown m_afterShown = AfterShown::Nothing;
    qint64 m_stepStarted = 0;
    int m_readAheadFrames;
    qint64 m_readAheadBytes;
};

} // namespace ui::widget
