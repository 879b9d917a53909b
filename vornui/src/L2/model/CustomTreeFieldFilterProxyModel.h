#pragma once

#include "model/FieldFilterProxyModelTerms.h"

#include <QSortFilterProxyModel>

#include <memory>

namespace model {

class VornItemCustomTreeProxyModel;

// Filters and sorts the grouping tree of a list dock: a value list on one column (the status
// buttons), an equality on another (the user's own jobs) and the search terms.
// Typed search text is tested in a pass over the record rows that runs in short slices between
// the window's events; the list changes once, when every row has its answer.
class CustomTreeFieldFilterProxyModel : public QSortFilterProxyModel
{
public:
    explicit CustomTreeFieldFilterProxyModel(const QList<int>& searchColumns,
                                             QObject* parent = nullptr);
    ~CustomTreeFieldFilterProxyModel() override;

    // Only a grouping tree can be the source.
    void setSourceModel(QAbstractItemModel* sourceModel) override;

    // Filters at once; a running pass is dropped.
    void setSearchText(const QString& text);
    // Filters once a pass in slices has tested every record row; a newer text (in slices or
    // not) supersedes the running pass. Until then the list keeps its current filter.
    void setSearchTextInSlices(const QString& text);
    bool searchPending() const { return m_pass != nullptr; }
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
    struct Pass;

    void rebuildHeaderMap();
    void connectSource();
    void startPass(const QString& text, bool walkAgain);
    void scheduleSlice();
    void runSlice();
    void dropPass();
    void distrustRows(const QModelIndex& parent, int first, int last, bool withChildren);

    QMap<QString, int> m_headerColumns;
    QList<int> m_searchColumns;
    VornItemCustomTreeProxyModel* m_treeModel = nullptr;
    FieldFilterTerms m_searchTerms;
    QVariant m_equalityValue;
    QStringList m_valueList;
    int m_valueListColumn = -1;
    int m_equalityColumn = -1;
    std::unique_ptr<Pass> m_pass;
    quint64 m_passSerial = 0;
    // While a finished pass applies: its answers stand in for the terms where they hold.
    const Pass* m_applying = nullptr;
    QList<QMetaObject::Connection> m_sourceConnections;
};

} // namespace model
