#pragma once

#include "util/StringMap.h"

#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QListWidget;
class QTableWidget;

namespace ui {
namespace widget {

// Editors of the pipeline variables of list and map type: a list or key/value table with add
// and remove buttons under it. Every change of the contents emits valueChanged.
class PipelineListEditor : public QWidget
{
    Q_OBJECT

public:
    explicit PipelineListEditor(QWidget* parent = nullptr);

    // Blank entries are left out.
    void setItems(const QStringList& items);
    QStringList items() const;
    QListWidget* list() const { return m_list; }

signals:
    void valueChanged();

private:
    QListWidget* m_list;
};

class PipelineMapEditor : public QWidget
{
    Q_OBJECT

public:
    explicit PipelineMapEditor(QWidget* parent = nullptr);

    // One row per entry, in key order.
    void setMap(const QVariantMap& map);
    // The rows in table order; a row without a key is left out.
    StringMap stringMap() const;
    QTableWidget* table() const { return m_table; }

signals:
    void valueChanged();

private:
    QTableWidget* m_table;
};

} // namespace widget
} // namespace ui
