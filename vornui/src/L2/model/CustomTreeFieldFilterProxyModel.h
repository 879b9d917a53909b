#pragma once

#include "model/FieldFilterProxyModelTerms.h"

#include <QSortFilterProxyModel>

namespace model {

class VornItemCustomTreeProxyModel;

// Filters and sorts the grouping tree of a list dock: a value list on one column (the status
// buttons), an equality on another (the user's own jobs) and the search terms.
class CustomTreeFieldFilterProxyModel : public QSortFilterProxyModel
{
public:
    explicit CustomTreeFieldFilterProxyModel(const QList<int>& searchColumns,
                                             QObject* parent = nullptr);
    ~CustomTreeFieldFilterProxyModel() override;

    // Only a grouping tree can be the source.
    void setSourceModel(QAbstractItemModel* sourceModel) override;

    void setSearchText(const QString& text);
    QStringList searchTerms() const;
    // -1 switches the test off.
    void setEqualityColumn(int column, const QVariant& value);
    int equalityColumn() const { return m_equalityColumn; }
    QVariant equalityValue() const { return m_equalityValue; }
    // An empty list switches the test off.
    void setValueListColumn(int column, const QStringList& values);
    int valueListColumn() const { return m_valueListColumn; }
    QStringList valueList() const { return m_valueList; }

    VornItemCustomTreeProxyModel* treeModel() const { return m_treeModel; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void rebuildHeaderMap();

    QMap<QString, int> m_headerColumns;
    QList<int> m_searchColumns;
    VornItemCustomTreeProxyModel* m_treeModel = nullptr;
    FieldFilterTerms m_searchTerms;
    QVariant m_equalityValue;
    QStringList m_valueList;
    int m_valueListColumn = -1;
    int m_equalityColumn = -1;
};

} // namespace model
