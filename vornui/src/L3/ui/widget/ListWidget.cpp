/*
 * Shows a column of texts and keeps it free of blank entries. The widget reports changes through
 * its own two signals, so code that alters the list blocks the list's signals first and then
 * reports once by hand, or not at all. User edits come in through the list's item change and the
 * delegate's closing editor, and both paths end in removeBlankItems(). The plus button opens an
 * editor on an empty item, which that clean-up spares until the edit ends.
 */
#include "ui/widget/ListWidget.h"

#include "ui/widget/AddRemoveButtons.h"

#include "util/Assert.h"

#include <QAbstractItemDelegate>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::widget {

namespace {

constexpr int FORM_BUTTON_SIZE = 22;

// Stops on a row that has no item, so callers can use the result without a null check.
QListWidgetItem* checkedItem(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    exception::assertCondition(item != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid list widget item in a list widget"));
    return item;
}

} // namespace

// m_buttonFrame has to be declared before the two buttons: members are initialised in declaration
// order, and both buttons take the frame as their parent. The buttons exist in the read-only form
// too, where their frame is merely hidden.
ListWidget::ListWidget(QWidget* parent, bool editable)
    : Widget(parent)
    , m_list(new QListWidget(this))
    , m_buttonFrame(new QFrame(this))
    , m_add(new QToolButton(m_buttonFrame))
    , m_remove(new QToolButton(m_buttonFrame))
    , m_editable(editable)
{
    setObjectName(QStringLiteral("ListWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 158);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setDropIndicatorShown(false);
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_list);

    m_buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    m_buttonFrame->setFrameShape(QFrame::NoFrame);
    m_buttonFrame->setLineWidth(0);
    auto* buttons = new QHBoxLayout(m_buttonFrame);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_add->setObjectName(QStringLiteral("addItemButton"));
    m_add->setText(QStringLiteral("+"));
    m_remove->setObjectName(QStringLiteral("removeItemButton"));
    m_remove->setText(QStringLiteral("-"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    layout->addWidget(m_buttonFrame);
    m_buttonFrame->setVisible(editable);

    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { emit selectionChanged(selectedTexts()); });
    // removeBlankItems() sets item flags, which would report further item changes and come back
    // here; it blocks the list's signals for that reason.
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        removeBlankItems();
        emit valueChanged();
    });
    // An edit that ends without a change reports no item change: the blank new item still goes.
    connect(
        m_list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
        [this] {
            // Queued, so this runs from the event loop after the view has dealt with the closing
            // editor, and no item is deleted in the middle of the delegate's signal. Comparing the
            // counts keeps a cancelled edit that removed nothing from being reported as a change.
            const int before = count();
            removeBlankItems();
            if (count() != before)
                emit valueChanged();
        },
        Qt::QueuedConnection);
    connect(m_add, &QToolButton::released, this, &ListWidget::addItem);
    connect(m_remove, &QToolButton::released, this, &ListWidget::removeSelectedItems);
    tintAddRemoveButtons(m_add, m_remove, this, FORM_BUTTON_SIZE);
}

ListWidget::~ListWidget() = default;

void ListWidget::setItems(const QStringList& items)
{
    {
        // Filling the list from code emits neither selectionChanged nor valueChanged, even when a
        // selection is lost by it.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        m_list->addItems(items);
    }
    removeBlankItems();
}

QStringList ListWidget::items() const
{
    QStringList texts;
    for (int row = 0; row < m_list->count(); ++row)
        texts << checkedItem(m_list, row)->text();
    return texts;
}

int ListWidget::count() const
{
    return m_list->count();
}

bool ListWidget::isMultiSelect() const
{
    return m_list->selectionMode() == QAbstractItemView::MultiSelection;
}

void ListWidget::setMultiSelect(bool multiSelect)
{
    m_list->setSelectionMode(multiSelect ? QAbstractItemView::MultiSelection
                                         : QAbstractItemView::SingleSelection);
}

QStringList ListWidget::selectedTexts() const
{
    QStringList texts;
    for (const QListWidgetItem* item : m_list->selectedItems())
        texts << item->text();
    return texts;
}

// Items sharing a text are selected together, and given texts that the list lacks are ignored. The
// signal goes out even if the selection stays as it was.
int ListWidget::setSelection(const QStringList& texts)
{
    const QSignalBlocker blocker(m_list);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = checkedItem(m_list, row);
        item->setSelected(texts.contains(item->text()));
    }
    // The list's own signal was held back so that one change is reported, not one per item.
    emit selectionChanged(selectedTexts());
    return m_list->count();
}

void ListWidget::removeBlankItems()
{
    static const QRegularExpression blank(QStringLiteral("^\\s*$"));
    const QSignalBlocker blocker(m_list);
    // Runs from the last row up, because deleting an item moves the rows below it up by one; the
    // rows still to be visited keep their numbers.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = checkedItem(m_list, row);
        if (m_editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        // An item whose editor is still open stays until the edit ends.
        const bool editing = m_list->indexWidget(m_list->model()->index(row, 0)) != nullptr;
        if (blank.match(item->text()).hasMatch() && !editing)
            delete item;
    }
}

void ListWidget::addItem()
{
    auto* item = new QListWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    {
        // The item must be in the list before editItem() can open an editor on it. The list owns
        // it from here on.
        const QSignalBlocker blocker(m_list);
        m_list->addItem(item);
    }
    m_list->setCurrentItem(item);
    m_list->editItem(item);
}

void ListWidget::removeSelectedItems()
{
    {
        const QSignalBlocker blocker(m_list);
        // selectedItems() returns a separate list, so deleting items, which takes them out of the
        // widget, does not disturb the loop.
        qDeleteAll(m_list->selectedItems());
    }
    // Both signals are sent even when nothing was selected.
    emit selectionChanged(selectedTexts());
    emit valueChanged();
}

} // namespace ui::widget
