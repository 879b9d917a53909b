/*
 * Shows sections of key and value pairs in a two-column table and fits the row heights to the
 * text. setSections() empties the table, writes the rows through setRow() and calls fitRows() once
 * at the end. When the value column changes width later, a single-shot timer runs fitRows() again.
 */
#include "ui/widget/PropertiesWidget.h"

#include "ui_PropertiesWidget.h"

#include "config/InternalConfigManager.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidgetItem>
#include <QTimer>

namespace ui::widget {

PropertiesWidget::PropertiesWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<::Ui::PropertiesWidget>())
{
    ui->setupUi(this);
    ui->propertiesTable->setColumnCount(2);
    // Wrapped values need new heights once the value column has its real width.
    // After the header has finished resizing: heights taken in between would use a passing width.
    m_refit.setSingleShot(true);
    connect(&m_refit, &QTimer::timeout, this, &PropertiesWidget::fitRows);
    connect(ui->propertiesTable->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column) {
                // fitRows() resizes column 0 itself, so reacting to that column could make it
                // schedule itself again.
                if (column == 1)
                    m_refit.start();
            });
}

PropertiesWidget::~PropertiesWidget() = default;

void PropertiesWidget::clear()
{
    ui->propertiesTable->clearContents();
    ui->propertiesTable->setRowCount(0);
}

void PropertiesWidget::setSections(const QList<Section>& sections)
{
    clear();
    const QFont font = config::InternalConfigManager::defaultFont();
    setFont(font);
    ui->propertiesTable->setFont(font);

    int row = 0;
    for (const Section& section : sections) {
        if (!section.first.isEmpty())
            setRow(row++, section.first, QString(), true);
        for (const Row& pair : section.second)
            setRow(row++, pair.first, pair.second, false);
        // Only skips an index. The table grows in setRow(), so the gap appears when another row
        // follows and none is left at the end.
        ++row; // one empty row between sections
    }
    fitRows();
}

void PropertiesWidget::fitRows()
{
    QTableWidget* table = ui->propertiesTable;
    table->resizeColumnToContents(0);
    // Sets full heights first, so the 10 pixels taken off below do not add up over repeated calls.
    table->resizeRowsToContents();
    for (int row = 0; row < table->rowCount(); ++row) {
        // Tighter rows, but a value wrapped over several lines keeps every line readable.
        if (!wrapsOverSeveralLines(row))
            table->setRowHeight(row, table->rowHeight(row) - 10);
    }
}

bool PropertiesWidget::wrapsOverSeveralLines(int row) const
{
    const QTableWidget* table = ui->propertiesTable;
    // The part of the column width that text cannot use, on both sides: a style margin of 2 gives
    // 2 * (2 + 1) = 6 pixels.
    const int margin =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        if (!item)
            continue;
        const QVariant itemFont = item->data(Qt::FontRole);
        const QFontMetrics metrics(itemFont.isValid() ? itemFont.value<QFont>() : table->font());
        // The rectangle is practically unlimited in height, so only the width makes the text wrap;
        // qMax keeps that width positive in a very narrow column.
        const QRect bounds =
            metrics.boundingRect(QRect(0, 0, qMax(1, table->columnWidth(column) - margin), 1 << 20),
                                 Qt::AlignLeft | Qt::TextWordWrap, item->text());
        if (bounds.height() > metrics.height())
            return true;
    }
    return false;
}

void PropertiesWidget::setRow(int row, const QString& key, const QString& value, bool emphasised)
{
    QTableWidget* table = ui->propertiesTable;
    // QTableWidget needs the row to exist before setItem() can fill it.
    if (table->rowCount() <= row)
        table->setRowCount(row + 1);
    auto* keyItem = new QTableWidgetItem(key);
    if (emphasised) {
        QFont larger = config::InternalConfigManager::defaultFont();
        larger.setPointSizeF(larger.pointSizeF() + 2);
        keyItem->setFont(larger);
    }
    table->setItem(row, 0, keyItem);
    // An empty value leaves the cell without an item, a case wrapsOverSeveralLines() skips.
    if (!value.isEmpty())
        table->setItem(row, 1, new QTableWidgetItem(value));
}

} // namespace ui::widget
