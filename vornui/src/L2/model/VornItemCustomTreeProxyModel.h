#pragma once

#include "model/LevelFunction.h"
#include "model/VornItem.h"
#include "supervisor/record/VornItemData.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace model {

class VornItemModel;

// The job or worker list arranged by grouping levels: group rows "key (leaves)" nested level by
// level, with the records as leaves. Leaves show the source model's items (shared, never
// re-parented); every membership of a record in a list-valued level is a row of its own.
// Live batches move, add and prune rows in place with Qt's insert/remove signals, batched per
// parent, so views, selections and persistent indexes stay right; levels or option changes
// rebuild with one model reset.
class VornItemCustomTreeProxyModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    using ItemPtr = std::shared_ptr<type::VornItem>;
    using GroupOrder = LevelFunction::GroupOrder;
    using BackgroundFunction = std::function<QVariant(const ItemPtr&)>;

    explicit VornItemCustomTreeProxyModel(QObject* parent = nullptr);
    ~VornItemCustomTreeProxyModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;

    // The stored value of a cell (a group row's key, not its label), without a copy.
    const QVariant& itemValue(const QModelIndex& index, int role) const;
    // The item behind a row: a record's item for leaves, the group's own item for group rows.
    ItemPtr itemFromIndex(const QModelIndex& index) const;
    bool isGroupIndex(const QModelIndex& index) const;
    // Every row that shows the record (several for list-valued levels and job copies).
    QList<QModelIndex> indexesOfId(const QVariant& id) const;
    bool containsId(const QVariant& id) const;
    // The record's item, or null.
    ItemPtr itemOfId(const QVariant& id) const;

    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const { return m_sourceModel; }
    void addLevel(const LevelKeyFunction& key, const GroupOrder& groupOrder);
    void clearLevels();
    const QList<LevelFunction>& levels() const { return m_levels; }
    void applyLevels();
    void setJobListAsTree(bool asTree);
    bool jobListAsTree() const { return m_jobListAsTree; }
    void setBackgroundFunction(const BackgroundFunction& function);
    // Forgets the records; the next refresh rebuilds from the source model.
    void clear();
    bool resetPending() const { return m_resetPending; }

    void refresh(const type::VornItemModelData& update);
    void removeItems(const QList<QVariant>& ids);
    // Ids of the map that the tree lacks or holds in an older state (map: id -> last update in
    // farm seconds); ascending, each once.
    QList<QVariant> staleItemIds(const QMap<QVariant, int>& lastUpdates) const;

signals:
    void newLevel(const QModelIndex& index);

private:
    struct Node;
    using Path = QVector<QVariant>;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node, int column = 0) const;
    void rebuildTree();
    void buildLevel(Node* parent, const std::vector<ItemPtr>& items, int level);
    Node* appendLeaf(Node* parent, const ItemPtr& item, bool copy);
    void attachJobChildren(Node* leaf);
    QVector<Path> pathsOf(const ItemPtr& item) const;
    static Path pathOfLeaf(const Node* leaf);
    static QString groupKeyText(const QVariant& key);
    void placeLeaves(const std::vector<std::pair<ItemPtr, Path>>& placements, QSet<Node*>& touched);
    void removeNodes(std::vector<Node*> nodes);
    void forget(Node* node);
    void pruneEmptyGroups(const QSet<Node*>& touched, QSet<Node*>& survivors);
    void announceValues(const std::vector<Node*>& rows, int firstColumn, int lastColumn);
    ItemPtr sourceItemOfId(const QVariant& id) const;

    QHash<QString, ItemPtr> m_keyMap;
    QHash<QString, std::vector<Node*>> m_rowsById;
    QMap<int, QList<int>> m_childJobsByParent;
    BackgroundFunction m_backgroundFunction;
    QList<LevelFunction> m_levels;
    QAbstractItemModel* m_sourceModel = nullptr;
    VornItemModel* m_flatSource = nullptr;
    std::unique_ptr<Node> m_root;
    QVector<QVariant> m_header;
    bool m_jobListAsTree = false;
    bool m_resetPending = true;
};

} // namespace model
