#pragma once

#include <QPersistentModelIndex>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

namespace type {

class VornElement;

// A row or group of the job and worker list models: its cells, the record it shows and its
// place in the tree. Owned through shared handles by the models; the links upwards (the parent
// and the item's own handle) are weak, so items never keep themselves or their parents alive.
class VornItem : public std::enable_shared_from_this<VornItem>
{
public:
    using Ptr = std::shared_ptr<VornItem>;

    VornItem(const QVector<QVariant>& columnValues, const Ptr& parent);
    ~VornItem();

    VornItem(const VornItem&) = delete;
    VornItem& operator=(const VornItem&) = delete;

    Ptr child(int row) const;
    int childCount() const { return int(m_children.size()); }
    int columnCount() const { return m_columnValues.size(); }
    QVariant data(int column) const;
    // The stored value itself, or a shared invalid value outside the columns.
    const QVariant& valueRef(int column) const;
    bool setData(int column, const QVariant& value);

    bool appendChild(const Ptr& child);
    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);
    void removeChild(const Ptr& child);
    void clearChildren();
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);

    Ptr parent() const { return m_parent.lock(); }
    void setParent(const Ptr& parent) { m_parent = parent; }
    // Position among the parent's children: 0 without a parent, -1 when the parent lost it.
    int row() const;
    int leafCount();
    bool isGroup() const { return m_group; }

    std::shared_ptr<VornElement> element() const { return m_element; }
    // Replaces the record; a job's estimate and average carry over into the new record. A job
    // row's newer record updates the row's own one field by field (see listRecordOf).
    void setElement(const std::shared_ptr<VornElement>& element);
    // Text cells equal to the record's texts share them.
    void shareTextsWithRecord();

    QPersistentModelIndex persistentIndex() const { return m_persistentIndex; }
    void setPersistentIndex(const QPersistentModelIndex& index) { m_persistentIndex = index; }

    // The item's own shared handle; throws std::bad_weak_ptr when no handle owns it.
    Ptr self() { return shared_from_this(); }

    // The children themselves, in row order (for models that walk them).
    const std::vector<Ptr>& children() const { return m_children; }

private:
    std::shared_ptr<VornElement> listRecordOf(const std::shared_ptr<VornElement>& element);
    void markLeafCountStale() { m_leafCountStale = true; }
    int countLeaves() const;

    std::vector<Ptr> m_children;
    QVector<QVariant> m_columnValues;
    QPersistentModelIndex m_persistentIndex;
    std::shared_ptr<VornElement> m_element;
    std::weak_ptr<VornItem> m_parent;
    int m_leafCountCache = 0;
    bool m_leafCountStale = true;
    bool m_group = false;
};

} // namespace type
