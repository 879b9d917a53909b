#pragma once

#include "supervisor/record/VornElement.h"

#include <QMap>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include <memory>

// Record maps are keyed by QVariant (an int job id or a worker name). Qt orders QVariant keys
// with its comparison operator, deprecated as a public operator since 5.15 but still the order
// QMap<QVariant, T> uses; keeping it here spares every user the warning.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
template<> inline bool qMapLessThanKey<QVariant>(const QVariant& key1, const QVariant& key2)
{
    return key1 < key2;
}
QT_WARNING_POP

namespace type {

// One cell of a row: its column and value.
struct RowCell
{
    int column = 0;
    QVariant value;

    bool operator==(const RowCell& other) const
    {
        return column == other.column && value == other.value;
    }
};

} // namespace type

Q_DECLARE_TYPEINFO(type::RowCell, Q_MOVABLE_TYPE);

namespace type {

// A row's cells by column, in column order, each column at most once. Held in one block:
// lists are made of tens of thousands of rows, and a map would allocate every cell apart.
// Copies share the block until one of them changes.
class RowCells
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QVariant;
        using difference_type = std::ptrdiff_t;
        using pointer = const QVariant*;
        using reference = const QVariant&;

        const_iterator() = default;
        explicit const_iterator(const RowCell* cell)
            : m_cell(cell)
        {
        }
        int key() const { return m_cell->column; }
        const QVariant& value() const { return m_cell->value; }
        const QVariant& operator*() const { return m_cell->value; }
        const QVariant* operator->() const { return &m_cell->value; }
        const_iterator& operator++()
        {
            ++m_cell;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_cell;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_cell == other.m_cell; }
        bool operator!=(const const_iterator& other) const { return m_cell != other.m_cell; }

    private:
        const RowCell* m_cell = nullptr;
    };

    RowCells() = default;
    RowCells(std::initializer_list<RowCell> cells)
    {
        m_cells.reserve(int(cells.size()));
        for (const RowCell& cell : cells)
            insert(cell.column, cell.value);
    }

    bool isEmpty() const { return m_cells.isEmpty(); }
    int size() const { return m_cells.size(); }
    void clear() { m_cells.clear(); }
    void reserve(int size) { m_cells.reserve(size); }
    // The cell at a place in column order.
    const RowCell& cellAt(int index) const { return m_cells.at(index); }

    bool contains(int column) const { return find(column) != nullptr; }
    QVariant value(int column, const QVariant& fallback = QVariant()) const
    {
        const RowCell* cell = find(column);
        return cell ? cell->value : fallback;
    }
    // Sets a column's value; cells added in column order are appended.
    void insert(int column, const QVariant& value) { slot(column) = value; }
    // The column's value, added as an invalid value when missing.
    QVariant& operator[](int column) { return slot(column); }

    const_iterator cbegin() const { return const_iterator(m_cells.constData()); }
    const_iterator cend() const { return const_iterator(m_cells.constData() + m_cells.size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    bool operator==(const RowCells& other) const { return m_cells == other.m_cells; }
    bool operator!=(const RowCells& other) const { return !(*this == other); }

private:
    const RowCell* find(int column) const
    {
        const RowCell* first = m_cells.constData();
        const RowCell* last = first + m_cells.size();
        const RowCell* found = std::lower_bound(
            first, last, column, [](const RowCell& cell, int key) { return cell.column < key; });
        return found != last && found->column == column ? found : nullptr;
    }
    QVariant& slot(int column)
    {
        if (m_cells.isEmpty() || m_cells.constLast().column < column) {
            m_cells.append(RowCell{column, QVariant()});
            return m_cells.last().value;
        }
        auto found = std::lower_bound(
            m_cells.begin(), m_cells.end(), column,
            [](const RowCell& cell, int key) { return cell.column < key; });
        if (found == m_cells.end() || found->column != column)
            found = m_cells.insert(found, RowCell{column, QVariant()});
        return found->value;
    }

    QVector<RowCell> m_cells;
};

// One list row's worth of a record: its cells by column (column 0 holds the key), the record
// and, in the proxy stream, which record body follows (0 a job, 2 a worker).
struct VornItemData
{
    RowCells values;
    std::shared_ptr<VornElement> element;
    int kind = 0;
};

// Record key to item data: the payload of list fetches and of the proxy feed.
using VornItemModelData = QMap<QVariant, VornItemData>;

} // namespace type
