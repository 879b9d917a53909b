/*
 * Keeps records as rows under a hidden root item, whose own cells serve as the column headers. The
 * index methods turn an index into an item through itemOf, so top-level and nested rows share one
 * path. refresh merges a batch by key, appending rows for unknown keys and rewriting cells in
 * place, while removeItems takes rows out again through removeRows. m_rowKeys (row to key text)
 * and m_rowByKey (key text to row) mirror the top-level rows, so code that adds or removes such
 * rows must update both.
 */
#include "model/VornItemModel.h"

#include <QSet>

#include <algorithm>

namespace model {

namespace {
const QVector<int> CELL_ROLES{Qt::DisplayRole, Qt::EditRole};
}

// The default background function returns an empty QVariant, so data() can call it without testing
// whether one was set.
VornItemModel::VornItemModel(const QList<QString>& columnNames, QObject* parent)
    : QAbstractItemModel(parent)
    , m_backgroundFunction([](const ItemPtr&) { return QVariant(); })
{
    for (const QString& name : columnNames)
        m_headerValues.append(name);
    // The root's cell count is the model's column count, which is why the header names must be
    // collected first.
    m_root = std::make_shared<type::VornItem>(m_headerValues, nullptr);
}

VornItemModel::~VornItemModel() = default;

// An invalid index stands for the root, which lets callers handle the top level without a special
// case. Other indexes carry a raw pointer that doesn't keep the item alive; shared_from_this turns
// it back into shared ownership, so the item must still exist.
VornItemModel::ItemPtr VornItemModel::itemOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root;
    return static_cast<type::VornItem*>(index.internalPointer())->shared_from_this();
}

VornItemModel::ItemPtr VornItemModel::itemFromIndex(const QModelIndex& index) const
{
    return itemOf(index);
}

QModelIndex VornItemModel::indexOfKey(const QVariant& key) const
{
    const auto it = m_rowByKey.constFind(keyText(key));
    return it == m_rowByKey.cend() ? QModelIndex() : index(it.value(), 0);
}

QModelIndex VornItemModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, the usual Qt convention for trees; rowCount applies the same
    // rule.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    const ItemPtr child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child.get()) : QModelIndex();
}

QModelIndex VornItemModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const ItemPtr parentItem = itemOf(index)->parent();
    // The root has no index of its own, so rows directly below it report an invalid parent.
    if (!parentItem || parentItem == m_root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem.get());
}

int VornItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return itemOf(parent)->childCount();
}

int VornItemModel::columnCount(const QModelIndex&) const
{
    return m_root->columnCount();
}

QVariant VornItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return itemOf(index)->data(index.column());
    case Qt::BackgroundRole:
        return m_backgroundFunction(itemOf(index));
    default:
        return QVariant();
    }
}

bool VornItemModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!itemOf(index)->setData(index.column(), value))
        return false;
    emit dataChanged(index, index, CELL_ROLES);
    return true;
}

QVariant VornItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return m_root->data(section);
}

