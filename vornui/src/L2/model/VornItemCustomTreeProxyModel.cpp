/*
 * Arranges records in a tree of groups, one depth per level function, with a leaf at each path a
 * record's keys name. rebuildTree() builds it whole under a model reset. refresh() edits it in
 * place: it compares the paths each record wants with those it has, removes and places leaves,
 * prunes emptied groups and then announces changed rows. m_root owns the nodes, while m_rowsById
 * and the groups tables hold plain pointers to them, so nodes must leave those tables before they
 * are destroyed. m_keyMap finds an item by its id text.
 */
#include "model/VornItemCustomTreeProxyModel.h"

#include "model/VornItemModel.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"
#include "util/Assert.h"
#include "util/TimeText.h"

#include <algorithm>
#include <unordered_map>

namespace model {

namespace {

const QVector<int> TREE_CELL_ROLES{Qt::DisplayRole, Qt::EditRole};
// The job list's estimate and average columns, which a job record's replacement computes.
constexpr int TREE_ETA_COLUMN = type::list::kJobEtaColumn;
constexpr int TREE_AVERAGE_COLUMN = type::list::kJobAverageColumn;

// The key under which a row's item is filed in m_keyMap and m_rowsById. It goes through the same
// keyText() as the lookups by id, so both sides agree.
QString idTextOf(const std::shared_ptr<type::VornItem>& item)
{
    return VornItemModel::keyText(item->data(0));
}

} // namespace

// One row of the tree. Leaves and job copies show a record's item (shared with the source
// model); group rows own an item holding their key in column 0. Rows know their position, so
// parent() costs nothing, and groups find their sub-groups by key.
struct VornItemCustomTreeProxyModel::Node
{
    Node* parent = nullptr;
    // Held by pointer so that a node keeps its address while its siblings shift; model indexes
    // carry that address as their internal pointer.
    std::vector<std::unique_ptr<Node>> children;
    ItemPtr item;
    // Sub-groups by groupKeyText(), pointing into children; forget() takes an entry out before its
    // node goes.
    QHash<QString, Node*> groups;
    int row = 0;
    int leaves = 0;
    bool leavesStale = true;
    bool group = false;
    // Marks a job repeated under its leader. Such rows have no group path of their own, so
    // refresh() leaves them out when it compares paths.
    bool copy = false;

    // Leaves at any depth; an empty group counts none, a leaf with job copies counts them.
    int leafCount()
    {
        if (leavesStale) {
            if (children.empty()) {
                // A leaf with three job copies therefore counts 3, not 4.
                leaves = group ? 0 : 1;
            } else {
                leaves = 0;
                for (const auto& child : children)
                    leaves += child->leafCount();
            }
            leavesStale = false;
        }
        return leaves;
    }

    // A stale node's ancestors are stale too, so the walk may stop at the first one.
    void markStale()
    {
        // leafCount() freshens the children before it clears its own flag, so no fresh node has a
        // stale child.
        for (Node* node = this; node && !node->leavesStale; node = node->parent)
            node->leavesStale = true;
    }

    // Rows store their position, so an insertion or removal in the middle must renumber from its
    // first row before views are told it is done.
    void renumberFrom(size_t first)
    {
        for (size_t i = first; i < children.size(); ++i)
            children[i]->row = int(i);
    }

