#pragma once

#include "model/StatusColours.h"
#include "util/Assert.h"
#include "util/VornUIError.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <new>

namespace model {

// One row of a flat table model, or its root, whose columns are the header texts. Item is
// the concrete row class; it names its source for assertion texts in kSourceFile. The link
// to the parent is weak, so that releasing the root releases the whole table.
template<class Item> class VornModelItem : public std::enable_shared_from_this<Item>
{
public:
    using ItemPtr = std::shared_ptr<Item>;

    VornModelItem(const QList<QVariant>& columns, const ItemPtr& parent)
        : m_columns(columns)
        , m_parent(parent)
    {
    }

    const ItemPtr& child(int row) const
    {
        // Views ask for every row: the failure text is made only on failure.
        if (row < 0)
            fail(__LINE__, QStringLiteral("Negative row requested"));
        if (row >= m_children.size())
            fail(__LINE__, QStringLiteral("Requested row %1 but number of children is only %2")
                               .arg(row)
                               .arg(m_children.size()));
        return m_children.at(row);
    }

    int childCount() const { return m_children.size(); }
    int columnCount() const { return m_columns.size(); }

    QVariant data(int column) const
    {
        if (column < 0)
            fail(__LINE__, QStringLiteral("Negative column requested"));
        if (column >= m_columns.size())
            fail(__LINE__,
                 QStringLiteral("Data requested for column %1 but number of columns is only %2")
                     .arg(column)
                     .arg(m_columns.size()));
        return m_columns.at(column);
    }

    // The position among the parent's children; 0 for the root.
    int row() const
    {
        const ItemPtr parentItem = m_parent.lock();
        if (!parentItem)
            return 0;
        int position = -1;
        for (int i = 0; i < parentItem->m_children.size(); ++i) {
            if (parentItem->m_children.at(i).get() == this) {
                position = i;
                break;
            }
        }
        if (position < 0)
            fail(__LINE__, QStringLiteral("Negative row requested"));
        return position;
    }

    ItemPtr parent() const { return m_parent.lock(); }
    const QList<ItemPtr>& children() const { return m_children; }
    void appendChild(const ItemPtr& child) { m_children.append(child); }
    void clearChildren() { m_children.clear(); }
    void setChildren(QList<ItemPtr> children) { m_children = std::move(children); }

protected:
    ~VornModelItem() = default;

private:
    [[noreturn]] static void fail(int line, const QString& message)
    {
        exception::throwAssertionFailure(QLatin1String(Item::kSourceFile), line, message);
    }

    QList<ItemPtr> m_children;
    QList<QVariant> m_columns;
    std::weak_ptr<Item> m_parent;
};

// The Qt tree-model logic of a flat table model over VornModelItem rows. Model provides
// root() and makes this class a friend, for createIndex.
template<class Model, class Item> class VornModel
{
public:
    static std::shared_ptr<VornModel> create(Model* model)
    {
        exception::assertCondition(model != nullptr, QStringLiteral("vornModel"), __LINE__,
                                   QStringLiteral("Invalid model"));
        auto* logic = new (std::nothrow) VornModel(model);
        if (!logic)
            throw exception::VornUIError(QStringLiteral("Could not allocate memory."));
        return std::shared_ptr<VornModel>(logic);
    }

    // The row of an index; the root for an invalid one.
    Item* itemOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<Item*>(index.internalPointer())
                               : m_model->root().get();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const
    {
        if (!m_model->hasIndex(row, column, parent))
            return QModelIndex();
        const Item* parentItem = itemOf(parent);
        if (row >= parentItem->childCount())
            return QModelIndex();
        return m_model->createIndex(row, column, parentItem->child(row).get());
    }

    QModelIndex parent(const QModelIndex& index) const
    {
        if (!index.isValid())
            return QModelIndex();
        const std::shared_ptr<Item> parentItem = itemOf(index)->parent();
        if (!parentItem || parentItem == m_model->root())
            return QModelIndex();
        return m_model->createIndex(parentItem->row(), 0, parentItem.get());
    }

    int rowCount(const QModelIndex& parent) const
    {
        if (parent.column() > 0)
            return 0;
        return itemOf(parent)->childCount();
    }

    int columnCount(const QModelIndex& parent) const { return itemOf(parent)->columnCount(); }

    // statusColumn < 0: no background colour.
    QVariant data(const QModelIndex& index, int role, int statusColumn) const
    {
        if (!index.isValid())
            return QVariant();
        const Item* item = itemOf(index);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return item->data(index.column());
        if (role == Qt::BackgroundRole && statusColumn >= 0) {
            // A view paints an invalid colour as black; no colour means no background.
            const QColor colour = jobStatusColour(item->data(statusColumn).toString());
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const
    {
        const Item* root = m_model->root().get();
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= root->columnCount())
            return QVariant();
        return root->data(section);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return m_model->QAbstractItemModel::flags(index);
    }

private:
    explicit VornModel(Model* model)
        : m_model(model)
    {
    }

    Model* m_model;
};

// A flat table model: a root item holding the header texts and one child per row, with the
// Qt model operations forwarded to its VornModel. Model is the concrete class, which passes
// its status column (or -1) for the background colour.
template<class Model, class Item> class VornTableModel : public QAbstractItemModel
{
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Logic = VornModel<Model, Item>;

    VornTableModel(int statusColumn, QObject* parent)
        : QAbstractItemModel(parent)
        , m_statusColumn(statusColumn)
    {
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        return m_treeLogic->index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex& index) const override
    {
        return m_treeLogic->parent(index);
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return m_treeLogic->rowCount(parent);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return m_treeLogic->columnCount(parent);
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        return m_treeLogic->data(index, role, m_statusColumn);
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override
    {
        return m_treeLogic->headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return m_treeLogic->flags(index);
    }

    const ItemPtr& root() const { return m_root; }
    // The row behind an index of this model; null for an invalid index.
    ItemPtr item(const QModelIndex& index) const
    {
        if (!index.isValid() || index.model() != this)
            return nullptr;
        return m_treeLogic->itemOf(index)->shared_from_this();
    }

protected:
    // Concrete models call this in their constructor, once the object is a Model.
    void setUp(Model* self, ItemPtr root)
    {
        m_treeLogic = Logic::create(self);
        m_root = std::move(root);
    }

    // Replaces every row inside one model reset; fill appends the new rows to the root.
    template<class Fill> void resetRows(Fill fill)
    {
        beginResetModel();
        m_root->clearChildren();
        fill(m_root);
        endResetModel();
    }

    // Empty texts up to the header count.
    void padColumns(QList<QVariant>& values) const
    {
        while (values.size() < m_root->columnCount())
            values.append(QString());
    }

private:
    friend Logic;

    std::shared_ptr<Logic> m_treeLogic;
    ItemPtr m_root;
    const int m_statusColumn;
};

} // namespace model
