#pragma once

#include <QLabel>
#include <QStringList>

namespace ui::widget {

// A picture the user drags files from, into a mail program or a folder. The drop target takes
// the files; nothing is copied here. Disabled (greyed) until it has a file that exists.
class DragZoneWidget : public QLabel
{
    Q_OBJECT

public:
    explicit DragZoneWidget(QWidget* parent = nullptr);

    void setFiles(const QStringList& files);
    QStringList files() const { return m_files; }

signals:
    void dragging(const QString& file);

protected:
    // The drag starts on the press itself: the zone is only there to be dragged from.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_files;
};

} // namespace ui::widget