    // Appends without any model signal. For a parent already in the tree, the caller must be
    // inside a model reset or a beginInsertRows()/endInsertRows() pair.
    Node* adopt(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        Node* raw = child.get();
        children.push_back(std::move(child));
        markStale();
        return raw;
    }
};

VornItemCustomTreeProxyModel::VornItemCustomTreeProxyModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_backgroundFunction([](const ItemPtr&) { return QVariant(); })
{
}

VornItemCustomTreeProxyModel::~VornItemCustomTreeProxyModel() = default;

// An invalid index stands for the root, which is null until the first build, so callers that
// accept one check m_root first.
VornItemCustomTreeProxyModel::Node*
VornItemCustomTreeProxyModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

// The root maps to the invalid index, Qt's sign for the top level. Other nodes use their stored
// row, which must be current.
QModelIndex VornItemCustomTreeProxyModel::indexOf(const Node* node, int column) const
{
    if (!node || node == m_root.get())
        return QModelIndex();
    return createIndex(node->row, column, const_cast<Node*>(node));
}

QModelIndex VornItemCustomTreeProxyModel::index(int row, int column,
                                                const QModelIndex& parent) const
{
    if (!m_root || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const Node* node = nodeOf(parent);
    if (row < 0 || row >= int(node->children.size()) || column < 0)
        return QModelIndex();
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex VornItemCustomTreeProxyModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    return indexOf(nodeOf(index)->parent);
}

int VornItemCustomTreeProxyModel::rowCount(const QModelIndex& parent) const
{
    if (!m_root || (parent.isValid() && parent.column() != 0))
        return 0;
    return int(nodeOf(parent)->children.size());
}

// The root's item holds the header texts, and its width counts for rows at every depth.
int VornItemCustomTreeProxyModel::columnCount(const QModelIndex&) const
{
    return m_root ? m_root->item->columnCount() : 0;
}

bool VornItemCustomTreeProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant VornItemCustomTreeProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    Node* node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The key "high" over 12 leaves reads "high (12)". A group with an invalid key stays
        // blank, without a count.
        if (node->group && index.column() == 0) {
            const QVariant& key = node->item->valueRef(0);
            if (!key.isValid())
                return QVariant();
            return QStringLiteral("%1 (%2)").arg(key.toString()).arg(node->leafCount());
        }
        return node->item->data(index.column());
    case Qt::BackgroundRole:
        return m_backgroundFunction ? m_backgroundFunction(node->item) : QVariant();
    default:
        return QVariant();
    }
}

// Gives the stored value by reference and without the count data() adds to a group's label: "high"
// rather than "high (12)".
const QVariant& VornItemCustomTreeProxyModel::itemValue(const QModelIndex& index, int role) const
{
    static const QVariant invalid;
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return invalid;
    return nodeOf(index)->item->valueRef(index.column());
}

VornItemCustomTreeProxyModel::ItemPtr
VornItemCustomTreeProxyModel::itemFromIndex(const QModelIndex& index) const
{
    const Node* node = m_root ? nodeOf(index) : nullptr;
    return node ? node->item : nullptr;
}

bool VornItemCustomTreeProxyModel::isGroupIndex(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->group;
}

// One id can have several rows: one for each group path it is filed under and one for each copy
// under a leader job.
QList<QModelIndex> VornItemCustomTreeProxyModel::indexesOfId(const QVariant& id) const
{
    QList<QModelIndex> indexes;
    const auto it = m_rowsById.constFind(VornItemModel::keyText(id));
    if (it != m_rowsById.cend()) {
        for (const Node* node : it.value())
            indexes.append(indexOf(node));
    }
    return indexes;
}

bool VornItemCustomTreeProxyModel::containsId(const QVariant& id) const
{
    const auto it = m_rowsById.constFind(VornItemModel::keyText(id));
    return it != m_rowsById.cend() && !it.value().empty();
}

VornItemCustomTreeProxyModel::ItemPtr
VornItemCustomTreeProxyModel::itemOfId(const QVariant& id) const
{
    return m_keyMap.value(VornItemModel::keyText(id));
}

bool VornItemCustomTreeProxyModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    // An invalid index reaches the root with column -1, which the item refuses, so headers cannot
    // be changed this way. A leaf's item may be shared with the source model and with the record's
    // other rows, which then hold the new value too.
    if (!m_root || !nodeOf(index)->item->setData(index.column(), value))
        return false;
    if (!m_resetPending)
        emit dataChanged(index, index, TREE_CELL_ROLES);
    return true;
}

QVariant VornItemCustomTreeProxyModel::headerData(int section, Qt::Orientation orientation,
                                                  int role) const
{
    if (!m_root || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return m_root->item->data(section);
}

bool VornItemCustomTreeProxyModel::setHeaderData(int section, Qt::Orientation orientation,
                                                 const QVariant& value, int role)
{
    if (!m_root || orientation != Qt::Horizontal || role != Qt::EditRole ||
        !m_root->item->setData(section, value))
        return false;
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

Qt::ItemFlags VornItemCustomTreeProxyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
    // Views then never expand (and track) record rows: an expand-all over 50 000 leaves would
    // otherwise hold a persistent index per row, and every removal walks them all.
    const Node* node = nodeOf(index);
    if (!node->group && node->children.empty() && !m_jobListAsTree)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool VornItemCustomTreeProxyModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (!m_root || count < 1)
        return false;
    Node* node = nodeOf(parent);
    if (row < 0 || row > int(node->children.size()))
        return false;
    // Qt takes an inclusive range: 3 rows at position 2 are rows 2 to 4.
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // These rows are blank, own their items and are not entered in m_rowsById, so lookups by
        // id do not find them.
        auto child = std::make_unique<Node>();
        child->item = std::make_shared<type::VornItem>(QVector<QVariant>(columnCount()), nullptr);
        child->parent = node;
        node->children.insert(node->children.begin() + row + i, std::move(child));
    }
    node->renumberFrom(size_t(row));
    node->markStale();
    endInsertRows();
    return true;
}

bool VornItemCustomTreeProxyModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_root || row < 0 || count < 1)
        return false;
    Node* node = nodeOf(parent);
    if (row + count > int(node->children.size()))
        return false;
    // The nodes are gathered first because positions shift as rows go. removeNodes() sends the
    // model signals itself.
    std::vector<Node*> doomed;
    for (int i = row; i < row + count; ++i)
        doomed.push_back(node->children[size_t(i)].get());
    removeNodes(doomed);
    return true;
}

bool VornItemCustomTreeProxyModel::insertColumns(int column, int count, const QModelIndex& parent)
{
    if (!m_root || count < 1 || column < 0 || column > columnCount())
        return false;
    beginInsertColumns(parent, column, column + count - 1);
    // Leaves show the source model's items, which change their columns with it.
    std::function<void(Node*)> widen = [&](Node* node) {
        // A record filed in two groups has two leaves over one item, so widening leaves here would
        // also widen that item twice.
        if (node->group || node == m_root.get())
            node->item->insertColumns(column, count);
        for (const auto& child : node->children)
            widen(child.get());
    };
    widen(m_root.get());
    endInsertColumns();
    return true;
}

bool VornItemCustomTreeProxyModel::removeColumns(int column, int count, const QModelIndex& parent)
{
    if (!m_root || count < 1 || column < 0 || column + count > columnCount())
        return false;
    beginRemoveColumns(parent, column, column + count - 1);
    std::function<void(Node*)> narrow = [&](Node* node) {
        if (node->group || node == m_root.get())
            node->item->removeColumns(column, count);
        for (const auto& child : node->children)
            narrow(child.get());
    };
    narrow(m_root.get());
    endRemoveColumns();
    // Without columns there is nothing left to show, so the rows go too, and with them their
    // entries in m_rowsById.
    if (columnCount() == 0 && rowCount() > 0)
        removeRows(0, rowCount(), QModelIndex());
    return true;
}

void VornItemCustomTreeProxyModel::setSourceModel(QAbstractItemModel* model)
{
    if (!model)
        return;
    m_sourceModel = model;
    // Null for any other kind of model. A rebuild then yields no rows, and refresh() makes items
    // of its own.
    m_flatSource = qobject_cast<VornItemModel*>(model);
    rebuildTree();
}

void VornItemCustomTreeProxyModel::addLevel(const LevelKeyFunction& key,
                                            const GroupOrder& groupOrder)
{
    // refresh() reads the levels too, so follow a change with applyLevels() before the next
    // update; otherwise updated records are filed by the new levels while the rest keep their old
    // places.
    m_levels.append(LevelFunction(key, groupOrder));
}

void VornItemCustomTreeProxyModel::clearLevels()
{
    m_levels.clear();
}

void VornItemCustomTreeProxyModel::applyLevels()
{
    if (m_sourceModel)
        rebuildTree();
}

void VornItemCustomTreeProxyModel::setJobListAsTree(bool asTree)
{
    if (asTree == m_jobListAsTree)
        return;
    // Both attachJobChildren() and flags() depend on this, so the tree is rebuilt under a reset
    // and views read the flags again.
    m_jobListAsTree = asTree;
    if (m_sourceModel)
        rebuildTree();
}

void VornItemCustomTreeProxyModel::setBackgroundFunction(const BackgroundFunction& function)
{
    m_backgroundFunction = function;
}

void VornItemCustomTreeProxyModel::clear()
{
    // Sends the next refresh() that carries a record through rebuildTree() when a source is set.
    // Until then setData() announces no changes.
    m_resetPending = true;
    beginResetModel();
    m_rowsById.clear();
    m_keyMap.clear();
    m_childJobsByParent.clear();
    endResetModel();
}

// Gives the text under which a parent finds its sub-group: the number 5 and the text "5" both give
// "5" and share one group.
QString VornItemCustomTreeProxyModel::groupKeyText(const QVariant& key)
{
    // Group keys compare by QVariant equality, which converts numbers and texts; an invalid
    // key is a group of its own.
    return key.isValid() ? key.toString() : QStringLiteral("\x01");
}

