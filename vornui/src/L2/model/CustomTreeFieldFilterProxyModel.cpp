#include "model/CustomTreeFieldFilterProxyModel.h"

#include "config/ConfigDefinitions.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "util/Assert.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <vector>

namespace model {

namespace {

using ItemPtr = std::shared_ptr<type::VornItem>;
// A record row: its item and its parent's (null at the top level).
using RowKey = QPair<const type::VornItem*, const type::VornItem*>;

// Long enough that a slice does real work, short enough that a key waits for it unnoticed.
constexpr qint64 kSliceNs = 4000000;
constexpr size_t kRowsBetweenClockLooks = 32;

// The terms' answer for a record row; the parent's key (a group row's label selects its
// members) is only looked at when a plain term is found in none of the row's own cells.
bool termsAccept(const FieldFilterTerms& terms, const QList<int>& searchColumns,
                 const type::VornItem& item, const type::VornItem* parent)
{
    return terms.accepts(
        searchColumns, [&item](int column) -> const QVariant& { return item.valueRef(column); },
        [parent]() -> QVariant { return parent ? parent->valueRef(0) : QVariant(); });
}

} // namespace

// A search text being tested on the record rows as they stood when the first of a run of
// superseding passes began.
struct CustomTreeFieldFilterProxyModel::Pass
{
    struct Row
    {
        // Held, so that no other row can take an address while the answers are keyed by it.
        ItemPtr item;
        ItemPtr parent;
    };

    quint64 serial = 0;
    QString text;
    FieldFilterTerms terms;
    // The record rows are walked once per run of passes: a newer text superseding this one
    // tests the same rows rather than walking the tree again.
    std::shared_ptr<const std::vector<Row>> rowList;
    size_t next = 0;
    QHash<RowKey, bool> answers;
    // Items whose values or place changed once the pass began: tested afresh when it applies.
    QSet<const type::VornItem*> distrusted;
};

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
    for (const QMetaObject::Connection& connection : qAsConst(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_treeModel = tree;
    QSortFilterProxyModel::setSourceModel(sourceModel);
    connectSource();
    // A running pass starts again over the new rows, its fields named through the new headers.
    if (m_pass)
        startPass(m_pass->text, true);
}

void CustomTreeFieldFilterProxyModel::connectSource()
{
    // Changes while a pass runs: the source answers the filter's own questions as they come
    // (with the terms shown until the pass applies); the pass stops trusting what it knew of
    // the rows concerned.
    m_sourceConnections
        << connect(m_treeModel, &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                       distrustRows(topLeft.parent(), topLeft.row(), bottomRight.row(), false);
                   })
        << connect(m_treeModel, &QAbstractItemModel::rowsInserted, this,
                   [this](const QModelIndex& parent, int first, int last) {
                       distrustRows(parent, first, last, true);
                   })
        << connect(m_treeModel, &QAbstractItemModel::modelReset, this, [this] {
               // New group rows throughout: the pass starts again over them.
               if (m_pass)
                   startPass(m_pass->text, true);
           });
}

void CustomTreeFieldFilterProxyModel::distrustRows(const QModelIndex& parent, int first, int last,
                                                   bool withChildren)
{
    if (!m_pass)
        return;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_treeModel->index(row, 0, parent);
        if (const ItemPtr item = m_treeModel->itemFromIndex(index))
            m_pass->distrusted.insert(item.get());
        // Rows placed under a new group arrive with it, in one insertion.
        if (withChildren && m_treeModel->hasChildren(index))
            distrustRows(index, 0, m_treeModel->rowCount(index) - 1, true);
    }
}

void CustomTreeFieldFilterProxyModel::startPass(const QString& text, bool walkAgain)
{
    auto pass = std::make_unique<Pass>();
    pass->text = text;
    pass->terms.parse(text, m_headerColumns);
    // Rows changed since the walk are tested afresh by this pass; rows added since have no
    // answer and are tested when it applies.
    if (!walkAgain && m_pass)
        pass->rowList = m_pass->rowList;
    if (m_treeModel && !pass->terms.isEmpty() && !pass->rowList) {
        auto walkedRows = std::make_shared<std::vector<Pass::Row>>();
        std::vector<Pass::Row>& rows = *walkedRows;
        const auto collect = [this, &rows](const QModelIndex& parent, const auto& self) -> void {
            const ItemPtr parentItem =
                parent.isValid() ? m_treeModel->itemFromIndex(parent) : nullptr;
            for (int row = 0, count = m_treeModel->rowCount(parent); row < count; ++row) {
                const QModelIndex index = m_treeModel->index(row, 0, parent);
                if (!m_treeModel->isGroupIndex(index))
                    rows.push_back({m_treeModel->itemFromIndex(index), parentItem});
                if (m_treeModel->hasChildren(index))
                    self(index, self);
            }
        };
        collect(QModelIndex(), collect);
        pass->rowList = std::move(walkedRows);
    }
    if (pass->rowList && !pass->terms.isEmpty())
        pass->answers.reserve(int(pass->rowList->size()));
    pass->serial = ++m_passSerial;
    m_pass = std::move(pass);
    scheduleSlice();
}

void CustomTreeFieldFilterProxyModel::scheduleSlice()
{
    // Queued behind the input and paints that came meanwhile, ahead of the idle-time timers
    // (which a busy window reaches late).
    const quint64 serial = m_pass->serial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (m_pass && m_pass->serial == serial)
                runSlice();
        },
        Qt::QueuedConnection);
}

void CustomTreeFieldFilterProxyModel::runSlice()
{
    Pass& pass = *m_pass;
    QElapsedTimer clock;
    clock.start();
    // No terms: every row is shown, nothing to test.
    const size_t rowCount = pass.rowList && !pass.terms.isEmpty() ? pass.rowList->size() : 0;
    while (pass.next < rowCount) {
        const Pass::Row& row = (*pass.rowList)[pass.next++];
        pass.answers.insert(RowKey(row.item.get(), row.parent.get()),
                            termsAccept(pass.terms, m_searchColumns, *row.item, row.parent.get()));
        if (pass.next % kRowsBetweenClockLooks == 0 && clock.nsecsElapsed() > kSliceNs) {
            scheduleSlice();
            return;
        }
    }
    // Every row has its answer: the list changes in one go.
    const std::unique_ptr<Pass> done = std::move(m_pass);
    m_searchTerms = done->terms;
    m_applying = done.get();
    setFilterRegExp(done->text);
    m_applying = nullptr;
}

void CustomTreeFieldFilterProxyModel::dropPass()
{
    m_pass.reset();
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
    dropPass();
    m_searchTerms.parse(text, m_headerColumns);
    setFilterRegExp(text);
}

void CustomTreeFieldFilterProxyModel::setSearchTextInSlices(const QString& text)
{
    startPass(text, false);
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
    const ItemPtr parent = sourceParent.isValid() ? m_treeModel->itemFromIndex(sourceParent)
                                                  : nullptr;
    if (m_applying && !m_applying->distrusted.contains(item.get())) {
        const auto answer = m_applying->answers.constFind(RowKey(item.get(), parent.get()));
        if (answer != m_applying->answers.cend())
            return answer.value();
    }
    return termsAccept(m_searchTerms, m_searchColumns, *item, parent.get());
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
