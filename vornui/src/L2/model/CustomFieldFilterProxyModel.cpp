/*
 * Filters a model's rows by search terms and sorts them by a rule chosen per column. The pattern
 * setters all end in the QRegExp overload, which parses the pattern into m_terms and then lets the
 * base class re-filter; the row tests read those parsed terms and not the expression. A new source
 * model rebuilds the header map and parses the terms again through it. Sorting either runs here
 * through lessThan() or is passed whole to a sorter given by the owner.
 */
#include "model/CustomFieldFilterProxyModel.h"

#include "util/Assert.h"

namespace model {

CustomFieldFilterProxyModel::CustomFieldFilterProxyModel(const QList<int>& searchColumns,
                                                         QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_searchColumns(searchColumns)
{
    // The text setters below copy this setting into each expression they build, as the base class
    // takes its case sensitivity from the expression it is given.
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this,
            &CustomFieldFilterProxyModel::rebuildHeaderMap);
}

CustomFieldFilterProxyModel::~CustomFieldFilterProxyModel() = default;

// Register columns before sorting: adding one does not sort the rows again. A column that is also
// registered as numeric is treated as a pair.
void CustomFieldFilterProxyModel::addPairColumn(int column)
{
    exception::assertCondition(column >= 0, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Negative column requested"));
    m_pairColumns.append(column);
}

void CustomFieldFilterProxyModel::addNumericColumn(int column)
{
    exception::assertCondition(column >= 0, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Negative column requested"));
    m_numericColumns.append(column);
}

// Must test the lists in the same sequence as lessThan(), so that a source sorting by this rule
// agrees with the proxy's own sorting.
SortRule CustomFieldFilterProxyModel::sortRule(int column) const
{
    if (m_pairColumns.contains(column))
        return SortRule::NumberPair;
    if (m_numericColumns.contains(column))
        return SortRule::NumericText;
    return SortRule::General;
}

void CustomFieldFilterProxyModel::sortInSource(SourceSorter sorter)
{
    m_sourceSorter = std::move(sorter);
}

void CustomFieldFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    if (!m_sourceSorter) {
        QSortFilterProxyModel::sort(column, order);
        return;
    }
    // The base class is not told, so sortColumn() and sortOrder() keep their earlier values and
    // the proxy goes on following the source's row order.
    m_sourceSorter(column, order, sortRule(column));
}

void CustomFieldFilterProxyModel::rebuildHeaderMap()
{
    // The map comes first, because parsing resolves field names through it.
    addHeaderColumns(m_headerColumns, sourceModel(), m_searchColumns);
    m_terms.parse(filterRegExp().pattern(), m_headerColumns);
}

// The terms first: re-filtering starts inside the base class's setter.
void CustomFieldFilterProxyModel::setFilterRegExp(const QString& pattern)
{
    setFilterRegExp(QRegExp(pattern, filterCaseSensitivity(), QRegExp::RegExp));
}

// Only the pattern's text reaches the terms, so wildcard, fixed and regular expression syntax
// select the same rows. The base class setters are not virtual: a call through a base pointer
// leaves m_terms unchanged.
void CustomFieldFilterProxyModel::setFilterRegExp(const QRegExp& regExp)
{
    m_terms.parse(regExp.pattern(), m_headerColumns);
    QSortFilterProxyModel::setFilterRegExp(regExp);
}

void CustomFieldFilterProxyModel::setFilterWildcard(const QString& pattern)
{
    setFilterRegExp(QRegExp(pattern, filterCaseSensitivity(), QRegExp::Wildcard));
}

void CustomFieldFilterProxyModel::setFilterFixedString(const QString& pattern)
{
    setFilterRegExp(QRegExp(pattern, filterCaseSensitivity(), QRegExp::FixedString));
}

bool CustomFieldFilterProxyModel::acceptsSearchTerms(int sourceRow,
                                                     const QModelIndex& sourceParent) const
{
    // Needed here as well as in filterAcceptsRow(), since the masked subclass calls this directly.
    if (m_terms.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    return m_terms.accepts(
        m_searchColumns,
        [&](int column) {
            return source->data(source->index(sourceRow, column, sourceParent), Qt::EditRole);
        },
        [&]() {
            // Column 0 of the parent lets a row match through its group's label; a top-level row
            // has none and offers an invalid value.
            return sourceParent.isValid()
                       ? source->data(sourceParent.siblingAtColumn(0), Qt::EditRole)
                       : QVariant();
        });
}

bool CustomFieldFilterProxyModel::filterAcceptsRow(int sourceRow,
                                                   const QModelIndex& sourceParent) const
{
    // Without terms every row passes: a long list's rows are not read.
    if (m_terms.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    // A row without a display value in column 1 is shown whatever the terms say, as it has no
    // record cells to search.
    if (!source->data(source->index(sourceRow, 1, sourceParent), Qt::DisplayRole).isValid())
        return true;
    return acceptsSearchTerms(sourceRow, sourceParent);
}

bool CustomFieldFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* source = sourceModel();
    // Rows with children keep their source order, ahead of rows without.
    const bool leftParent = source->hasChildren(left);
    const bool rightParent = source->hasChildren(right);
    if (leftParent || rightParent) {
        // Exactly one side has children here, so swapping the arguments flips the answer and the
        // order stays strict.
        if (leftParent != rightParent)
            return leftParent;
        return left.row() < right.row();
    }
    const QVariant leftValue = source->data(left, Qt::EditRole);
    const QVariant rightValue = source->data(right, Qt::EditRole);
    // Both indexes lie in the column being sorted, so looking at the left one is enough.
    if (m_pairColumns.contains(left.column()))
        return numberPairLess(leftValue, rightValue);
    if (m_numericColumns.contains(left.column()))
        return numericTextLess(leftValue, rightValue);
    return generalValueLess(leftValue, rightValue);
}

} // namespace model
