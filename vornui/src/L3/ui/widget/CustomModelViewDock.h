#pragma once

#include "model/LevelFunction.h"
#include "preference/TreeModelPreset.h"
#include "supervisor/record/VornItemData.h"
#include "ui/widget/ListDockPoll.h"

#include <QDateTime>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class QTreeView;

namespace Ui {
class CustomModelViewDock;
}

namespace listdata {
class ListSource;
}

namespace model {
class CustomTreeFieldFilterProxyModel;
class VornItemCustomTreeProxyModel;
class VornItemModel;
} // namespace model

namespace type {

// A fetched batch of rows on its way to a list dock's models, with the time it was made.
struct UpdateDetail
{
    UpdateDetail();
    explicit UpdateDetail(const VornItemModelData& data);

    VornItemModelData data;
    QDateTime time;
};

} // namespace type

Q_DECLARE_METATYPE(type::UpdateDetail)

namespace ui::widget {

class LightToolButton;
class RemovableComboBox;

// What a list dock needs of its advanced filter pop-up: the flat model to offer fields from,
// a way to empty it, and the search text it builds.
class AdvancedFilterPopup : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setModel(const std::shared_ptr<model::VornItemModel>& model) = 0;
    virtual void clear() = 0;

signals:
    void searchUpdated(const QString& text);
    void closed();
};

// A dock listing the farm's jobs or workers: a flat model grouped by the user's levels, filtered
// by status buttons, the user's own jobs and the search field, shown in a tree view.
class CustomModelViewDock : public QDockWidget
{
    Q_OBJECT

public:
    using ItemPtr = std::shared_ptr<type::VornItem>;
    using TreeModelPtr = std::shared_ptr<model::VornItemCustomTreeProxyModel>;
    using Fetcher = std::function<type::VornItemModelData()>;
    using SelectionCallback = std::function<void(const QVector<ItemPtr>&)>;
    using BackgroundFunction = std::function<QVariant(const ItemPtr&)>;
    using ColumnCallback = std::function<void(const TreeModelPtr&, const QModelIndex&)>;
    using AdvancedFilterFactory = std::function<std::shared_ptr<AdvancedFilterPopup>()>;

    explicit CustomModelViewDock(QWidget* parent = nullptr);
    ~CustomModelViewDock() override;

    // One-time configuration: kind is "job" or "worker".
    void setup(const QString& name, const QString& kind, const QStringList& columnNames,
               const Fetcher& fetcher, const BackgroundFunction& backgroundFunction);
    void setStatusButtons(int column, const QStringList& statuses);
    void setSelectionCallback(const SelectionCallback& callback);
    void setColumnCallbacks(const QMap<int, ColumnCallback>& callbacks);
    void setLevels(const QStringList& levels);
    void setSearchText(const QString& text);
    void setRemovable(bool removable);
    void setName(const QString& name);

    QString name() const { return m_name; }
    QString kind() const { return m_kind; }
    QStringList columnNames() const { return m_columnNames; }
    QStringList currentLevels() const { return m_levels; }
    QStringList levelNames() const { return m_levelNames; }
    int statusColumn() const { return m_statusColumn; }
    QStringList statuses() const { return m_statuses; }
    QTreeView* treeView() const;
    QVector<ItemPtr> items() const;
    int presetComboHeight() const;
    QVector<ItemPtr> selectedItems() const;
    void selectItems(const QVector<ItemPtr>& items);
    void selectById(const QVariant& id, QItemSelectionModel::SelectionFlags flags, bool scroll);
    void copyConfigurationTo(CustomModelViewDock* other) const;

    std::shared_ptr<model::VornItemModel> itemModel() const { return m_itemModel; }
    TreeModelPtr treeModel() const { return m_treeModel; }
    std::shared_ptr<model::CustomTreeFieldFilterProxyModel> filterModel() const
    {
        return m_filterModel;
    }

    // Rows reach the models here: a full fetch through `updateReady`, pushed batches and
    // removals directly. Each keeps the selection.
    void refresh();
    // Runs the fetcher off the GUI thread; docks fetch one after another.
    void fetchAll();
    void updateItems(const type::VornItemModelData& data);
    void removeItems(const QList<QVariant>& ids);
    // The source's flushes reach the models, and its reloads reset them; once per source.
    void followSource(listdata::ListSource* source);
    void applyChanges(const type::VornItemModelData& updated, const QList<QVariant>& removed);
    // Ids of more removed rows than this regroup the whole tree instead.
    static constexpr int REBUILD_REMOVAL_THRESHOLD = 300;