bool VornItemModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role)
{
    // The write is the last operand, so a wrong orientation or role returns before the header is
    // touched.
    if (orientation != Qt::Horizontal || role != Qt::EditRole || !m_root->setData(section, value))
        return false;
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

Qt::ItemFlags VornItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

bool VornItemModel::insertRows(int row, int count, const QModelIndex& parent)
{
    const ItemPtr item = itemOf(parent);
    // A row equal to the child count is allowed and appends.
    if (count <= 0 || row < 0 || row > item->childCount())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    const bool inserted = item->insertChildren(row, count, m_root->columnCount());
    // Only top-level rows are keyed. Blank keys keep m_rowKeys aligned with the rows: two rows
    // inserted at 1 into a, b give a, blank, blank, b, and reindexFrom moves b from 1 to 3.
    if (inserted && !parent.isValid()) {
        m_rowKeys.insert(row, count, QString());
        reindexFrom(row);
    }
    endInsertRows();
    return inserted;
}

bool VornItemModel::removeRows(int row, int count, const QModelIndex& parent)
{
    const ItemPtr item = itemOf(parent);
    if (count <= 0 || row < 0 || row + count > item->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    const bool removed = item->removeChildren(row, count);
    // The removed keys must leave m_rowByKey while m_rowKeys still lists them, because reindexFrom
    // only rewrites surviving keys. Taking row 1 from a, b, c drops b and moves c from 2 to 1.
    if (removed && !parent.isValid()) {
        for (int i = row; i < row + count; ++i)
            m_rowByKey.remove(m_rowKeys.at(i));
        m_rowKeys.remove(row, count);
        reindexFrom(row);
    }
    endRemoveRows();
    return removed;
}

bool VornItemModel::insertColumns(int column, int count, const QModelIndex& parent)
{
    if (count <= 0 || column < 0 || column > m_root->columnCount())
        return false;
    beginInsertColumns(parent, column, column + count - 1);
    const bool inserted = m_root->insertColumns(column, count);
    endInsertColumns();
    return inserted;
}

bool VornItemModel::removeColumns(int column, int count, const QModelIndex& parent)
{
    if (count <= 0 || column < 0 || column + count > m_root->columnCount())
        return false;
    beginRemoveColumns(parent, column, column + count - 1);
    const bool removed = m_root->removeColumns(column, count);
    endRemoveColumns();
    // Without columns the rows have no cells left to show, so they go too, in a separate removal
    // begun after the column signals have ended.
    if (removed && m_root->columnCount() == 0 && rowCount() > 0)
        removeRows(0, rowCount(), QModelIndex());
    return removed;
}

QVector<VornItemModel::ItemPtr> VornItemModel::items() const
{
    const auto& children = m_root->children();
    return QVector<ItemPtr>(children.begin(), children.end());
}

// Works in two passes: the first settles the row of each entry and inserts the new rows, the
// second writes cells and records and collects what to announce.
void VornItemModel::refresh(const type::VornItemModelData& batch)
{
    const int columns = m_root->columnCount();

    // New keys become rows at the end, in the batch's key order, announced at once. An entry
    // without its record is no row: every row holds one.
    // Each key's text is made once per batch: the row of every entry, -1 for a new one.
    QVector<QString> newKeys;
    QVector<int> rowOfEntry;
    rowOfEntry.reserve(batch.size());
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        if (!it->element) {
            // The placeholder keeps rowOfEntry in step with the batch, since the second pass looks
            // rows up by entry position.
            rowOfEntry.append(-1);
            continue;
        }
        QString key = keyText(it.key());
        const auto found = m_rowByKey.constFind(key);
        if (found != m_rowByKey.cend()) {
            rowOfEntry.append(found.value());
            continue;
        }
        // Predicts the row before it exists: with 5 rows present, the first new key gets 5 and the
        // second 6, matching first + i below.
        rowOfEntry.append(m_root->childCount() + newKeys.size());
        newKeys.append(std::move(key));
    }
    // An empty range must not reach beginInsertRows, as its last row would come before its first.
    if (!newKeys.isEmpty()) {
        const int first = m_root->childCount();
        beginInsertRows(QModelIndex(), first, first + newKeys.size() - 1);
        m_root->insertChildren(first, newKeys.size(), columns);
        m_rowKeys.reserve(m_rowKeys.size() + newKeys.size());
        m_rowByKey.reserve(m_rowKeys.size() + newKeys.size());
        // Both key lookups are filled before endInsertRows, so a slot reacting to the insertion
        // can already find the new rows by key. Their cells are written later and reported through
        // dataChanged.
        for (int i = 0; i < newKeys.size(); ++i) {
            m_rowKeys.append(newKeys.at(i));
            m_rowByKey.insert(newKeys.at(i), first + i);
        }
        endInsertRows();
    }

    // Cells change in place; one dataChanged per run of adjacent rows.
    struct Change
    {
        int row;
        int firstColumn;
        int lastColumn;
    };
    std::vector<Change> changes;
    changes.reserve(size_t(batch.size()));
    int entry = 0;
    // The entry counter advances for skipped entries as well, or later ones would read the wrong
    // row.
    for (auto it = batch.cbegin(); it != batch.cend(); ++it, ++entry) {
        if (!it->element)
            continue;
        const int row = rowOfEntry.at(entry);
        const ItemPtr item = m_root->child(row);
        // Starts as an empty span, first past the end and last at -1, so min and max narrow it to
        // the cells written. Writing columns 2 and 5 gives 2 to 5; a last column still at -1 means
        // nothing to announce.
        Change change{row, columns, -1};
        for (auto cell = it->values.cbegin(); cell != it->values.cend(); ++cell) {
            if (cell.key() < 0 || cell.key() >= columns)
                continue;
            item->setData(cell.key(), cell.value());
            change.firstColumn = std::min(change.firstColumn, cell.key());
            change.lastColumn = std::max(change.lastColumn, cell.key());
        }
        item->setElement(it->element);
        item->shareTextsWithRecord();
        // The estimate and average may be rewritten when a job record is replaced.
        if (it->element->asJob() && columns > 9) {
            // Widens the span to include columns 6 to 9: a job with only column 3 written
            // announces 3 to 9, and one with no cells written announces 6 to 9.
            change.firstColumn = std::min(change.firstColumn, 6);
            change.lastColumn = std::max(change.lastColumn, 9);
        }
        if (change.lastColumn >= 0)
            changes.push_back(change);
    }
    // The batch runs in key order, which need not be row order, and the run search below only
    // compares neighbours.
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.row < b.row; });
    // Changed rows 3, 4, 5 and 8 give two signals, 3 to 5 and 8. A run announces the union of its
    // columns, so spans 1 to 2 and 4 to 5 become 1 to 5, including cells that did not change.
    for (size_t i = 0; i < changes.size();) {
        size_t end = i + 1;
        int firstColumn = changes[i].firstColumn;
        int lastColumn = changes[i].lastColumn;
        while (end < changes.size() && changes[end].row == changes[end - 1].row + 1) {
            firstColumn = std::min(firstColumn, changes[end].firstColumn);
            lastColumn = std::max(lastColumn, changes[end].lastColumn);
            ++end;
        }
        emit dataChanged(index(changes[i].row, firstColumn),
                         index(changes[end - 1].row, lastColumn), CELL_ROLES);
        i = end;
    }
}