void VornItemCustomTreeProxyModel::rebuildTree()
{
    // Needs m_sourceModel. The reset lets views drop their indexes before the old nodes go, and
    // m_rowsById is emptied before its pointers dangle. m_childJobsByParent is kept, since job
    // families are learnt from updates and could not be recovered here.
    beginResetModel();
    m_rowsById.clear();
    m_keyMap.clear();

    QVector<QVariant> header;
    for (int section = 0; section < m_sourceModel->columnCount(); ++section)
        header.append(m_sourceModel->headerData(section, Qt::Horizontal, Qt::DisplayRole));
    m_root = std::make_unique<Node>();
    m_root->item = std::make_shared<type::VornItem>(header, nullptr);

    std::vector<ItemPtr> items;
    if (m_flatSource) {
        for (const ItemPtr& item : m_flatSource->items()) {
            items.push_back(item);
            // Every item is entered before the first leaf is built, so a leader finds child jobs
            // that come later in the list.
            m_keyMap.insert(idTextOf(item), item);
        }
    }
    if (m_levels.isEmpty()) {
        // A child job keeps its own top-level row and, in tree mode, appears again as a copy under
        // its leader.
        for (const ItemPtr& item : items)
            attachJobChildren(appendLeaf(m_root.get(), item, false));
    } else {
        buildLevel(m_root.get(), items, 0);
    }
    endResetModel();
}

// Files the items by their key at this level, makes one group per key in the level's order and
// recurses with that group's members; past the last level the items become leaves. With keys
// "high" and then "done", an item ends up under high, then done. Runs inside rebuildTree()'s
// reset, as nodes are adopted without signals.
void VornItemCustomTreeProxyModel::buildLevel(Node* parent, const std::vector<ItemPtr>& items,
                                              int level)
{
    static const QString source = QStringLiteral("L2/model/vornItemCustomTreeProxyModel");
    exception::assertCondition(!m_levels.isEmpty(), source, __LINE__,
                               QStringLiteral("Empty level functions"));
    if (level >= m_levels.size()) {
        for (const ItemPtr& item : items)
            attachJobChildren(appendLeaf(parent, item, false));
        return;
    }

    QMap<QVariant, std::vector<ItemPtr>> groups;
    for (const ItemPtr& item : items) {
        exception::assertCondition(item->element() != nullptr, source, __LINE__,
                                   QStringLiteral("Invalid VornItem Element"));
        const QVariant key = evaluateLevelScript(m_levels.at(level), item);
        // A list files the item under each of its texts: ["a", "b"] gives two leaves over one
        // item, and an empty list gives none.
        if (key.type() == QVariant::StringList) {
            for (const QString& text : key.toStringList())
                groups[text].push_back(item);
        } else {
            groups[key].push_back(item);
        }
    }

    const QVector<QVariant> emptyRow(columnCount());
    const std::vector<ItemPtr> none;
    // The order function decides which groups exist. A key it adds gets a group without members,
    // and items under a key it leaves out get no row.
    for (const QVariant& key : m_levels.at(level).groupOrder(groups.keys())) {
        const QString keyText = groupKeyText(key);
        // A key the order function repeats still gives one group.
        if (parent->groups.contains(keyText))
            continue;
        auto group = std::make_unique<Node>();
        QVector<QVariant> values = emptyRow;
        values[0] = key;
        group->item = std::make_shared<type::VornItem>(values, nullptr);
        group->group = true;
        Node* node = parent->adopt(std::move(group));
        parent->groups.insert(keyText, node);
        const auto members = groups.constFind(key);
        buildLevel(node, members == groups.cend() ? none : members.value(), level + 1);
    }
}

// Enters the new leaf in m_rowsById. As no signal is sent, the parent must be outside the tree or
// the model in a reset.
VornItemCustomTreeProxyModel::Node*
VornItemCustomTreeProxyModel::appendLeaf(Node* parent, const ItemPtr& item, bool copy)
{
    auto leaf = std::make_unique<Node>();
    leaf->item = item;
    leaf->copy = copy;
    Node* node = parent->adopt(std::move(leaf));
    m_rowsById[idTextOf(item)].push_back(node);
    return node;
}

