/*
 * Keeps the frame list's thumbnail column, the thumbnail wall and the preview panel in step with
 * the current job's output paths, which are read from the shared frame model. A job change
 * refreshes the wall and the preview if they can be seen and otherwise marks them stale, and the
 * docks' visibility signals later make up for it. Filling the wall and creating the panel both run
 * the event loop midway, so their callers can be re-entered or the pane destroyed there. A random
 * token tells an older wall update that a newer one has replaced it.
 */
#include "ui/window/FrameImagesPane.h"

#include "image/ImageManager.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/FrameThumbnailDelegate.h"
#include "ui/widget/PreviewWidget.h"
#include "ui/widget/Previewer.h"
#include "ui/widget/ThumbnailViewer.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QRandomGenerator>
#include <QSlider>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui::window {

namespace {

constexpr int COLUMN_FIT_INTERVAL_MS = 100;
constexpr int THUMBNAIL_SIZE_DELAY_MS = 100;

bool widgetShown(const QWidget* widget)
{
    // isVisible() would also be true for a widget wholly covered or clipped by others; the visible
    // region is empty in those cases too.
    return widget && !widget->visibleRegion().isEmpty();
}

// A scroll area's own region is covered by its viewport.
bool viewerShown(const ui::widget::ThumbnailViewer* viewer)
{
    return viewer && widgetShown(viewer->viewport());
}

bool panelShown(const ui::widget::PreviewWidget* panel)
{
    return panel && widgetShown(panel->previewer());
}

QStringList currentOutputPaths()
{
    const auto frames = model::DataModelManager::frameModel();
    return frames ? frames->outputPaths() : QStringList();
}

} // namespace

FrameImagesPane::FrameImagesPane(const Parts& parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
    // Parented to the tree because setItemDelegateForColumn() takes no ownership.
    m_delegate = new model::FrameThumbnailDelegate(m_parts.framesTree);
    m_parts.framesTree->setItemDelegateForColumn(0, m_delegate);
    connect(m_delegate, &model::FrameThumbnailDelegate::updateRequired, this,
            &FrameImagesPane::fitThumbnailColumn);
    m_trailingFit.setSingleShot(true);
    // Restarted by each update, so this fit comes 200 ms after the last one.
    m_trailingFit.setInterval(COLUMN_FIT_INTERVAL_MS * 2);
    connect(&m_trailingFit, &QTimer::timeout, this,
            [this] { m_parts.framesTree->resizeColumnToContents(0); });

    if (m_parts.thumbnailSizeSlider) {
        // Set before connecting, so taking over the slider's initial value starts no rebuild.
        m_parts.thumbnailViewer->setThumbnailWidth(m_parts.thumbnailSizeSlider->value());
        connect(m_parts.thumbnailSizeSlider, &QSlider::valueChanged, this,
                &FrameImagesPane::thumbnailSizeChanged);
    }
    connect(m_parts.thumbnailsDock, &QDockWidget::visibilityChanged, this,
            &FrameImagesPane::thumbnailsDockVisible);
    connect(m_parts.previewDock, &QDockWidget::visibilityChanged, this,
            &FrameImagesPane::previewDockVisible);
    connect(m_parts.previewDock, &QDockWidget::dockLocationChanged, this,
            &FrameImagesPane::previewDockMoved);
    if (auto* manager = model::DataModelManager::instancePointer())
        connect(manager, &model::DataModelManager::frameSelected, this,
                &FrameImagesPane::frameChosen);
}

FrameImagesPane::~FrameImagesPane()
{
    m_thumbnailToken = 0;
}

void FrameImagesPane::fitThumbnailColumn()
{
    // Thumbnails arrive in bursts: the column is fitted at most every 100 ms, and once after.
    if (!m_columnFitClock.isValid() || m_columnFitClock.elapsed() > COLUMN_FIT_INTERVAL_MS)
        m_parts.framesTree->resizeColumnToContents(0);
    // Restarted on every call, so the clock measures the gap since the previous update: calls at
    // 0, 60 and 120 ms fit at 0, and then the timer fits at 320.
    m_columnFitClock.start();
    m_trailingFit.start();
}

