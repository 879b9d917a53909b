/*
 * Lays out pictures with captions in a grid grouped by folder, inside a graphics scene.
 * addThumbnail() puts the caption into the scene at once but holds its picture item back; the
 * image manager's report later makes replacePicture() swap that item for one in the scene.
 * Pictures and captions are parallel lists for each folder, matched by position, so both must grow
 * together. Adding and replacing both end in a forced arrangeThumbnails(), which places all items
 * again from the top.
 */
#include "ui/widget/ThumbnailViewer.h"

#include "config/InternalConfigManager.h"
#include "image/ImageManager.h"
#include "util/Assert.h"
#include "util/ListHelpers.h"
#include "util/ViewerPath.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace ui::widget {

namespace {

constexpr int CAPTION_POINT_SIZE = 10;
const QColor BACKGROUND(20, 20, 20, 255);

QString directoryOf(const QString& path)
{
    return QFileInfo(path).path();
}

QFont captionFont()
{
    QFont font = config::InternalConfigManager::defaultFont();
    font.setPointSize(CAPTION_POINT_SIZE);
    return font;
}

} // namespace

ThumbnailViewer::ThumbnailViewer(QWidget* parent)
    : QGraphicsView(parent)
    , m_category(QStringLiteral("Thumbnailer"))
{
    setScene(new QGraphicsScene(this));
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(QBrush(BACKGROUND));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    // Queued, so the slot runs from the event loop in the view's own thread, even if the report is
    // emitted by another thread.
    connect(image::ImageManager::rawInstance(), &image::ImageManager::imageLoadedInBackground, this,
            &ThumbnailViewer::replacePicture, Qt::QueuedConnection);
}

// The scene is a child of the view and deletes the items it holds; only the pictures outside it
// need deleting by hand.
ThumbnailViewer::~ThumbnailViewer()
{
    deletePictures();
}

// The width is raised to at least 1 before the cast, since a negative number would wrap to a huge
// unsigned one. The caller owns the returned item until a scene takes it.
QGraphicsPixmapItem* ThumbnailViewer::makePicture(const QString& path, int width) const
{
    const QImage picture = image::ImageManager::rawInstance()->image(
        m_category, path, unsigned(std::max(width, 1)), false);
    const QPixmap pixmap = QPixmap::fromImage(picture);
    exception::assertCondition(
        !pixmap.isNull(), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Could not create pixmap from image %1 in category %2 at width %3")
            .arg(path, m_category)
            .arg(width));
    auto* item = new QGraphicsPixmapItem(pixmap);
    item->setTransformationMode(Qt::SmoothTransformation);
    return item;
}