    void reloadPresets();
    QStringList presetNames() const;
    QList<preference::TreeModelPreset> presets() const { return m_presets; }
    QVector<QPair<QString, LevelFunction>> levelFunctions() const { return m_levelFunctions; }
    bool fetchPending() const { return m_fetchPending; }
    int pollFrom() const { return m_poll->pollFrom; }
    std::shared_ptr<const JobPollState> pollState() const { return m_poll; }
    // Receives a poll window's changes on the GUI thread: the jobs the tree holds in an older
    // state are fetched again off the GUI thread and merged.
    void refetchStaleJobs(const QMap<QVariant, int>& lastUpdates);

    // Docks made afterwards get an advanced filter pop-up from the factory; without one the
    // pop-up button stays hidden.
    static void setAdvancedFilterFactory(const AdvancedFilterFactory& factory);

signals:
    void removeDockRequested(const QString& name);
    void updateReady(const type::UpdateDetail& detail);
    void doubleClicked();
    // A reload's rows are in and the reported item is selected again: a new record of it.
    void selectionReloaded(const std::shared_ptr<type::VornItem>& item);

public slots:
    void resetModels();
    void presetChanged(int index);
    void addPresetForCurrentStructure();
    void configureLevels();
    void searchChanged(const QString& text);
    void itemSelected(const QModelIndex& current, const QModelIndex& previous);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyUpdate(const type::UpdateDetail& detail);
    // Tells the selection callback the selected item when it is not the one told last (none
    // for an empty selection); `preferred`, when selected, is the one told.
    void reportSelection(const ItemPtr& preferred);
    void reportSelectionLater();
    void restoreSelection();
    void startFetch();
    static void startNextFetch();
    void applyRows(const type::VornItemModelData& rows);
    void startJobPoll();
    void storeLevelFunctions(const QMap<QString, LevelFunction>& functions);
    void applyStatusFilter();
    void applyUserFilter(bool onlyMine);
    void toggleAdvancedFilter();
    // Typed text filters in slices between the window's events, so keys keep echoing.
    void applySearch(const QString& text, bool typed = false);
    void onDoubleClicked(const QModelIndex& index);
    QModelIndex toTreeIndex(const QModelIndex& viewIndex) const;
    void runColumnCallbacks(const QModelIndex& treeIndex);
    void updateIcons();
    void fitFirstColumn();
    void loadLevelFunctions();
    void addLevelChoice(const QString& text);
    void removeLevelChoice(RemovableComboBox* chooser);
    void collectLevels();
    void rebuildTreeLevels();
    QList<RemovableComboBox*> levelChoosers() const;

    std::unique_ptr<::Ui::CustomModelViewDock> ui;
    QVector<QPair<QString, LevelFunction>> m_levelFunctions;
    QMap<QString, LightToolButton*> m_statusButtons;
    QMap<int, ColumnCallback> m_columnCallbacks;
    Fetcher m_fetcher;
    SelectionCallback m_selectionCallback;
    BackgroundFunction m_backgroundFunction;
    std::function<void()> m_refreshFunction;
    std::shared_ptr<AdvancedFilterPopup> m_advancedFilter;
    QList<preference::TreeModelPreset> m_presets;
    QStringList m_levelNames;
    QStringList m_levels;
    QStringList m_columnNames;
    QString m_kind;
    QString m_userName;
    QString m_name;
    std::shared_ptr<model::VornItemModel> m_itemModel;
    std::shared_ptr<model::CustomTreeFieldFilterProxyModel> m_filterModel;
    TreeModelPtr m_treeModel;
    QStringList m_statuses;
    std::shared_ptr<JobPollState> m_poll;
    int m_statusColumn = -1;
    bool m_fetchPending = false;
    bool m_pollStarted = false;
    bool m_suppressSelectionCallback = false;
    // Id of the item the selection callback was told last; invalid for none.
    QVariant m_reportedId;
    bool m_reportQueued = false;
    // A reload is on its way: the selection's ids, picked again once its rows are in.
    bool m_reloading = false;
    QList<QVariant> m_restoreIds;
    QMetaObject::Connection m_currentRowConnection;
    QList<QPointer<listdata::ListSource>> m_sources;
};

} // namespace ui::widget
