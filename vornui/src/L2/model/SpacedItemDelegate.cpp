/*
 * Adds a fixed 20 pixels of width and 6 of height to the styled delegate's own size hint: 100 by
 * 18 becomes 120 by 24.
 */
#include "model/SpacedItemDelegate.h"

namespace model {

namespace {
constexpr int EXTRA_WIDTH = 20;
constexpr int EXTRA_HEIGHT = 6;
} // namespace

SpacedItemDelegate::SpacedItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

SpacedItemDelegate::~SpacedItemDelegate() = default;

QSize SpacedItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(EXTRA_WIDTH, EXTRA_HEIGHT);
}

} // namespace model
