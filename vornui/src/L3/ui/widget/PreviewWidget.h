#pragma once

#include <QMap>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

namespace model {
class FrameItem;
}

namespace ui::widget {

class Previewer;

// The preview pane: the previewer with its cache switch, "Cache All", zoom buttons, colour
// space, frame name, frame number and slider, rate, proxy, transport buttons and loop.
class PreviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget* parent = nullptr);
    ~PreviewWidget() override;

    // The frame names come from the frame model of the selected job.
    void setFramePaths(const QStringList& paths);
    void setFramePaths(const QStringList& paths, const QStringList& frameNames);
    void clear();

    Previewer* previewer() const { return m_previewer; }
    QStringList frames() const { return m_frames; }
    int frameNumberOffset() const { return m_frameNumberOffset; }
    bool isCaching() const { return !m_cachingIdle; }

public slots:
    void setFrame(int frame);
    void setFrame(const model::FrameItem* frame);
    void setThemeColors();

private slots:
    void frameChanged(int frameNumber);
    void playingChanged(bool isPlaying);
    void setFrameNumber(int frameNumber);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildForm();
    void connectControls();
    void cacheAll();
    void takeFocus();
    QToolButton* transportButton(const QString& name, const QString& icon, const QSize& iconSize);

    QCheckBox* m_cacheCheck = nullptr;
    QToolButton* m_cacheAllButton = nullptr;
    QToolButton* m_oneToOneZoomButton = nullptr;
    QToolButton* m_fitZoomButton = nullptr;
    QComboBox* m_colorSpaceCombo = nullptr;
    QLabel* m_frameName = nullptr;
    Previewer* m_previewer = nullptr;
    QSpinBox* m_currentFrameSpin = nullptr;
    QSlider* m_frameSlider = nullptr;
    QDoubleSpinBox* m_fpsSpin = nullptr;
    QDoubleSpinBox* m_proxySpin = nullptr;
    QToolButton* m_firstFrameButton = nullptr;
    QToolButton* m_jumpBackwardButton = nullptr;
    QToolButton* m_prevFrameButton = nullptr;
    QToolButton* m_pausePlayButton = nullptr;
    QToolButton* m_nextFrameButton = nullptr;
    QToolButton* m_jumpForwardButton = nullptr;
    QToolButton* m_lastFrameButton = nullptr;
    QToolButton* m_loopButton = nullptr;

    QMap<QString, QString> m_labels;
    QStringList m_frames;
    int m_frameNumberOffset = 0;
    int m_shownFrame = 0;
    bool m_cachingIdle = true;
    // Set when the panel hides or ends: a running "Cache All" stops at its next frame.
    bool m_abortCaching = false;
    // Lets "Cache All", which processes events, notice that the panel has been destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui::widget
