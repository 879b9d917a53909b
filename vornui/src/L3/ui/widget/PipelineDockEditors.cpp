/*
 * Two small editors, one for a list of texts and one for key/value rows, each a Qt item view with
 * add and remove buttons. The owner fills an editor with setItems() or setMap(), which stay
 * silent, then listens to valueChanged and reads the contents back with items() or stringMap().
 * Edits in a cell reach valueChanged through the view's own change signal, while removals emit it
 * directly.
 */
#include "ui/widget/PipelineDockEditors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace widget {

namespace {

// The editor's layout: the view, and under it a row of "+" and "-" buttons on the right.
QHBoxLayout* addViewWithButtons(QWidget* editor, QWidget* view, QToolButton** add,
                                QToolButton** remove)
{
    auto* layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch();
    *add = new QToolButton(editor);
    (*add)->setText(QStringLiteral("+"));
    *remove = new QToolButton(editor);
    (*remove)->setText(QStringLiteral("-"));
    buttons->addWidget(*add);
    buttons->addWidget(*remove);
    layout->addLayout(buttons);
    return buttons;
}

} // namespace

PipelineListEditor::PipelineListEditor(QWidget* parent)
    : QWidget(parent)
    , m_list(new QListWidget(this))
{
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QToolButton* add = nullptr;
    QToolButton* remove = nullptr;
    addViewWithButtons(this, m_list, &add, &remove);
    connect(add, &QToolButton::clicked, this, [this] {
        // The item is in the list before its flags are set, so valueChanged goes out here already,
        // while the new entry is still empty.
        auto* item = new QListWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_list->setCurrentItem(item);
        m_list->editItem(item);
    });
    connect(remove, &QToolButton::clicked, this, [this] {
        // Deleting items reports no itemChanged, so the signal is emitted by hand, even when
        // nothing was selected.
        qDeleteAll(m_list->selectedItems());
        emit valueChanged();
    });
    connect(m_list, &QListWidget::itemChanged, this, &PipelineListEditor::valueChanged);
}

void PipelineListEditor::setItems(const QStringList& items)
{
    // Without the blocker each setFlags() below would be passed on as valueChanged.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const QString& text : items) {
        // Trimming serves the test only: a text of two spaces is dropped, but " a " keeps its
        // spaces.
        if (text.trimmed().isEmpty())
            continue;
        auto* item = new QListWidgetItem(text, m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

// Unlike setItems(), this keeps blank entries.
QStringList PipelineListEditor::items() const
{
    QStringList texts;
    for (int row = 0; row < m_list->count(); ++row)
        texts << m_list->item(row)->text();
    return texts;
}

PipelineMapEditor::PipelineMapEditor(QWidget* parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 2, this))
{
    m_table->setHorizontalHeaderLabels({tr("Key"), tr("Value")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    QToolButton* add = nullptr;
    QToolButton* remove = nullptr;
    addViewWithButtons(this, m_table, &add, &remove);
    // The new row has no items until a text is entered, so stringMap() has to expect null cells.
    connect(add, &QToolButton::clicked, this, [this] {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setCurrentCell(row, 0);
        m_table->edit(m_table->currentIndex());
    });
    connect(remove, &QToolButton::clicked, this, [this] {
        QList<int> rows;
        // Goes by indexes, not items, so that a row whose cells are still without items can be
        // removed too.
        for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes()) {
            if (!rows.contains(index.row()))
                rows << index.row();
        }
        // Sorting through reverse iterators gives descending order. With rows 1 and 3 selected, 3
        // goes first; removing 1 first would move row 3 to 2.
        std::sort(rows.rbegin(), rows.rend());
        for (int row : rows)
            m_table->removeRow(row);
        emit valueChanged();
    });
    connect(m_table, &QTableWidget::cellChanged, this, &PipelineMapEditor::valueChanged);
}

void PipelineMapEditor::setMap(const QVariantMap& map)
{
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(0);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, new QTableWidgetItem(it.key()));
        m_table->setItem(row, 1, new QTableWidgetItem(it.value().toString()));
    }
}

// A key without a value item gets an empty string. Rows with the same key are each appended, not
// merged.
StringMap PipelineMapEditor::stringMap() const
{
    StringMap map;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* key = m_table->item(row, 0);
        const QTableWidgetItem* value = m_table->item(row, 1);
        if (key && !key->text().isEmpty())
            map.append({key->text(), value ? value->text() : QString()});
    }
    return map;
}

} // namespace widget
} // namespace ui
