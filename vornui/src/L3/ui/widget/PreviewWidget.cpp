/*
 * Ties the preview's controls to a Previewer and keeps the ordered list of frame paths. Three
 * numberings meet here: m_frames and the previewer count from 0, the slider and setFrame(int) from
 * 1, and the spin box shows the slider's number plus m_frameNumberOffset. A change in a control
 * goes through setFrame() to the previewer, and frameChanged() writes the result back with signals
 * blocked, so that it does not start another round. cacheAll() walks through the frames while it
 * processes events, so other methods, even the destructor, can run in the middle of it.
 */
#include "ui/widget/PreviewWidget.h"

#include "image/IconTint.h"
#include "image/ImageIo.h"
#include "image/ImageManager.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginManager.h"
#include "ui/ThemeManager.h"
#include "ui/widget/Previewer.h"
#include "util/Assert.h"
#include "util/ListHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::widget {

namespace {

// The read-ahead code uses the same text for its image category and read pool, so the colour space
// set and the cache cleared here are those its decodes use. The two constants have to stay equal.
const QString PANEL_CATEGORY = QStringLiteral("Previewer");

// The caller passes its own __LINE__, since one taken in here would name this helper instead of
// the failed check.
void checkPanel(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

QString tooManyFrames(int n, int count)
{
    return QStringLiteral("Frame number %1 in preview is greater than the number of frames (%2)")
        .arg(n)
        .arg(count);
}

} // namespace

// The widgets must exist before they are set up, and their starting values are set before
// connectControls(), so that none of them triggers a handler. Choosing the colour space after
// connecting, for instance, would clear the image category.
PreviewWidget::PreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    image::registerIconResources();
    buildForm();
    m_frameSlider->setRange(1, 1);
    m_frameSlider->setEnabled(false);
    m_currentFrameSpin->setMinimum(1);
    m_currentFrameSpin->setEnabled(false);
    m_cacheAllButton->setEnabled(false);
    // Fixed at the width of the present text, so the row does not shift when cacheAll() changes it
    // to "Abort...".
    m_cacheAllButton->setFixedWidth(m_cacheAllButton->sizeHint().width());
    m_loopButton->setChecked(true);

    m_colorSpaceCombo->addItem(image::COLOR_SPACE_DETECT);
    m_colorSpaceCombo->addItems(image::availableColorSpaces());
    m_colorSpaceCombo->setCurrentText(image::ImageManager::colorSpace(PANEL_CATEGORY));

    // The panel stays disabled until setFramePaths() gets at least one frame.
    setEnabled(false);
    connectControls();
    // Without a theme manager the colours are still set once below, but do not follow later
    // changes.
    if (ThemeManager* theme = ThemeManager::instancePointer())
        connect(theme, &ThemeManager::themeChanged, this, &PreviewWidget::setThemeColors);
    setThemeColors();
}

// cacheAll() may still be on the call stack, inside processEvents(). It holds its own reference to
// the flag behind m_alive, so it can read false there after this object's members are gone.
PreviewWidget::~PreviewWidget()
{
    *m_alive = false;
    m_abortCaching = true;
}

QToolButton* PreviewWidget::transportButton(const QString& name, const QString& icon,
                                            const QSize& iconSize)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setMinimumSize(20, 20);
    button->setMaximumSize(35, 26);
    button->setIcon(QIcon(QStringLiteral(":/resources/icons/") + icon));
    button->setIconSize(iconSize);
    button->setAutoRaise(true);
    return button;
}

