#pragma once

#include <QStyledItemDelegate>

namespace model {

// Gives list rows more room than Qt's default delegate.
class SpacedItemDelegate : public QStyledItemDelegate
{
public:
    explicit SpacedItemDelegate(QObject* parent = nullptr);
    ~SpacedItemDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace model
