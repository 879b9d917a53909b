#include "model/CustomTreeFieldFilterProxyModel.h"

#include "config/ConfigDefinitions.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "util/Assert.h"

namespace model {

CustomTreeFieldFilterProxyModel::CustomTreeFieldFilterProxyModel(const QList<int>& searchColumns,
                                                                 QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_searchColumns(searchColumns)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this,
            &CustomTreeFieldFilterProxyModel::rebuildHeaderMap);
}

CustomTreeFieldFilterProxyModel::~CustomTreeFieldFilterProxyModel() = default;

void CustomTreeFieldFilterProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    auto* tree = qobject_cast<VornItemCustomTreeProxyModel*>(sourceModel);
    exception::assertCondition(tree != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid Tree Proxy"));
    m_treeModel = tree;
    QSortFilterProxyModel::setSourceModel(sourceModel);
}

void CustomTreeFieldFilterProxyModel::rebuildHeaderMap()
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return;
    QList<int> columns;
    for (int column = 0; column < source->columnCount(); ++column)
        columns.append(column);
    addHeaderColumns(m_headerColumns, source, columns);
    // Fields of the current terms name columns through the map.
    m_searchTerms.parse(m_searchTerms.text(), m_headerColumns);
}

void CustomTreeFieldFilterProxyModel::setSearchText(const QString& text)
{
    m_searchTerms.parse(text, m_headerColumns);
    setFilterRegExp(text);
}

QStringList CustomTreeFieldFilterProxyModel::searchTerms() const
{
    if (m_searchTerms.text().isEmpty())
        return {};
    const QString separator = filter::configMap().value(UI_FILTER_TERM_SEPARATOR.key);
    return m_searchTerms.text().split(separator, Qt::KeepEmptyParts);
}

void CustomTreeFieldFilterProxyModel::setEqualityColumn(int column, const QVariant& value)
{
    m_equalityColumn = column;
    m_equalityValue = value;
    invalidate();
}

void CustomTreeFieldFilterProxyModel::setValueListColumn(int column, const QStringList& values)
{
    m_valueListColumn = values.isEmpty() ? -1 : column;
    m_valueList = values;
    invalidate();
}

bool CustomTreeFieldFilterProxyModel::filterAcceptsRow(int sourceRow,
                                                       const QModelIndex& sourceParent) const
{
    if (!m_treeModel)
        return true;
    // Cells straight from the row's item: no index or value copy per cell.
    const auto item = m_treeModel->itemFromIndex(m_treeModel->index(sourceRow, 0, sourceParent));
    if (!item)
        return true;
    // Group rows hold no value past their key and are always shown.
    if (!item->valueRef(1).isValid())
        return true;
    if (m_valueListColumn != -1 && m_valueListColumn < m_treeModel->columnCount() &&
        !m_valueList.isEmpty() &&
        !m_valueList.contains(item->valueRef(m_valueListColumn).toString()))
        return false;
    if (m_equalityColumn != -1 && item->valueRef(m_equalityColumn) != m_equalityValue)
        return false;
    if (m_searchTerms.isEmpty())
        return true;
    return m_searchTerms.accepts(
        m_searchColumns, [&item](int column) -> const QVariant& { return item->valueRef(column); },
        [&]() -> QVariant {
            return m_treeModel->itemValue(sourceParent.siblingAtColumn(0), Qt::DisplayRole);
        });
}

bool CustomTreeFieldFilterProxyModel::lessThan(const QModelIndex& left,
                                               const QModelIndex& right) const
{
    if (!m_treeModel)
        return false;
    // Groups keep the level's own group order in either direction; records sort by value.
    // Siblings are either all groups or all records, so the rank only keeps the order strict
    // for odd sources.
    const bool leftGroup = m_treeModel->isGroupIndex(left);
    const bool rightGroup = m_treeModel->isGroupIndex(right);
    if (leftGroup || rightGroup) {
        if (leftGroup != rightGroup)
            return leftGroup == (sortOrder() == Qt::AscendingOrder);
        return sortOrder() == Qt::AscendingOrder ? left.row() < right.row()
                                                 : right.row() < left.row();
    }
    return generalValueLess(m_treeModel->itemValue(left, Qt::EditRole),
                            m_treeModel->itemValue(right, Qt::EditRole));
}

} // namespace model
