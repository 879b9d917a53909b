#include "ui/widget/PropertiesWidget.h"

#include "ui_PropertiesWidget.h"

#include "config/InternalConfigManager.h"

#include <QHeaderView>
#include <QTableWidgetItem>

namespace ui::widget {

PropertiesWidget::PropertiesWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PropertiesWidget>())
{
    ui->setupUi(this);
    ui->propertiesTable->setColumnCount(2);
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
        ++row; // one empty row between sections
    }
    fitRows();
}

void PropertiesWidget::fitRows()
{
    QTableWidget* table = ui->propertiesTable;
    table->resizeColumnToContents(0);
    table->resizeRowsToContents();
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHeight(row, table->rowHeight(row) - 10);
}

void PropertiesWidget::setRow(int row, const QString& key, const QString& value, bool emphasised)
{
    QTableWidget* table = ui->propertiesTable;
    if (table->rowCount() <= row)
        table->setRowCount(row + 1);
    auto* keyItem = new QTableWidgetItem(key);
    if (emphasised) {
        QFont larger = config::InternalConfigManager::defaultFont();
        larger.setPointSizeF(larger.pointSizeF() + 2);
        keyItem->setFont(larger);
    }
    table->setItem(row, 0, keyItem);
    if (!value.isEmpty())
        table->setItem(row, 1, new QTableWidgetItem(value));
}

} // namespace ui::widget