void FrameImagesPane::jobChanged()
{
    // A panel dropped when its dock was docked comes back with the next job.
    if (!m_preview && widgetShown(m_parts.previewDock))
        ensurePreview();
    if (m_preview)
        m_preview->clear();
    if (viewerShown(m_parts.thumbnailViewer))
        updateThumbnails();
    else
        m_thumbnailsStale = true;
    if (panelShown(m_preview))
        updatePreview();
    else
        m_previewStale = true;
    m_delegate->clearCache();
}

void FrameImagesPane::framesRepopulated()
{
    m_delegate->clearCache();
}

void FrameImagesPane::updateThumbnails()
{
    image::ImageManager::rawInstance()->clearCategory(QStringLiteral("Thumbnailer"), false);
    const quint32 token = QRandomGenerator::global()->generate();
    // If this run holds 17 and an event below starts another that stores 42, this one sees the
    // mismatch and stops, so its remaining paths are not added to the newer wall.
    m_thumbnailToken = token;
    ui::widget::ThumbnailViewer* viewer = m_parts.thumbnailViewer;
    viewer->clear();
    const QPointer<FrameImagesPane> self(this);
    for (const QString& path : currentOutputPaths()) {
        viewer->addThumbnail(path);
        QCoreApplication::processEvents();
        // A newer update (or the window's end) took over while events ran.
        if (!self || m_thumbnailToken != token)
            return;
    }
    viewer->arrangeThumbnails(true);
    // Reached only by a run that added all its paths; a replaced run leaves the flag alone.
    m_thumbnailsStale = false;
}

void FrameImagesPane::updatePreview()
{
    if (ui::widget::PreviewWidget* panel = ensurePreview()) {
        panel->setFramePaths(currentOutputPaths());
        m_previewStale = false;
    }
}

void FrameImagesPane::thumbnailSizeChanged(int)
{
    // The slider is read when the timer fires: moves to 120 and 160 within 100 ms both apply 160.
    // Passing this as context cancels the call if the pane is gone.
    QTimer::singleShot(THUMBNAIL_SIZE_DELAY_MS, this, [this] {
        m_parts.thumbnailViewer->setThumbnailWidth(m_parts.thumbnailSizeSlider->value());
        updateThumbnails();
    });
}

void FrameImagesPane::thumbnailsDockVisible(bool visible)
{
    if (visible && m_thumbnailsStale)
        updateThumbnails();
}

ui::widget::PreviewWidget* FrameImagesPane::ensurePreview()
{
    if (m_preview)
        return m_preview;
    const QPointer<FrameImagesPane> self(this);
    QCoreApplication::processEvents();
    if (!self || !m_parts.previewHost)
        return nullptr;
    // A nested call may have made the panel while events ran; without this second check the host
    // would get two.
    if (m_preview)
        return m_preview;
    QWidget* host = m_parts.previewHost;
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_preview = new ui::widget::PreviewWidget(host);
    host->layout()->addWidget(m_preview);
    m_preview->show();
    return m_preview;
}

void FrameImagesPane::dropPreview()
{
    if (!m_preview)
        return;
    m_preview->clear();
    // Later, not now: "Cache All" may be running below us in this call stack.
    m_preview->hide();
    m_preview->deleteLater();
    // QPointer clears itself only on the actual deletion; until then ensurePreview() would hand
    // out the dying panel.
    m_preview = nullptr;
}

void FrameImagesPane::previewDockVisible(bool visible)
{
    if (!visible) {
        dropPreview();
        return;
    }
    if (!m_preview) {
        // A new panel is empty, so it is filled whatever the stale flag says.
        if (ensurePreview())
            updatePreview();
    } else if (m_previewStale) {
        updatePreview();
    }
}

void FrameImagesPane::previewDockMoved(Qt::DockWidgetArea area)
{
    const QPointer<FrameImagesPane> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    // LeftDockWidgetArea, for example, drops the panel, while NoDockWidgetArea keeps it.
    if (area != Qt::NoDockWidgetArea && area != Qt::AllDockWidgetAreas)
        dropPreview();
}

void FrameImagesPane::frameChosen(const model::FrameItem* frame)
{
    if (m_preview)
        m_preview->setFrame(frame);
}

} // namespace ui::window
