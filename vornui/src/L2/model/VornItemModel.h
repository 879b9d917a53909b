#pragma once

#include "model/VornItem.h"
#include "supervisor/record/VornItemData.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>

#include <functional>

namespace model {

// The flat job or worker list: one row per record key, in the order keys first arrived.
// Batches merge in place (cells of one batch are announced per contiguous row range), removals
// go through Qt's row removal, so views, selections and persistent indexes stay right.
class VornItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    using ItemPtr = std::shared_ptr<type::VornItem>;

    explicit VornItemModel(const QList<QString>& columnNames, QObject* parent = nullptr);
    ~VornItemModel() override;

    ItemPtr itemFromIndex(const QModelIndex& index) const;
    // The row of a record key, invalid when the model holds none.
    QModelIndex indexOfKey(const QVariant& key) const;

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
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;

    QVector<ItemPtr> items() const;
    // Adds and updates rows; entries without a record are passed over.
    void refresh(const type::VornItemModelData& batch);
    void removeItems(const QList<QVariant>& ids);

    // Record keys are ints (jobs) or texts (workers); QVariant equality converts between the
    // two, so one text form serves as the lookup key.
    static QString keyText(const QVariant& key) { return key.toString(); }

private:
    ItemPtr itemOf(const QModelIndex& index) const;
    void reindexFrom(int row);

    // Record key of each top-level row (empty for rows made through insertRows) and its inverse.
    QVector<QString> m_rowKeys;
    QHash<QString, int> m_rowByKey;
    std::function<QVariant(const ItemPtr&)> m_backgroundFunction;
    ItemPtr m_root;
    QVector<QVariant> m_headerValues;
};

} // namespace model