// Adds a copy of each known child job under its leader: with 101 and 102 recorded for 100, the
// leaf of 100 gets two copies. Copies are not given children of their own, so this goes one level
// deep.
void VornItemCustomTreeProxyModel::attachJobChildren(Node* leaf)
{
    if (!m_jobListAsTree)
        return;
    const auto children = m_childJobsByParent.constFind(leaf->item->data(0).toInt());
    if (children == m_childJobsByParent.cend())
        return;
    for (int childId : children.value()) {
        const bool attached = std::any_of(leaf->children.begin(), leaf->children.end(),
                                          [childId](const std::unique_ptr<Node>& node) {
                                              return node->item->data(0) == QVariant(childId);
                                          });
        // A child whose item has not arrived yet is skipped; refresh() asks for a rebuild once it
        // does.
        const ItemPtr item = m_keyMap.value(QString::number(childId));
        if (!attached && item)
            appendLeaf(leaf, item, true);
    }
}

// Lists the group paths the item should have now, by the same keys buildLevel() uses. Each level
// extends each path by each of its keys: "a" and "b" followed by "x" gives a/x and b/x. An empty
// list at one level leaves no path, and so no row.
QVector<VornItemCustomTreeProxyModel::Path>
VornItemCustomTreeProxyModel::pathsOf(const ItemPtr& item) const
{
    // Starts from one empty path, so without levels the item belongs directly under the root.
    QVector<Path> paths{Path()};
    for (const LevelFunction& level : m_levels) {
        const QVariant key = evaluateLevelScript(level, item);
        QVector<QVariant> keys;
        if (key.type() == QVariant::StringList) {
            for (const QString& text : key.toStringList())
                keys.append(text);
        } else {
            keys.append(key);
        }
        QVector<Path> longer;
        for (const Path& path : paths) {
            for (const QVariant& k : keys)
                longer.append(Path(path) << k);
        }
        paths = longer;
    }
    return paths;
}

// Reads the keys upwards and stops at the root, which is not a group. A copy's parent is a leaf,
// so its path would be empty; refresh() asks for rows that are not copies.
VornItemCustomTreeProxyModel::Path VornItemCustomTreeProxyModel::pathOfLeaf(const Node* leaf)
{
    Path path;
    for (const Node* node = leaf->parent; node && node->group; node = node->parent)
        path.prepend(node->item->data(0));
    return path;
}

namespace {

// Whether the node or one of its ancestors is in the set.
template<typename NodeT> bool insideAny(NodeT* node, const QSet<NodeT*>& set)
{
    for (NodeT* up = node; up; up = up->parent) {
        if (set.contains(up))
            return true;
    }
    return false;
}

} // namespace

void VornItemCustomTreeProxyModel::placeLeaves(
    const std::vector<std::pair<ItemPtr, Path>>& placements, QSet<Node*>& touched)
{
    // New rows are built beside the tree, then each existing parent gets its new children in
    // one insertion.
    std::vector<Node*> parentsInOrder;
    // Holds new children of parents already in the tree until their insertion is signalled. The
    // map has no order, so parentsInOrder keeps the order of the placements.
    std::unordered_map<Node*, std::vector<std::unique_ptr<Node>>> pending;
    QSet<Node*> unplaced;
    std::vector<Node*> newGroups;
    const QVector<QVariant> emptyRow(columnCount());

    auto attach = [&](Node* parent, std::unique_ptr<Node> child) -> Node* {
        Node* raw = child.get();
        // Views do not know a parent that is still outside the tree, so it can take children
        // without a signal.
        if (unplaced.contains(parent)) {
            parent->adopt(std::move(child));
        } else {
            child->parent = parent;
            auto& queue = pending[parent];
            if (queue.empty())
                parentsInOrder.push_back(parent);
            queue.push_back(std::move(child));
        }
        return raw;
    };

    // Two leaves for high/done, where high exists and done does not: done is queued under high,
    // both leaves go into done, and views see a single row inserted, with its children in place.
    for (const auto& [item, path] : placements) {
        Node* node = m_root.get();
        for (const QVariant& key : path) {
            const QString keyText = groupKeyText(key);
            Node* group = node->groups.value(keyText);
            if (!group) {
                auto created = std::make_unique<Node>();
                QVector<QVariant> values = emptyRow;
                values[0] = key;
                created->item = std::make_shared<type::VornItem>(values, nullptr);
                created->group = true;
                group = attach(node, std::move(created));
                // Entered at once, so the next placement with this key finds the group although it
                // is not in the tree yet.
                node->groups.insert(keyText, group);
                unplaced.insert(group);
                newGroups.push_back(group);
            }
            node = group;
        }
        auto leaf = std::make_unique<Node>();
        leaf->item = item;
        Node* placed = attach(node, std::move(leaf));
        m_rowsById[idTextOf(item)].push_back(placed);
        if (m_levels.isEmpty())
            attachJobChildren(placed);
    }

    for (Node* parent : parentsInOrder) {
        auto& queue = pending[parent];
        // New rows go after the existing ones, without asking the level's order function. With 4
        // children and 3 queued, rows 4 to 6 are announced.
        const int first = int(parent->children.size());
        beginInsertRows(indexOf(parent), first, first + int(queue.size()) - 1);
        for (auto& child : queue)
            parent->adopt(std::move(child));
        endInsertRows();
        // The counts shown by the parent and the groups above it have changed, so they need
        // announcing.
        for (Node* node = parent; node && node != m_root.get(); node = node->parent)
            touched.insert(node);
    }
    // Sent after the last insertion, when each new group has its index and its children.
    for (Node* group : newGroups)
        emit newLevel(indexOf(group));
}