// Builds four rows from top to bottom: cache, zoom and colour space; the picture; frame number,
// slider and rate; proxy and transport. Each widget has the panel as its parent, which deletes it.
// Nothing is connected yet, so the values set here reach no handler.
void PreviewWidget::buildForm()
{
    setObjectName(QStringLiteral("PreviewWidget"));
    setWindowTitle(tr("Form"));
    resize(899, 573);
    setFocusPolicy(Qt::StrongFocus);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout"));
    top->setSpacing(0);
    m_cacheCheck = new QCheckBox(tr("Cache"), this);
    m_cacheCheck->setObjectName(QStringLiteral("cacheCheck"));
    m_cacheCheck->setMinimumWidth(64);
    m_cacheCheck->setChecked(true);
    m_cacheAllButton = new QToolButton(this);
    m_cacheAllButton->setObjectName(QStringLiteral("cacheAllButton"));
    m_cacheAllButton->setText(tr("Cache All"));
    m_oneToOneZoomButton = new QToolButton(this);
    m_oneToOneZoomButton->setObjectName(QStringLiteral("oneToOneZoomButton"));
    m_oneToOneZoomButton->setText(tr("1:1"));
    m_fitZoomButton = new QToolButton(this);
    m_fitZoomButton->setObjectName(QStringLiteral("fitZoomButton"));
    m_fitZoomButton->setText(tr("Fit"));
    auto* colorLabel = new QLabel(tr("Color Space "), this);
    colorLabel->setObjectName(QStringLiteral("label"));
    m_colorSpaceCombo = new QComboBox(this);
    m_colorSpaceCombo->setObjectName(QStringLiteral("colorSpaceCombo"));
    m_colorSpaceCombo->setMinimumWidth(100);
    m_colorSpaceCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_frameName = new QLabel(this);
    m_frameName->setObjectName(QStringLiteral("frameName"));
    // Frame names come from the farm: never read as markup.
    m_frameName->setTextFormat(Qt::PlainText);
    m_frameName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_frameName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(m_cacheCheck);
    top->addWidget(m_cacheAllButton);
    top->addSpacing(20);
    top->addWidget(m_oneToOneZoomButton);
    top->addWidget(m_fitZoomButton);
    top->addSpacing(20);
    top->addWidget(colorLabel);
    top->addWidget(m_colorSpaceCombo);
    top->addWidget(m_frameName);
    verticalLayout->addLayout(top);

    m_previewer = new Previewer(this);
    m_previewer->setObjectName(QStringLiteral("previewer"));
    m_previewer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout->addWidget(m_previewer);

    auto* frames = new QHBoxLayout();
    frames->setObjectName(QStringLiteral("horizontalLayout_6"));
    m_currentFrameSpin = new QSpinBox(this);
    m_currentFrameSpin->setObjectName(QStringLiteral("currentFrameSpin"));
    m_currentFrameSpin->setFixedWidth(60);
    m_currentFrameSpin->setRange(1, 999999999);
    m_frameSlider = new QSlider(Qt::Horizontal, this);
    m_frameSlider->setObjectName(QStringLiteral("frameSlider"));
    m_frameSlider->setRange(1, 100);
    m_frameSlider->setPageStep(10);
    m_frameSlider->setValue(1);
    m_frameSlider->setTickInterval(1);
    m_frameSlider->setTickPosition(QSlider::NoTicks);
    m_fpsSpin = new QDoubleSpinBox(this);
    m_fpsSpin->setObjectName(QStringLiteral("fpsSpin"));
    m_fpsSpin->setDecimals(2);
    m_fpsSpin->setRange(1, 1000);
    m_fpsSpin->setValue(24);
    m_fpsSpin->setSuffix(tr(" fps"));
    m_fpsSpin->setMinimumWidth(70);
    frames->addWidget(m_currentFrameSpin);
    frames->addSpacing(6);
    frames->addWidget(m_frameSlider);
    frames->addSpacing(6);
    frames->addWidget(m_fpsSpin);
    verticalLayout->addLayout(frames);

    auto* bottom = new QHBoxLayout();
    bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* transport = new QHBoxLayout();
    transport->setObjectName(QStringLiteral("horizontalLayout_5"));
    transport->setSpacing(0);
    auto* proxyLabel = new QLabel(tr("Proxy"), this);
    proxyLabel->setObjectName(QStringLiteral("label_4"));
    m_proxySpin = new QDoubleSpinBox(this);
    m_proxySpin->setObjectName(QStringLiteral("proxySpin"));
    // The lower bound keeps the proxy fraction above zero.
    m_proxySpin->setRange(0.1, 1);
    m_proxySpin->setSingleStep(0.05);
    m_proxySpin->setValue(1);
    m_proxySpin->setMinimumWidth(70);
    const QSize wide(23, 10);
    const QSize narrow(16, 10);
    m_firstFrameButton = transportButton(QStringLiteral("firstFrameButton"),
                                         QStringLiteral("media_jumpToStart.png"), wide);
    m_jumpBackwardButton = transportButton(QStringLiteral("jumpBackwardButton"),
                                           QStringLiteral("media_jumpBackBlock.png"), wide);
    m_prevFrameButton = transportButton(QStringLiteral("prevFrameButton"),
                                        QStringLiteral("media_jumpBackFrame.png"), narrow);
    m_pausePlayButton = transportButton(QStringLiteral("pausePlayButton"),
                                        QStringLiteral("media_play.png"), narrow);
    // This icon carries both pictures, play for the unchecked state and stop for the checked one,
    // so the button's checked state selects between them.
    QIcon playIcon;
    playIcon.addFile(QStringLiteral(":/resources/icons/media_play.png"), QSize(), QIcon::Normal,
                     QIcon::Off);
    playIcon.addFile(QStringLiteral(":/resources/icons/media_stop.png"), QSize(), QIcon::Normal,
                     QIcon::On);
    m_pausePlayButton->setIcon(playIcon);
    m_pausePlayButton->setCheckable(true);
    m_nextFrameButton = transportButton(QStringLiteral("nextFrameButton"),
                                        QStringLiteral("media_jumpForwardFrame.png"), narrow);
    m_jumpForwardButton = transportButton(QStringLiteral("jumpForwardButton"),
                                          QStringLiteral("media_jumpForwardBlock.png"), wide);
    m_lastFrameButton = transportButton(QStringLiteral("lastFrameButton"),
                                        QStringLiteral("media_jumpToEnd.png"), wide);
    m_loopButton =
        transportButton(QStringLiteral("loopButton"), QStringLiteral("media_loop.png"), narrow);
    m_loopButton->setCheckable(true);
    m_loopButton->setChecked(true);
    transport->addWidget(proxyLabel);
    transport->addSpacing(6);
    transport->addWidget(m_proxySpin);
    transport->addStretch(1);
    for (QToolButton* button :
         {m_firstFrameButton, m_jumpBackwardButton, m_prevFrameButton, m_pausePlayButton,
          m_nextFrameButton, m_jumpForwardButton, m_lastFrameButton})
        transport->addWidget(button);
    transport->addSpacing(5);
    transport->addWidget(m_loopButton);
    transport->addStretch(1);
    bottom->addLayout(transport);
    verticalLayout->addLayout(bottom);
}

