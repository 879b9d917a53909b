#pragma once

#include <QItemDelegate>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

namespace model {

// Paints column 0 of the frame list: the cell's text is the frame's image path, shown as a
// thumbnail loaded once per path by the asynchronous image manager. Painting never waits: a
// black placeholder stands in until the picture arrives.
class FrameThumbnailDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    static constexpr int PLACEHOLDER_WIDTH = 56;
    static constexpr int PLACEHOLDER_HEIGHT = 32;

    explicit FrameThumbnailDelegate(QObject* parent = nullptr);
    ~FrameThumbnailDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Forgets every thumbnail, and waits for the manager's running loads before it forgets its
    // pictures too.
    void clearCache();

    // The pixmap held for the path: null when never requested.
    QPixmap thumbnail(const QString& path) const;

signals:
    // A thumbnail arrived; the size hint may have changed.
    void updateRequired();

private:
    void store(const QString& path, const QImage& picture, int rowHeight);

    // Painting is const for Qt but records requests.
    mutable QMap<QString, QPixmap> m_thumbnails;
    mutable QSize m_size;
    QPointer<QWidget> m_ownerView;
};

} // namespace model
