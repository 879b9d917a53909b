/*
 * Offers the files of setFiles() as local file URLs in a copy-only drag, announcing each through
 * dragging() before the drag begins.
 */
#include "ui/widget/DragZoneWidget.h"

#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initialiseFoundationResources()
{
    Q_INIT_RESOURCE(tsm);
}

namespace ui::widget {

DragZoneWidget::DragZoneWidget(QWidget* parent)
    : QLabel(parent)
{
    initialiseFoundationResources();
    setPixmap(QPixmap(QStringLiteral(":/resources/images/dragZone.png")));
    setEnabled(false);
}

void DragZoneWidget::setFiles(const QStringList& files)
{
    m_files = files;
    // Only the first file decides; a disabled widget gets no mouse presses, so no drag can start.
    setEnabled(!files.isEmpty() && !files.first().isEmpty() && QFileInfo::exists(files.first()));
}

void DragZoneWidget::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    auto* mimeData = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : qAsConst(m_files)) {
        emit dragging(file);
        urls << QUrl::fromLocalFile(file);
    }
    mimeData->setUrls(urls);

    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace ui::widget