void PreviewWidget::takeFocus()
{
    // The frame slider keeps a focus it has: its arrow keys step through the frames, and it
    // leaves Space to the panel. Taken away, only the first key press would step.
    if (m_frameSlider->hasFocus())
        return;
    // With the focus on the panel itself, Space arrives in keyPressEvent() and toggles playing.
    setFocus(Qt::OtherFocusReason);
}

void PreviewWidget::connectControls()
{
    Previewer* p = m_previewer;
    connect(m_frameSlider, &QSlider::valueChanged, this, [this](int v) {
        takeFocus();
        setFrame(v);
    });
    // With an offset of 100, entering 105 asks for setFrame(5).
    connect(m_currentFrameSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        takeFocus();
        setFrame(v - m_frameNumberOffset);
    });
    connect(m_pausePlayButton, &QToolButton::toggled, this, [this, p](bool b) {
        takeFocus();
        p->setPlay(b);
    });
    // The six buttons differ only in the Previewer slot they call. The inner lambda copies the
    // slot pointer, because the parameter is gone by the time a button is clicked.
    const auto step = [this](QToolButton* button, void (Previewer::*slot)(bool)) {
        connect(button, &QToolButton::clicked, this, [this, slot] {
            takeFocus();
            (m_previewer->*slot)(false);
        });
    };
    step(m_nextFrameButton, &Previewer::nextFrame);
    step(m_prevFrameButton, &Previewer::prevFrame);
    step(m_jumpForwardButton, &Previewer::nextBlock);
    step(m_jumpBackwardButton, &Previewer::prevBlock);
    step(m_firstFrameButton, &Previewer::jumpToFirstFrame);
    step(m_lastFrameButton, &Previewer::jumpToLastFrame);
    // The previewer already shows this frame, for example while playing, so only the controls are
    // updated; going through setFrame() would ask it to show the frame again.
    connect(p, &Previewer::frameChanged, this, [this](int i) {
        takeFocus();
        frameChanged(i);
    });
    connect(p, &Previewer::playingChanged, this, [this](bool b) {
        takeFocus();
        playingChanged(b);
    });
    // Clicking the button, rather than calling setPlay(), keeps its checked state and the playback
    // in step.
    connect(p, &Previewer::spacePressed, m_pausePlayButton, &QToolButton::click);
    connect(m_fitZoomButton, &QToolButton::released, this, [this, p] {
        takeFocus();
        p->fitToView();
    });
    connect(m_oneToOneZoomButton, &QToolButton::released, this, [this, p] {
        takeFocus();
        p->oneToOne();
    });
    // Connected straight to the previewer without takeFocus(), so the box keeps the focus while a
    // value is typed. The rate box below is wired the same way.
    connect(m_proxySpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), p,
            &Previewer::setProxyScale);
    // The state arrives as a number, with 0 for unchecked. "Cache All" follows the switch, as
    // there is nothing to fill while caching is off.
    connect(m_cacheCheck, &QCheckBox::stateChanged, this, [this, p](int s) {
        takeFocus();
        p->setCacheEnabled(s != 0);
        m_cacheAllButton->setEnabled(s != 0);
    });
    connect(m_cacheAllButton, &QToolButton::clicked, this, &PreviewWidget::cacheAll);
    connect(m_fpsSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), p, &Previewer::setFps);
    connect(m_loopButton, &QToolButton::toggled, this, [this, p](bool b) {
        takeFocus();
        p->setLoop(b);
    });
    // The order matters: the new colour space is set, then the pictures made with the old one are
    // dropped, and only then is the current frame asked for again. m_shownFrame counts from 0 and
    // setFrame() from 1, hence the + 1. With no frames loaded, setFrame() does nothing.
    connect(m_colorSpaceCombo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        image::ImageManager::setColorSpace(PANEL_CATEGORY, t);
        image::ImageManager::rawInstance()->clearCategory(PANEL_CATEGORY, false);
        setFrame(m_shownFrame + 1);
    });
}