// Takes a subtree out of the lookup tables and must run while its nodes still exist. The item
// stays in m_keyMap, so a record that is only moving can be placed again.
void VornItemCustomTreeProxyModel::forget(Node* node)
{
    for (const auto& child : node->children)
        forget(child.get());
    if (node->group) {
        if (node->parent) {
            const QString keyText = groupKeyText(node->item->data(0));
            if (node->parent->groups.value(keyText) == node)
                node->parent->groups.remove(keyText);
        }
        return;
    }
    const auto rows = m_rowsById.find(idTextOf(node->item));
    if (rows != m_rowsById.end()) {
        auto& list = rows.value();
        list.erase(std::remove(list.begin(), list.end(), node), list.end());
        if (list.empty())
            m_rowsById.erase(rows);
    }
}

void VornItemCustomTreeProxyModel::removeNodes(std::vector<Node*> nodes)
{
    if (nodes.empty())
        return;
    // A row whose ancestor goes as well leaves with it.
    const QSet<Node*> doomed(nodes.begin(), nodes.end());
    // This also keeps the loop below from reaching for a parent that an earlier step has
    // destroyed.
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&doomed](Node* node) {
                                   for (Node* up = node->parent; up; up = up->parent) {
                                       if (doomed.contains(up))
                                           return true;
                                   }
                                   return false;
                               }),
                nodes.end());
    // Grouping by parent address brings siblings together; the order among parents does not
    // matter. Descending rows mean that removing one run leaves the positions of the runs still to
    // come unchanged.
    std::sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) {
        return a->parent != b->parent ? a->parent < b->parent : a->row > b->row;
    });
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());

    // Per parent, runs of adjacent rows, the highest run first.
    for (size_t i = 0; i < nodes.size();) {
        Node* parent = nodes[i]->parent;
        size_t end = i + 1;
        while (end < nodes.size() && nodes[end]->parent == parent &&
               nodes[end]->row == nodes[end - 1]->row - 1)
            ++end;
        const int first = nodes[end - 1]->row;
        const int last = nodes[i]->row;
        beginRemoveRows(indexOf(parent), first, last);
        for (int row = first; row <= last; ++row)
            forget(parent->children[size_t(row)].get());
        parent->children.erase(parent->children.begin() + first,
                               parent->children.begin() + last + 1);
        parent->renumberFrom(size_t(first));
        parent->markStale();
        endRemoveRows();
        i = end;
    }
}

// Removes touched groups without leaves and takes them out of survivors. It belongs after
// placement, so that a group which lost one leaf and gained another is kept.
void VornItemCustomTreeProxyModel::pruneEmptyGroups(const QSet<Node*>& touched,
                                                    QSet<Node*>& survivors)
{
    QSet<Node*> empty;
    for (Node* node : touched) {
        Node* topmost = nullptr;
        // Climbs to the highest empty group: when the last leaf of high/done goes and high has no
        // other, high is removed whole.
        for (Node* up = node; up && up->group && up->leafCount() == 0; up = up->parent)
            topmost = up;
        if (topmost)
            empty.insert(topmost);
    }
    // Keep only the outermost empty groups, and drop everything inside them from survivors.
    std::vector<Node*> doomed;
    for (Node* node : empty) {
        bool inside = false;
        for (Node* up = node->parent; up && !inside; up = up->parent)
            inside = empty.contains(up);
        if (!inside)
            doomed.push_back(node);
    }
    // Done before removeNodes(), which destroys these nodes and would leave dangling pointers in
    // the set.
    for (auto it = survivors.begin(); it != survivors.end();) {
        bool gone = false;
        for (Node* up = *it; up && !gone; up = up->parent)
            gone = empty.contains(up);
        it = gone ? survivors.erase(it) : std::next(it);
    }
    removeNodes(doomed);
}

