#pragma once

#include "ui/widget/Widget.h"

#include "util/StringMap.h"
#include "util/Table.h"

#include <QTimer>
#include <QVariantMap>

#include <memory>

class QFrame;
class QTableWidget;
class QToolButton;

namespace config {
class IConfig;
}

namespace ui::widget {

// The editable key/value table ("tableWidget") with add-row and remove-row buttons under it.
class TableWidget : public Widget
{
    Q_OBJECT

public:
    explicit TableWidget(QWidget* parent = nullptr);
    ~TableWidget() override;

    // Every cell of every row; a cell without an item is an empty text.
    type::Table value() const;
    void setTable(const type::Table& table);
    // One row per entry in key order, the value as text.
    void setMap(const QVariantMap& map);
    // The first two columns of each row, in row order; empty with fewer than two columns.
    StringMap stringMap() const;
    void setDimensions(int rows, int columns);
    void setColumnCount(int columns);
    void setRowCount(int rows);
    void hideButtons();

    // Writes the rows' check states into the preference's map 250 ms after the last of several
    // calls; entries without a row are kept.
    void queueConfigUpdate(const std::shared_ptr<config::IConfig>& config);

    QTableWidget* tableWidget() const { return m_table; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }

    static constexpr int WRITE_BACK_DELAY_MS = 250;

signals:
    void valueChanged(const type::Table& value);

private:
    void writeBack();

    QTableWidget* m_table;
    QFrame* m_buttonFrame;
    QToolButton* m_add;
    QToolButton* m_remove;
    QTimer m_writeBackTimer;
    std::shared_ptr<config::IConfig> m_writeBackConfig;
};

// Writes key/value rows into any table, in the fixed-pitch font.
class TableItemSetter
{
public:
    TableItemSetter() = default;
    void setTable(QTableWidget* table) { m_table = table; }
    // Grows the table to the row; an empty value leaves the second column as it is.
    void setItem(int row, const QString& key, const QString& value, bool emphasised);

private:
    QTableWidget* m_table = nullptr;
};

} // namespace ui::widget
