/*
 * Paints each cell's image path as a picture from a cache keyed by that path. On a miss, paint()
 * starts an asynchronous load and caches a placeholder in the same call, so the cell is drawn at
 * once. When the load ends, store() swaps in the scaled picture and asks the owning view to
 * repaint, and that repaint finds the new entry. sizeHint() answers for all rows with the size of
 * whichever pixmap was cached last.
 */
#include "model/FrameThumbnailDelegate.h"

#include "image/FuturisticImageManager.h"
#include "util/ViewerPath.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QWidget>

#include <asyncfuture.h>

namespace model {

FrameThumbnailDelegate::FrameThumbnailDelegate(QObject* parent)
    : QItemDelegate(parent)
    , m_size(PLACEHOLDER_WIDTH, PLACEHOLDER_HEIGHT)
    , m_ownerView(qobject_cast<QWidget*>(parent))
{
}

FrameThumbnailDelegate::~FrameThumbnailDelegate() = default;

void FrameThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // The remapped path, not the cell's text, is the cache key, so thumbnail() finds a picture
    // only under the remapped form.
    const QString path = util::remapViewerPath(index.data(Qt::DisplayRole).toString());
    if (path.isEmpty())
        return;
    QStyleOptionViewItem opt = option;
    opt.displayAlignment = Qt::AlignLeft;
    opt.decorationAlignment = Qt::AlignLeft;

    if (!m_thumbnails.contains(path)) {
        const QFuture<QImage> future = image::FuturisticImageManager::getImage(path);
        const int rowHeight = opt.rect.height();
        auto* self = const_cast<FrameThumbnailDelegate*>(this);
        // The delegate is the context: the step runs on the GUI thread and never after its end.
        AsyncFuture::observe(future).context(self, [self, path, future, rowHeight] {
            if (future.resultCount() > 0)
                self->store(path, future.result(), rowHeight);
        });
        QPixmap placeholder(PLACEHOLDER_WIDTH, PLACEHOLDER_HEIGHT);
        placeholder.fill(Qt::black);
        // The entry also marks the path as requested: without it every repaint during the load
        // would start another one. It stays if the load brings no usable picture, so the path is
        // not tried again until clearCache().
        m_thumbnails.insert(path, placeholder);
        m_size = placeholder.size();
    }
    // The selection still shows behind the picture.
    drawBackground(painter, opt, index);
    drawDecoration(painter, opt, opt.rect, m_thumbnails.value(path));
}

void FrameThumbnailDelegate::store(const QString& path, const QImage& picture, int rowHeight)
{
    if (picture.isNull() || rowHeight <= 0)
        return;
    // The height is fixed and the width follows the aspect ratio: a 1600x800 picture in a row 32
    // high becomes 64x32.
    const QPixmap pixmap =
        QPixmap::fromImage(picture.scaledToHeight(rowHeight, Qt::SmoothTransformation));
    m_thumbnails.insert(path, pixmap);
    m_size = pixmap.size();
    emit updateRequired();
    // A scroll area draws its content on its viewport, so updating the area widget itself would
    // not redraw the rows.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_ownerView.data()))
        area->viewport()->update();
    else if (m_ownerView)
        m_ownerView->update();
}

QSize FrameThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_size;
}

void FrameThumbnailDelegate::clearCache()
{
    m_thumbnails.clear();
    image::FuturisticImageManager::clear();
}

QPixmap FrameThumbnailDelegate::thumbnail(const QString& path) const
{
    return m_thumbnails.value(path);
}

} // namespace model