// Sends one dataChanged per run of adjacent siblings, as a range must lie under one parent: rows
// 2, 3, 4 and 8 give 2 to 4, then 8. A range without columns sends nothing.
void VornItemCustomTreeProxyModel::announceValues(const std::vector<Node*>& rows, int firstColumn,
                                                  int lastColumn)
{
    if (rows.empty() || lastColumn < firstColumn)
        return;
    std::vector<Node*> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) {
        return a->parent != b->parent ? a->parent < b->parent : a->row < b->row;
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (size_t i = 0; i < sorted.size();) {
        size_t end = i + 1;
        while (end < sorted.size() && sorted[end]->parent == sorted[i]->parent &&
               sorted[end]->row == sorted[end - 1]->row + 1)
            ++end;
        emit dataChanged(indexOf(sorted[i], firstColumn), indexOf(sorted[end - 1], lastColumn),
                         TREE_CELL_ROLES);
        i = end;
    }
}

VornItemCustomTreeProxyModel::ItemPtr
VornItemCustomTreeProxyModel::sourceItemOfId(const QVariant& id) const
{
    if (!m_flatSource)
        return nullptr;
    const QModelIndex index = m_flatSource->indexOfKey(id);
    return index.isValid() ? m_flatSource->itemFromIndex(index) : nullptr;
}

// Learns job families first, then either rebuilds or works in two stages: the loop over the
// records decides which rows leave, stay or are missing, and the tree is changed after it. Entries
// without a record are skipped, and an update with none at all changes nothing.
void VornItemCustomTreeProxyModel::refresh(const type::VornItemModelData& update)
{
    if (update.isEmpty())
        return;

    bool anyRecord = false;
    for (auto it = update.cbegin(); it != update.cend(); ++it) {
        if (!it->element)
            continue;
        anyRecord = true;
        if (const type::VornJob* job = it->element->asJob()) {
            // Job 101 with pgrp 100 is noted as a child of 100. This is done outside tree mode
            // too, so the families are known when it is switched on.
            if (job->numericId != job->pgrp) {
                QList<int>& children = m_childJobsByParent[job->pgrp];
                if (!children.contains(job->numericId))
                    children.append(job->numericId);
            }
        }
    }
    if (!anyRecord)
        return;

    // The rebuild takes its rows from the source and not from this update, so the source must hold
    // the new records by now.
    if (m_resetPending && m_sourceModel) {
        rebuildTree();
        m_resetPending = false;
        return;
    }
    if (!m_root) {
        m_root = std::make_unique<Node>();
        m_root->item = std::make_shared<type::VornItem>(QVector<QVariant>(), nullptr);
    }

    const int columns = columnCount();
    // Collected first and applied after the loop, so the row pointers read in it stay good.
    std::vector<std::pair<ItemPtr, Path>> placements;
    std::vector<Node*> leaving;
    std::vector<Node*> changedRows;
    bool rebuild = false;

    for (auto it = update.cbegin(); it != update.cend(); ++it) {
        if (!it->element)
            continue;
        const QString idText = VornItemModel::keyText(it.key());
        ItemPtr item = m_keyMap.value(idText);
        if (!item) {
            item = sourceItemOfId(it.key());
            if (!item)
                item = std::make_shared<type::VornItem>(QVector<QVariant>(columns), nullptr);
            m_keyMap.insert(idText, item);
        }
        // The flat list has already written its own items; only the tree's own need values.
        if (!m_flatSource || sourceItemOfId(it.key()) != item) {
            if (item->element() != it->element)
                item->setElement(it->element);
            for (auto cell = it->values.cbegin(); cell != it->values.cend(); ++cell) {
                const int column = cell.key();
                if (column >= 0 && column < columns && column != TREE_ETA_COLUMN &&
                    column != TREE_AVERAGE_COLUMN)
                    item->setData(column, cell.value());
            }
        }

        const std::vector<Node*> rows = m_rowsById.value(idText);
        std::vector<Node*> own;
        for (Node* row : rows) {
            if (!row->copy)
                own.push_back(row);
        }
        // Copies are attached when a leader's leaf is built, so a job without a row whose leader
        // is already known calls for a rebuild.
        if (own.empty() && m_jobListAsTree) {
            const type::VornJob* job = it->element->asJob();
            if (job && m_keyMap.contains(QString::number(job->pgrp)))
                rebuild = true;
        }

        // Rows whose group path is still wanted stay; the others leave and the missing
        // paths get new rows.
        QVector<Path> missing = m_levels.isEmpty() ? QVector<Path>{Path()} : pathsOf(item);
        const size_t leavingBefore = leaving.size();
        // With rows at a and b and wanted paths b and c, the row at b stays, the one at a leaves
        // and c is placed. A matched path is struck off, so a second row on the same path leaves
        // as well.
        for (Node* row : own) {
            const int at = missing.indexOf(pathOfLeaf(row));
            if (at >= 0)
                missing.remove(at);
            else
                leaving.push_back(row);
        }
        for (const Path& path : missing)
            placements.emplace_back(item, path);
        // Only entries added for this record can match, so the search skips those of earlier
        // records.
        const auto left = leaving.begin() + std::ptrdiff_t(leavingBefore);
        for (Node* row : rows) {
            if (std::find(left, leaving.end(), row) == leaving.end())
                changedRows.push_back(row);
        }
    }

    if (rebuild && m_sourceModel) {
        rebuildTree();
        m_resetPending = false;
        return;
    }

    // Rows inside leaving rows (job copies under a moving leader) go with them.
    const QSet<Node*> leavingSet(leaving.begin(), leaving.end());
    changedRows.erase(std::remove_if(changedRows.begin(), changedRows.end(),
                                     [&](Node* row) { return insideAny(row, leavingSet); }),
                      changedRows.end());
    QSet<Node*> touched;
    // The groups above are read before the removal, while the parent links still exist. Nodes
    // inside a leaving row are left out, as they are about to be destroyed.
    for (Node* row : leaving) {
        for (Node* node = row->parent; node && node != m_root.get(); node = node->parent) {
            if (!insideAny(node, leavingSet))
                touched.insert(node);
        }
    }
    removeNodes(leaving);
    placeLeaves(placements, touched);
    // Starts as the touched groups and loses the pruned ones, leaving those whose label needs
    // repainting. Column 0 is enough for them, as it holds the count.
    QSet<Node*> labels = touched;
    pruneEmptyGroups(touched, labels);
    announceValues(std::vector<Node*>(labels.begin(), labels.end()), 0, 0);
    announceValues(changedRows, 0, columns - 1);
    m_resetPending = false;
}

