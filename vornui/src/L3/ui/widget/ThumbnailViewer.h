#pragma once

#include <QGraphicsView>
#include <QMap>
#include <QString>

class QGraphicsPixmapItem;
class QGraphicsTextItem;

namespace ui::widget {

// The wall of a job's output images, grouped by directory: each added path shows its caption at
// once and its picture when the image manager reports the background load.
class ThumbnailViewer : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_THUMBNAIL_WIDTH = 200;
    static constexpr int SPACING = 10;
    static constexpr int GROUP_GAP = 50;
    static constexpr int ROW_GAP = 5;

    explicit ThumbnailViewer(QWidget* parent = nullptr);
    ~ThumbnailViewer() override;

    void addThumbnail(const QString& path);
    void arrangeThumbnails(bool force);
    void clear();
    void setThumbnailWidth(int width);

    int thumbnailWidth() const { return m_thumbnailWidth; }
    int columns() const { return m_columns; }
    QString category() const { return m_category; }
    // For tests and the window: the picture and caption items of a directory, in adding order.
    QList<QGraphicsPixmapItem*> pictures(const QString& directory) const;
    QList<QGraphicsTextItem*> captions(const QString& directory) const;
    QStringList directories() const { return m_pictures.keys(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void replacePicture(const QString& category, const QString& path);
    QGraphicsPixmapItem* makePicture(const QString& path, int width) const;
    void deletePictures();

    QString m_category;
    int m_thumbnailWidth = DEFAULT_THUMBNAIL_WIDTH;
    int m_columns = -1;
    QMap<QString, int> m_itemIndex;
    QMap<QString, QList<QGraphicsPixmapItem*>> m_pictures;
    QMap<QString, QList<QGraphicsTextItem*>> m_captions;
    QMap<QString, QGraphicsTextItem*> m_headers;
    QMap<QString, QString> m_labels;
};

} // namespace ui::widget