void ThumbnailViewer::addThumbnail(const QString& p)
{
    const QString path = util::remapViewerPath(p);
    const QString directory = directoryOf(path);
    const bool exists = QFileInfo::exists(path);

    if (!m_headers.contains(directory)) {
        QStringList directories = m_labels.keys();
        directories.append(directory);
        const QStringList names = util::distinguishingPathParts(directories);
        m_labels.clear();
        for (int i = 0; i < directories.size(); ++i)
            m_labels.insert(directories[i], names.value(i));
        auto* header = new QGraphicsTextItem(m_labels.value(directory) + QLatin1Char(':'));
        header->setDefaultTextColor(Qt::white);
        m_headers.insert(directory, header);
        scene()->addItem(header);
        // Shown only while the job has more than one folder; the layout makes room for it then.
        header->hide();
    }

    QList<QGraphicsPixmapItem*>& pictures = m_pictures[directory];
    if (exists) {
        // The size before the append is the slot the picture is about to take: after two entries
        // in the folder, the next one gets 2. Missing files count too, as they also take a slot.
        m_itemIndex.insert(path, pictures.size());
        QGraphicsPixmapItem* item = makePicture(path, m_thumbnailWidth);
        const int pixmapWidth = item->pixmap().width();
        // Brings the picture to the thumbnail width: 400 pixels at a width of 200 give a scale of
        // 0.5. The test avoids dividing by zero.
        if (pixmapWidth > 0)
            item->setScale(double(m_thumbnailWidth) / pixmapWidth);
        // Reserves the slot until the load's report replaces it; not shown.
        pictures.append(item);
    } else {
        // The null keeps this list in step with the captions; without it, later pictures in the
        // folder would stand over the wrong caption.
        pictures.append(nullptr);
    }

    auto* caption = new QGraphicsTextItem();
    QTextCursor cursor(caption->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    cursor.mergeBlockFormat(centred);
    if (exists) {
        cursor.insertText(QFileInfo(path).fileName());
    } else {
        cursor.insertText(tr("Missing artwork"));
        QTextBlockFormat left;
        left.setAlignment(Qt::AlignLeft);
        cursor.insertBlock(left);
        cursor.insertText(path);
        caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    caption->setDefaultTextColor(Qt::white);
    caption->setFont(captionFont());
    caption->setTextWidth(m_thumbnailWidth);
    m_captions[directory].append(caption);
    scene()->addItem(caption);
    caption->setPos(0, scene()->sceneRect().bottom());

    // Forced, because a new entry rarely changes the column count and the layout would otherwise
    // return early.
    arrangeThumbnails(true);
}

// Places the folders in key order, one below the other, with y running down through headers and
// rows. Without force, the work is done only when the column count changes.
void ThumbnailViewer::arrangeThumbnails(bool force)
{
    if (m_pictures.isEmpty())
        return;
    const int cell = m_thumbnailWidth + SPACING;
    // A view 650 wide with thumbnails of 200 has cells of 210, so 650 / 210 gives 3 columns. A
    // view narrower than one cell still gets one.
    const int n = std::max(1, width() / cell);
    if (!force && n == m_columns)
        return;
    m_columns = n;

    int y = 0;
    int shownHeaders = 0;
    const QFont font = captionFont();
    for (auto group = m_pictures.cbegin(); group != m_pictures.cend(); ++group) {
        const QString& directory = group.key();
        const QList<QGraphicsPixmapItem*>& pictures = group.value();
        const QList<QGraphicsTextItem*> captions = m_captions.value(directory);
        const int count = pictures.size();
        // Division rounded up: 7 entries in 3 columns give (7 - 1) / 3 + 1 = 3 rows, the last
        // holding one entry.
        const int rows = (count - 1) / n + 1;
        QGraphicsTextItem* header = m_headers.value(directory);
        if (m_headers.size() > 1 && header) {
            header->setDefaultTextColor(Qt::white);
            header->setFont(font);
            header->setZValue(10000);
            // The gap goes before each header except the first, so the wall starts at the top
            // edge.
            if (shownHeaders > 0)
                y += GROUP_GAP;
            header->setPos(0, y);
            header->show();
            y += int(std::lround(header->sceneBoundingRect().height()));
            ++shownHeaders;
        } else if (header) {
            header->hide();
        }
        for (int r = 0; r < rows; ++r) {
            int rowHeight = 0;
            int x = 0;
            for (int c = 0; c < n; ++c) {
                const int k = r * n + c;
                if (k >= count)
                    break;
                int h = 0;
                // A picture not yet in the scene is placed and measured as well, so its row
                // already has room for it. A null one leaves h at 0 and the caption moves to the
                // top of the cell.
                if (QGraphicsPixmapItem* picture = pictures[k]) {
                    picture->setPos(x, y);
                    h = int(picture->pixmap().height() * picture->scale());
                }
                if (QGraphicsTextItem* caption = captions.value(k)) {
                    caption->setPos(x, y + h - 3);
                    caption->setFont(font);
                    h += int(std::lround(caption->sceneBoundingRect().height()));
                }
                // The tallest cell sets the row's height, so the next row starts below every
                // caption of this one.
                rowHeight = std::max(rowHeight, h);
                x += cell;
            }
            y += rowHeight + ROW_GAP;
        }
    }
    scene()->setSceneRect(0, 0, cell * n, y);
}

void ThumbnailViewer::replacePicture(const QString& category, const QString& path)
{
    if (category != m_category)
        return;
    // A report for a path this view does not hold changes nothing.
    const auto index = m_itemIndex.constFind(path);
    if (index == m_itemIndex.constEnd())
        return;
    const QString directory = directoryOf(path);
    auto group = m_pictures.find(directory);
    const int k = index.value();
    if (group == m_pictures.end() || k < 0 || k >= group->size() || !group->at(k))
        return;

    QGraphicsPixmapItem* old = group->at(k);
    // The first report meets the item that addThumbnail() held back, which has no scene. A
    // repeated report meets a picture the scene owns, and removeItem() hands that ownership back
    // before the delete.
    if (old->scene())
        old->scene()->removeItem(old);
    delete old;
    QGraphicsPixmapItem* item = makePicture(path, m_thumbnailWidth);
    (*group)[k] = item;
    // A temporary place; the forced layout below moves the item to its slot.
    item->setPos(viewport()->width(), viewport()->height());
    scene()->addItem(item);
    arrangeThumbnails(true);
}

void ThumbnailViewer::deletePictures()
{
    // Placeholders waiting for their report are not in the scene, so its clearing misses them.
    for (const auto& pictures : qAsConst(m_pictures)) {
        for (QGraphicsPixmapItem* item : pictures) {
            if (item && !item->scene())
                delete item;
        }
    }
}

// The order matters: deletePictures() asks each item for its scene, so it must run before the
// scene deletes its items. After that the maps hold dangling pointers and must be emptied. A
// report that still arrives finds no entry in m_itemIndex and is dropped.
void ThumbnailViewer::clear()
{
    deletePictures();
    scene()->clear();
    m_pictures.clear();
    m_captions.clear();
    m_headers.clear();
    m_labels.clear();
    m_itemIndex.clear();
    // No layout has -1 columns, so the next one runs even without force.
    m_columns = -1;
    image::ImageManager::rawInstance()->clearReadPool(m_category);
}

// Only stores the width. Items already made keep their scale, and nothing moves until the next
// layout.
void ThumbnailViewer::setThumbnailWidth(int width)
{
    m_thumbnailWidth = std::max(width, 1);
}

QList<QGraphicsPixmapItem*> ThumbnailViewer::pictures(const QString& directory) const
{
    return m_pictures.value(directory);
}

QList<QGraphicsTextItem*> ThumbnailViewer::captions(const QString& directory) const
{
    return m_captions.value(directory);
}

void ThumbnailViewer::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Not forced, so dragging the window's edge costs a full layout only when a column is gained
    // or lost.
    arrangeThumbnails(false);
}

} // namespace ui::widget
