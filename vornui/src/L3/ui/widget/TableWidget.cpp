/*
 * Shows rows of text in an editable table and converts them to and from plain tables and key-value
 * maps. Loading goes through setTable(), which setMap() also uses; value() and stringMap() read
 * the cells back. Edits and removed rows are reported with the full table through valueChanged. A
 * separate path serves rows made of a check box and a label: queueConfigUpdate() starts a delay,
 * after which writeBack() merges the check states into the config. TableItemSetter fills single
 * rows of a table in the configured fixed font.
 */
#include "ui/widget/TableWidget.h"

#include "ui/widget/AddRemoveButtons.h"

#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "util/Assert.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::widget {

namespace {

constexpr int FORM_BUTTON_SIZE = 22;
const QStringList KEY_VALUE_LABELS = {QStringLiteral("Key"), QStringLiteral("Value")};

} // namespace

TableWidget::TableWidget(QWidget* parent)
    : Widget(parent)
    , m_table(new QTableWidget(this))
    , m_buttonFrame(new QFrame(this))
    , m_add(new QToolButton(m_buttonFrame))
    , m_remove(new QToolButton(m_buttonFrame))
{
    setObjectName(QStringLiteral("TableWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table->setMinimumSize(100, 100);
    m_table->setContextMenuPolicy(Qt::NoContextMenu);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->show();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_table);

    m_buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    m_buttonFrame->setFrameShape(QFrame::NoFrame);
    m_buttonFrame->setFrameShadow(QFrame::Plain);
    m_buttonFrame->setLineWidth(0);
    auto* buttons = new QHBoxLayout(m_buttonFrame);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addSpacerItem(new QSpacerItem(192, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_add->setObjectName(QStringLiteral("addItemButton"));
    m_remove->setObjectName(QStringLiteral("removeItemButton"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    layout->addWidget(m_buttonFrame);

    // One write for each queued update; a repeating timer would go on writing.
    m_writeBackTimer.setSingleShot(true);
    m_writeBackTimer.setTimerType(Qt::PreciseTimer);
    // The timer is a member: a widget that is gone can no longer fire it.
    connect(&m_writeBackTimer, &QTimer::timeout, this, &TableWidget::writeBack);
    // Inserts below the current row, so with row 2 current the new one is row 3; without a current
    // row (-1) it goes to the top. The new cells hold no items, so valueChanged waits until the
    // user fills one.
    connect(m_add, &QToolButton::released, this, [this] {
        const int current = m_table->currentRow();
        m_table->insertRow(current < 0 ? 0 : current + 1);
    });
    // Removing a row does not emit cellChanged, so the new value is announced by hand.
    connect(m_remove, &QToolButton::released, this, [this] {
        const int current = m_table->currentRow();
        if (current >= 0)
            m_table->removeRow(current);
        emit valueChanged(value());
    });
    // Also fires for items set by code: setTable() causes one signal per cell it fills, and the
    // earlier ones carry a table that is only partly loaded.
    connect(m_table, &QTableWidget::cellChanged, this, [this] { emit valueChanged(value()); });
    tintAddRemoveButtons(m_add, m_remove, this, FORM_BUTTON_SIZE);
    m_table->horizontalHeader()->setStretchLastSection(true);
}

TableWidget::~TableWidget() = default;

// A cell that was never filled has no item and counts as an empty string, so each row has as many
// entries as the table has columns.
type::Table TableWidget::value() const
{
    type::Table table;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QVector<QString> cells;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            cells.append(item ? item->text() : QString());
        }
        table.append(cells);
    }
    return table;
}

// clear() removes the header labels too, so they are set again even for an empty table. The width
// is that of the longest row, but at least two: rows of three cells and one cell give three
// columns, and the short row's other cells stay without items.
void TableWidget::setTable(const type::Table& table)
{
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels(KEY_VALUE_LABELS);
    if (table.isEmpty())
        return;
    int columns = 2;
    for (const QVector<QString>& row : table)
        columns = std::max(columns, int(row.size()));
    m_table->setRowCount(std::max(m_table->rowCount(), int(table.size())));
    m_table->setColumnCount(columns);
    for (int row = 0; row < table.size(); ++row) {
        for (int column = 0; column < table[row].size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(table[row][column]));
    }
    m_table->horizontalHeader()->setStretchLastSection(true);
}

// A QVariantMap iterates in key order, so the rows appear sorted by key.
void TableWidget::setMap(const QVariantMap& map)
{
    type::Table table;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        table.append({it.key(), it.value().toString()});
    setTable(table);
}

// Adds one pair per row, in row order, without checking for empty or repeated keys. Columns after
// the second are ignored, and a table with fewer than two gives an empty map.
StringMap TableWidget::stringMap() const
{
    StringMap map;
    if (m_table->columnCount() < 2)
        return map;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* key = m_table->item(row, 0);
        const QTableWidgetItem* value = m_table->item(row, 1);
        map.append({key ? key->text() : QString(), value ? value->text() : QString()});
    }
    return map;
}

// Uses this class's setColumnCount(), which also applies the stretching and the labels, rather
// than the table's own.
void TableWidget::setDimensions(int rows, int columns)
{
    m_table->setRowCount(rows);
    setColumnCount(columns);
}

void TableWidget::setColumnCount(int columns)
{
    m_table->setColumnCount(columns);
    for (int column = 0; column < columns; ++column)
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    // The two labels fit only the key-value form; other widths keep the header they have.
    if (columns == 2)
        m_table->setHorizontalHeaderLabels(KEY_VALUE_LABELS);
    m_table->horizontalHeader()->setStretchLastSection(true);
}

void TableWidget::setRowCount(int rows)
{
    m_table->setRowCount(rows);
    m_table->horizontalHeader()->setStretchLastSection(true);
}

void TableWidget::hideButtons()
{
    m_add->hide();
    m_remove->hide();
    // Relies on the constructor, which gave the frame a QHBoxLayout with the spacer as its first
    // item. The spacer is shrunk so that it claims no width once the buttons are gone, and the
    // layout must be invalidated before a changed spacer size takes effect.
    auto* buttons = static_cast<QHBoxLayout*>(m_buttonFrame->layout());
    if (QSpacerItem* spacer = buttons->itemAt(0)->spacerItem()) {
        spacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        buttons->invalidate();
    }
}

// Each call restarts the delay, so a burst of clicks ends in one write, counted from the last
// click. The config is kept as a shared pointer, so it still exists when the timer fires.
void TableWidget::queueConfigUpdate(const std::shared_ptr<config::IConfig>& config)
{
    m_writeBackTimer.stop();
    m_writeBackConfig = config;
    m_writeBackTimer.start(WRITE_BACK_DELAY_MS);
}

void TableWidget::writeBack()
{
    if (!m_writeBackConfig)
        return;
    // Laid over the stored map: entries without a row (texts of a string map) stay.
    QVariantMap states = m_writeBackConfig->value().toMap();
    // Takes only rows with a check box in column 0 and a label in column 1. If the store holds "a"
    // as true and "b" as a text, and the row "a" is unticked, the result has "a" as false and "b"
    // unchanged.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto* check = qobject_cast<QCheckBox*>(m_table->cellWidget(row, 0));
        const auto* label = qobject_cast<QLabel*>(m_table->cellWidget(row, 1));
        if (check && label)
            states.insert(label->text(), check->isChecked());
    }
    m_writeBackConfig->setValue(states, false);
}

// Adds rows as needed but no columns, so the table must already have two. An empty value creates
// no item and leaves whatever column 1 held before.
void TableItemSetter::setItem(int row, const QString& key, const QString& value, bool emphasised)
{
    exception::assertCondition(m_table != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Attempting to set an invalid table widget"));
    if (row >= m_table->rowCount())
        m_table->setRowCount(row + 1);
    // A local copy, so the larger size for emphasis (12 points instead of 10, for example) stays
    // with this row.
    QFont font = config::InternalConfigManager::fixedFont();
    if (emphasised)
        font.setPointSize(font.pointSize() + 2);
    auto* keyItem = new QTableWidgetItem(key);
    keyItem->setFont(font);
    m_table->setItem(row, 0, keyItem);
    if (!value.isEmpty()) {
        auto* valueItem = new QTableWidgetItem(value);
        valueItem->setFont(font);
        m_table->setItem(row, 1, valueItem);
    }
}

} // namespace ui::widget