// Takes out every row of the given ids, copies included, and then forgets their items. Unknown ids
// are ignored.
void VornItemCustomTreeProxyModel::removeItems(const QList<QVariant>& ids)
{
    if (ids.isEmpty() || !m_root)
        return;
    std::vector<Node*> rows;
    for (const QVariant& id : ids) {
        const QString idText = VornItemModel::keyText(id);
        const auto found = m_rowsById.constFind(idText);
        if (found != m_rowsById.cend())
            rows.insert(rows.end(), found.value().begin(), found.value().end());
    }
    const QSet<Node*> doomed(rows.begin(), rows.end());
    // Collected before the removal, since the parent links go with the rows.
    QSet<Node*> touched;
    for (Node* row : rows) {
        for (Node* node = row->parent; node && node != m_root.get(); node = node->parent) {
            if (!insideAny(node, doomed))
                touched.insert(node);
        }
    }
    removeNodes(rows);
    for (const QVariant& id : ids) {
        const QString idText = VornItemModel::keyText(id);
        m_rowsById.remove(idText);
        m_keyMap.remove(idText);
    }
    // Groups left empty stay, showing a count of 0, until the next regroup or rebuild.
    announceValues(std::vector<Node*>(touched.begin(), touched.end()), 0, 0);
}

// Lists the ids whose item is missing or whose record is older than the update time given for it.
// An item without a record is not listed.
QList<QVariant>
VornItemCustomTreeProxyModel::staleItemIds(const QMap<QVariant, int>& lastUpdates) const
{
    QList<QVariant> stale;
    for (auto it = lastUpdates.cbegin(); it != lastUpdates.cend(); ++it) {
        const ItemPtr item = m_keyMap.value(VornItemModel::keyText(it.key()));
        if (!item) {
            stale.append(it.key());
            continue;
        }
        const auto element = item->element();
        // Subtracting the base puts the record's time on the scale of lastUpdates: a record 500
        // seconds past the base is stale against 600 but not against 500.
        if (element && element->lastUpdate.toSecsSinceEpoch() - util::FARM_UNSET_TIME < it.value())
            stale.append(it.key());
    }
    return stale;
}

} // namespace model
