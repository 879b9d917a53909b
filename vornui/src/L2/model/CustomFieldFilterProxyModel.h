#pragma once

#include "model/FieldFilterProxyModelTerms.h"

#include <QSortFilterProxyModel>

#include <functional>

namespace model {

// Filters a flat or detail model by the search terms of its filter pattern (set by its owner
// with this class's setFilterRegExp) and sorts with number-aware rules on chosen columns.
class CustomFieldFilterProxyModel : public QSortFilterProxyModel
{
public:
    explicit CustomFieldFilterProxyModel(const QList<int>& searchColumns,
                                         QObject* parent = nullptr);
    ~CustomFieldFilterProxyModel() override;

    // Columns holding "number<separator>number" texts.
    void addPairColumn(int column);
    // Columns holding numbers, or texts whose first number counts.
    void addNumericColumn(int column);

    // The order a column sorts by.
    SortRule sortRule(int column) const;
    // Sorting is handed to the source, which keeps its rows in that order (a long table sorts
    // off the window's thread there); this proxy then keeps the source's order.
    using SourceSorter = std::function<void(int column, Qt::SortOrder order, SortRule rule)>;
    void sortInSource(SourceSorter sorter);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The filter pattern's setters, which also parse its terms: the proxy tests every row of a
    // long list on the window's thread, so that test must not read the pattern each time.
    void setFilterRegExp(const QString& pattern);
    void setFilterRegExp(const QRegExp& regExp);
    void setFilterWildcard(const QString& pattern);
    void setFilterFixedString(const QString& pattern);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    // The search terms alone.
    bool acceptsSearchTerms(int sourceRow, const QModelIndex& sourceParent) const;

private:
    void rebuildHeaderMap();
    void parseTerms();

    QList<int> m_numericColumns;
    QList<int> m_pairColumns;
    QMap<QString, int> m_headerColumns;
    QList<int> m_searchColumns;
    SourceSorter m_sourceSorter;
    // Terms of the filter pattern, parsed when the pattern or the header map changes.
    FieldFilterTerms m_terms;
};

// A flat proxy whose rows first pass a state mask on one column (the job status or the worker
// state), then the search terms.
template<typename Mask> class MaskedFieldFilterProxyModel : public CustomFieldFilterProxyModel
{
public:
    MaskedFieldFilterProxyModel(const QList<int>& searchColumns, int maskColumn, QObject* parent)
        : CustomFieldFilterProxyModel(searchColumns, parent)
        , m_maskColumn(qint8(maskColumn))
    {
    }

    const Mask& mask() const { return m_mask; }
    // Re-filters with the new mask.
    void setMask(const Mask& mask)
    {
        m_mask = mask;
        invalidateFilter();
    }

protected:
    int maskColumn() const { return m_maskColumn; }

    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        const QAbstractItemModel* source = sourceModel();
        const QModelIndex cell = source->index(sourceRow, m_maskColumn, sourceParent);
        return m_mask.accepts(source->data(cell, Qt::DisplayRole).toString()) &&
               acceptsSearchTerms(sourceRow, sourceParent);
    }

private:
    Mask m_mask;
    qint8 m_maskColumn;
};

} // namespace model