// Finds rows by the id in their column 0, compared as key text. Repeated ids collapse in the set,
// and ids without a row are ignored.
void VornItemModel::removeItems(const QList<QVariant>& ids)
{
    if (ids.isEmpty())
        return;
    QSet<QString> wanted;
    for (const QVariant& id : ids)
        wanted.insert(keyText(id));

    // Filled in ascending order by the walk, which the search for adjacent rows relies on.
    QVector<int> rows;
    const auto& children = m_root->children();
    for (size_t row = 0; row < children.size(); ++row) {
        if (wanted.contains(keyText(children[row]->data(0))))
            rows.append(int(row));
    }
    // Last run first, so earlier rows keep their numbers while runs go.
    for (int end = rows.size(); end > 0;) {
        // With rows 2, 3 and 7, the first pass removes 7 alone and the second removes two rows
        // from 2.
        int start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        removeRows(rows[start], end - start, QModelIndex());
        end = start;
    }
}

// Expects m_rowKeys to be up to date already. Rows before the given one kept their numbers, and
// blank keys belong to rows inserted without a record, so they get no lookup entry.
void VornItemModel::reindexFrom(int row)
{
    for (int i = row; i < m_rowKeys.size(); ++i) {
        if (!m_rowKeys.at(i).isEmpty())
            m_rowByKey.insert(m_rowKeys.at(i), i);
    }
}

} // namespace model
