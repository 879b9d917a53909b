#pragma once

#include "ui/widget/PreviewWidget.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QDockWidget;
class QSlider;
class QTreeView;
class QWidget;

namespace model {
class FrameThumbnailDelegate;
class FrameItem;
} // namespace model

namespace ui::widget {
class ThumbnailViewer;
}

namespace ui::window {

// The window's frame images: the thumbnail column of the frame list, the thumbnail wall and the
// preview panel, kept in step with the current job. Hidden panes are only marked stale and are
// brought up to date when they show; the preview panel lives while its dock is shown.
class FrameImagesPane : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QTreeView* framesTree = nullptr;
        QDockWidget* thumbnailsDock = nullptr;
        ui::widget::ThumbnailViewer* thumbnailViewer = nullptr;
        QSlider* thumbnailSizeSlider = nullptr;
        QDockWidget* previewDock = nullptr;
        // The panel is made inside this placeholder of the preview dock.
        QWidget* previewHost = nullptr;
    };

    FrameImagesPane(const Parts& parts, QObject* parent);
    ~FrameImagesPane() override;

    // The current job changed (its frame model is already filled).
    void jobChanged();
    // The frame list was rebuilt.
    void framesRepopulated();

    void updateThumbnails();
    void updatePreview();
    void thumbnailSizeChanged(int width);

    model::FrameThumbnailDelegate* delegate() const { return m_delegate; }
    ui::widget::PreviewWidget* previewWidget() const { return m_preview; }
    bool thumbnailsStale() const { return m_thumbnailsStale; }
    bool previewStale() const { return m_previewStale; }

private:
    void fitThumbnailColumn();
    void thumbnailsDockVisible(bool visible);
    void previewDockVisible(bool visible);
    void previewDockMoved(Qt::DockWidgetArea area);
    void frameChosen(const model::FrameItem* frame);
    ui::widget::PreviewWidget* ensurePreview();
    void dropPreview();

    Parts m_parts;
    model::FrameThumbnailDelegate* m_delegate = nullptr;
    QPointer<ui::widget::PreviewWidget> m_preview;
    bool m_thumbnailsStale = false;
    bool m_previewStale = false;
    quint32 m_thumbnailToken = 0;
    QElapsedTimer m_columnFitClock;
    // Fits once more after the last of a burst of thumbnails.
    QTimer m_trailingFit;
};

} // namespace ui::window