// Without a frame model the names stay empty, and the counter then starts at 1.
void PreviewWidget::setFramePaths(const QStringList& paths)
{
    QStringList names;
    if (!paths.isEmpty()) {
        if (const auto frameModel = model::DataModelManager::frameModel())
            names = frameModel->frameNames();
    }
    setFramePaths(paths, names);
}

// Replaces the whole list: playback stops, the counter's offset is worked out, the old pictures
// and frames go, and the new paths are added directory by directory. The controls are then fitted
// to the new count and the first frame is shown. With no usable path the panel ends up empty and
// disabled.
void PreviewWidget::setFramePaths(const QStringList& paths, const QStringList& frameNames)
{
    m_previewer->stop();
    m_frameNumberOffset = 0;
    if (!paths.isEmpty()) {
        // The files are shown in ascending order, so the counter starts at the lowest frame of
        // the job, whatever order its items have (a descending range, binary sort). A name's
        // first run of digits, whole: "frame0101" is frame 101; a run "20-16" ends at 16.
        static const QRegularExpression numbers(QStringLiteral("^\\D*(\\d+)(?:-(\\d+))?"));
        // -1 means no number found yet. Frame 0 is a valid number, so 0 could not serve for that.
        int lowest = -1;
        for (const QString& name : frameNames) {
            const QRegularExpressionMatch match = numbers.match(name);
            // Group 2 is empty for a name without a range, and toInt() then clears ok, so it is
            // passed over. A run of digits too large for an int is skipped in the same way.
            for (const int group : {1, 2}) {
                bool ok = false;
                const int n = match.captured(group).toInt(&ok);
                if (ok && (lowest < 0 || n < lowest))
                    lowest = n;
            }
        }
        // The names "frame0101" and "frame0102" give a lowest of 101 and an offset of 100, so the
        // first file is counted as 101. A lowest of 0 gives an offset of -1, and the counter
        // starts at 0.
        if (lowest >= 0)
            m_frameNumberOffset = lowest - 1;
    }
    image::ImageManager::rawInstance()->clearCategory(PANEL_CATEGORY, false);
    m_previewer->clear();
    m_frames.clear();

    // The map is ordered by directory, so the frames of one directory stay together and the
    // directories follow each other in a fixed order.
    QMap<QString, QStringList> byDirectory;
    for (const QString& path : paths) {
        if (!path.isNull())
            byDirectory[QFileInfo(path).path()].append(path);
    }
    for (auto it = byDirectory.begin(); it != byDirectory.end(); ++it) {
        // This is a text comparison, so numbers come in frame order when they are padded to the
        // same width: "f0009" before "f0010".
        std::sort(it->begin(), it->end());
        for (const QString& path : qAsConst(*it)) {
            // Both lists are filled in the same step, because an index into m_frames is also used
            // as the previewer's index.
            m_previewer->addFrame(path);
            m_frames.append(path);
        }
    }
    // The parts are matched to the directories by position. value() gives an empty label if there
    // are fewer parts than directories.
    const QStringList directories = byDirectory.keys();
    const QStringList parts = util::distinguishingPathParts(directories);
    m_labels.clear();
    for (int i = 0; i < directories.size(); ++i)
        m_labels.insert(directories[i], parts.value(i));

    const int count = m_frames.size();
    if (count == 0) {
        m_frameName->clear();
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // The constructor disabled this button by itself, and enabling the panel does not undo that.
    m_cacheAllButton->setEnabled(m_cacheCheck->isChecked());
    {
        // Changing the range can move the value and emit valueChanged, which would call setFrame()
        // while the controls are only half updated. With an offset of 100 and 50 frames the box
        // runs from 101 to 150.
        const QSignalBlocker blockSpin(m_currentFrameSpin);
        m_currentFrameSpin->setRange(m_frameNumberOffset + 1, count + m_frameNumberOffset);
        m_currentFrameSpin->setEnabled(count >= 2);
        m_currentFrameSpin->setValue(m_frameNumberOffset + 1);
    }
    {
        const QSignalBlocker blockSlider(m_frameSlider);
        m_frameSlider->setRange(1, count);
        m_frameSlider->setEnabled(count >= 2);
        m_frameSlider->setValue(1);
    }
    // Called explicitly because the blocked controls above announced nothing.
    setFrame(1);
}

// Takes a number counted from 1 and clamps it into the list: with 50 frames, 0 shows the first and
// 60 the last. An empty list is left alone, as the clamp would have no valid index to give.
void PreviewWidget::setFrame(int n)
{
    const int count = m_frames.size();
    if (count == 0)
        return;
    const int i = std::min(std::max(n - 1, 0), count - 1);
    checkPanel(i < count, __LINE__, tooManyFrames(n, count));
    m_previewer->showFrame(i);
    // The controls are updated here directly, so they do not depend on the previewer announcing
    // the change.
    frameChanged(i);
}

// Takes an index counted from 0, checked before it is used on m_frames. With an offset of 100,
// index 4 puts the slider at 5 and the spin box at 105.
void PreviewWidget::frameChanged(int i)
{
    const int count = m_frames.size();
    checkPanel(i >= 0, __LINE__, QStringLiteral("Negative frame number in preview"));
    checkPanel(i < count, __LINE__, tooManyFrames(i, count));
    const QFileInfo info(m_frames[i]);
    // With a single directory the file name says enough; with several, the part that tells the
    // directories apart goes in front of it.
    if (m_labels.size() == 1)
        m_frameName->setText(info.fileName());
    else
        m_frameName->setText(m_labels.value(info.path()) + QLatin1Char('/') + info.fileName());
    {
        const QSignalBlocker blockSlider(m_frameSlider);
        m_frameSlider->setValue(i + 1);
    }
    {
        const QSignalBlocker blockSpin(m_currentFrameSpin);
        m_currentFrameSpin->setValue(i + m_frameNumberOffset + 1);
    }
    m_shownFrame = i;
}

// Blocked so that a state reported by the previewer is not sent back to it as a new setPlay(). The
// button still repaints.
void PreviewWidget::playingChanged(bool isPlaying)
{
    const QSignalBlocker block(m_pausePlayButton);
    m_pausePlayButton->setChecked(isPlaying);
}

// The inverse of what the spin box shows: 105 with an offset of 100 becomes setFrame(5).
void PreviewWidget::setFrameNumber(int frameNumber)
{
    setFrame(frameNumber - m_frameNumberOffset);
}

// Only the first of the comma-separated output paths is looked up, and it must equal a loaded path
// exactly. For a null item or an unknown path the current frame stays on screen.
void PreviewWidget::setFrame(const model::FrameItem* frame)
{
    if (!frame)
        return;
    const QString first = frame->outputPathText().section(QLatin1Char(','), 0, 0);
    const int k = m_frames.indexOf(first);
    if (k < 0)
        return;
    setFrame(k + 1);
}

// One button starts and aborts. A second click arrives while the first call is processing events,
// finds m_cachingIdle false and skips to the last line, which sets it to true. The outer call then
// sees walking() fail, leaves its loop, returns to the first frame and restores the button's text.
void PreviewWidget::cacheAll()
{
    takeFocus();
    if (m_cachingIdle) {
        // The panel may be hidden or destroyed while events are processed below.
        const std::shared_ptr<bool> alive = m_alive;
        // The alive flag is tested first: once the panel is destroyed, reading m_abortCaching
        // would touch freed memory.
        const auto stopped = [&] {
            return !*alive || m_abortCaching;
        };
        m_cachingIdle = false;
        m_abortCaching = false;
        m_cacheAllButton->setText(tr("Abort..."));
        // Lets the new button text be painted before the walk begins.
        QCoreApplication::processEvents();
        // Each frame is decoded on the read pool: the walk waits, answering events, until it is
        // on screen (and so in the cache) before asking for the next.
        const auto walking = [&] {
            return !stopped() && !m_cachingIdle;
        };
        const auto waitForFrame = [&] {
            // Sleeps until an event arrives instead of spinning. After an abort walking() is
            // false, so it returns at once even if a decode is still going on.
            while (walking() && m_previewer->isDecoding())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        // walking() comes before m_frames.size(), so the list is not touched after destruction.
        // The size is read anew on each pass, as the events processed in between may replace or
        // clear the list.
        for (int n = 1; walking() && n <= m_frames.size(); ++n) {
            setFrame(n);
            waitForFrame();
            // Checked after each wait, since nothing of this object may be used once it is
            // destroyed, not even to restore the button.
            if (!*alive)
                return;
            QCoreApplication::processEvents();
        }
        if (!*alive)
            return;
        // After a hide the walk stays at the frame it had reached; otherwise, also after a click
        // on "Abort...", the first frame is shown again.
        if (!m_abortCaching) {
            setFrame(1);
            waitForFrame();
            if (!*alive)
                return;
            QCoreApplication::processEvents();
            if (!*alive)
                return;
        }
        m_cacheAllButton->setText(tr("Cache All"));
    }
    m_cachingIdle = true;
}

// Tints the transport icons with the text colour of the main window, or with the panel's own when
// there is no such window. It runs once at construction and again at each theme change.
void PreviewWidget::setThemeColors()
{
    QColor colour = palette().color(QPalette::WindowText);
    if (plugin::PluginHost* host = plugin::PluginManager::mainWindow()) {
        if (QMainWindow* window = host->pluginWindow())
            colour = window->palette().color(QPalette::WindowText);
    }
    const QList<QPair<QString, QToolButton*>> icons = {
        {QStringLiteral("media_jumpBackBlock.png"), m_jumpBackwardButton},
        {QStringLiteral("media_jumpBackFrame.png"), m_prevFrameButton},
        {QStringLiteral("media_jumpForwardBlock.png"), m_jumpForwardButton},
        {QStringLiteral("media_jumpForwardFrame.png"), m_nextFrameButton},
        {QStringLiteral("media_jumpToEnd.png"), m_lastFrameButton},
        {QStringLiteral("media_jumpToStart.png"), m_firstFrameButton},
        {QStringLiteral("media_loop.png"), m_loopButton},
        {QStringLiteral("media_play.png"), m_pausePlayButton}};
    // Each file name has to be the one buildForm() gave that button, or the theme would swap its
    // picture.
    for (const auto& icon : icons)
        image::setButtonIcon(icon.second, icon.first, icon.second->size(), icon.second->iconSize(),
                             colour, colour);
}

// Space goes through the button, so that its state changes along with the playback. Other keys are
// ignored after the base class has seen them, which passes them on to the parent widget.
void PreviewWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        m_pausePlayButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
    event->ignore();
}

void PreviewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes the button as wide as it is high. The next line copies the resulting size, so it has
    // to come second.
    m_oneToOneZoomButton->setFixedWidth(m_oneToOneZoomButton->height());
    m_fitZoomButton->setFixedSize(m_oneToOneZoomButton->size());
    m_previewer->setPaintEnabled(true);
}

// Painting is switched off until the next showEvent(). Showing the panel again does not resume an
// aborted "Cache All"; cacheAll() resets the abort flag when it is next started.
void PreviewWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_previewer->setPaintEnabled(false);
    m_abortCaching = true;
}

// With m_frames empty, setFrame() returns early and a running cacheAll() finds no further frame to
// visit. The labels, the offset and the ranges of the controls keep their values until the next
// setFramePaths().
void PreviewWidget::clear()
{
    m_previewer->clear();
    m_frames.clear();
    m_shownFrame = 0;
}

} // namespace ui::widget
