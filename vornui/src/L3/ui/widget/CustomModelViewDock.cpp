/*
 * Shows jobs or workers as a tree grouped by levels the user picks, narrowed by search text,
 * status and user. Rows pass from a flat item model through a tree model that groups them and a
 * filter model to the view; setup builds this chain before it asks for any rows. Full loads run on
 * a thread pool, one dock at a time, while smaller changes come from a job poll or a list source
 * and are merged into both models. Rows move and get replaced, so selections are remembered by
 * record id, and the selection callback runs when the reported id changes.
 */
#include "ui/widget/CustomModelViewDock.h"

#include "ui_CustomModelViewDock.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/IconTint.h"
#include "listdata/ListSource.h"
#include "model/ColumnCatalogue.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/SpacedItemDelegate.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "preference/PreferenceManager.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornElement.h"
#include "ui/ThemeManager.h"
#include "ui/dialog/ConfigureCustomTreeLevelsDialog.h"
#include "ui/util/WaitCursorGuard.h"
#include "ui/widget/LightToolButton.h"
#include "ui/widget/ListDockLevels.h"
#include "ui/widget/RemovableComboBox.h"
#include "util/PythonModules.h"

#include "VnTime.h"
#include "ui/util/PlainMessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace type {

UpdateDetail::UpdateDetail()
    : time(QDateTime::currentDateTime())
{
}

// The time is that of creation; applyUpdate runs later, from the event loop.
UpdateDetail::UpdateDetail(const VornItemModelData& data)
    : data(data)
    , time(QDateTime::currentDateTime())
{
}

} // namespace type

namespace ui::widget {

namespace {

constexpr int USER_COLUMN = type::list::kJobUserColumn;
constexpr int FIRST_COLUMN_WIDTH = 50;
const QString& JOB_KIND = type::list::kJobKindName;
const QString USER_ICON = QStringLiteral("jobList/jobListUser_64x64.png");

// One factory serves all docks. It is a function-local static, so it can be set before the first
// dock exists; while it is empty, the advanced search button stays hidden.
CustomModelViewDock::AdvancedFilterFactory& advancedFilterFactory()
{
    static CustomModelViewDock::AdvancedFilterFactory factory;
    return factory;
}

bool preferenceIsOn(const ConfigDefinition& definition)
{
    // A definition the configuration does not contain counts as switched off.
    return config::ConfigManager::contains(definition) &&
           config::ConfigManager::get(definition)->value().toBool();
}

// Levels named by no level function put every row into one group.
const LevelFunction& fallbackLevelFunction()
{
    static const LevelFunction fallback(LevelKeyFunction(LevelKeyFunction::defaultKeyFunction()),
                                        LevelFunction::defaultOrderFunction());
    return fallback;
}

// Full fetches take turns across docks, so that a reconnect reloads the docks one after
// another instead of all at once.
struct FetchQueue
{
    // Guarded pointers turn null when a dock is destroyed, and startNextFetch passes over such
    // entries.
    QList<QPointer<CustomModelViewDock>> waiting;
    QPointer<CustomModelViewDock> running;
};

FetchQueue& fetchQueue()
{
    static FetchQueue queue;
    return queue;
}

} // namespace

CustomModelViewDock::CustomModelViewDock(QWidget* parent)
    : QDockWidget(parent)
    , ui(std::make_unique<::Ui::CustomModelViewDock>())
    , m_poll(std::make_shared<JobPollState>())
{
    // A queued signal can carry the type only once it is registered, so this comes before the
    // connection below. The static makes it happen once per process.
    static const int updateDetailType = qRegisterMetaType<type::UpdateDetail>("type::UpdateDetail");
    Q_UNUSED(updateDetailType)
    ui->setupUi(this);
    // The layouts have no spacing; the label would otherwise touch its combo box.
    ui->presetsLabel->setContentsMargins(0, 0, 6, 0);
    ui->removeDockButton->hide();
    ui->advancedSearchButton->setVisible(bool(advancedFilterFactory()));
    connect(this, &CustomModelViewDock::updateReady, this, &CustomModelViewDock::applyUpdate,
            Qt::QueuedConnection);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            fitFirstColumn();
    });
}

CustomModelViewDock::~CustomModelViewDock()
{
    // The poll shares this state and can outlive the dock, so the flags are lowered in the shared
    // object and not just in the dock.
    m_poll->running = false;
    m_poll->treeModelReady = false;
    // Override cursors form a stack: a dock that goes while its fetch is pending has to take back
    // the one fetchAll pushed, or the wait cursor would stay.
    if (m_fetchPending)
        QApplication::restoreOverrideCursor();
    FetchQueue& queue = fetchQueue();
    queue.waiting.removeAll(this);
    // A dock that goes during its turn passes the turn on; otherwise the docks still waiting would
    // not be started.
    if (queue.running == this) {
        queue.running = nullptr;
        startNextFetch();
    }
    // The view lets go of the chain before it goes, filter first, flat list last.
    ui->modelTreeView->setModel(nullptr);
    m_filterModel.reset();
    m_treeModel.reset();
    m_itemModel.reset();
}

void CustomModelViewDock::setAdvancedFilterFactory(const AdvancedFilterFactory& factory)
{
    advancedFilterFactory() = factory;
}

void CustomModelViewDock::setup(const QString& name, const QString& kind,
                                const QStringList& columnNames, const Fetcher& fetcher,
                                const BackgroundFunction& backgroundFunction)
{
    QTreeView* view = ui->modelTreeView;
    view->setItemDelegate(new model::SpacedItemDelegate(view));
    ui->removeDockButton->hide();

    m_name = name;
    m_kind = kind;
    m_columnNames = columnNames;
    // Without a fetcher the dock gets one that returns no rows, so startFetch can call it
    // unchecked.
    m_fetcher = fetcher ? fetcher : [] {
        return type::VornItemModelData();
    };
    m_backgroundFunction = backgroundFunction;
    m_userName = ::util::currentUserName().toLower();

    view->horizontalScrollBar()->setObjectName(QStringLiteral("%1_hScroll").arg(name));
    view->verticalScrollBar()->setObjectName(QStringLiteral("%1_vScroll").arg(name));
    loadLevelFunctions();
    setWindowTitle(name);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_refreshFunction = [this] {
        fetchAll();
    };

    connect(ui->resetButton, &QToolButton::released, this, &CustomModelViewDock::resetModels);
    connect(ui->removeDockButton, &QToolButton::released, this,
            [this] { emit removeDockRequested(m_name); });
    connect(view, &QTreeView::expanded, this, &CustomModelViewDock::fitFirstColumn);
    connect(view, &QTreeView::collapsed, this, [this, view] {
        fitFirstColumn();
        view->clearSelection();
    });
    connect(view, &QWidget::customContextMenuRequested, this, &QWidget::customContextMenuRequested);
    connect(ui->addLevelButton, &QToolButton::released, this, [this] {
        addLevelChoice(QString());
        rebuildTreeLevels();
        fitFirstColumn();
    });

    ui->searchText->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->searchText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->searchText, &QLineEdit::textChanged, this, &CustomModelViewDock::searchChanged);

    if (advancedFilterFactory())
        m_advancedFilter = advancedFilterFactory()();
    if (m_advancedFilter) {
        AdvancedFilterPopup* popup = m_advancedFilter.get();
        // textEdited reports the user's typing but not setText, so text written by the popup does
        // not clear the popup again. Its signals are blocked meanwhile, or clearing it could write
        // back over what was just typed.
        connect(ui->searchText, &QLineEdit::textEdited, popup, [popup] {
            const QSignalBlocker blocker(popup);
            popup->clear();
        });
        connect(popup, &AdvancedFilterPopup::closed, this, [this] {
            const QSignalBlocker blocker(ui->advancedSearchButton);
            ui->advancedSearchButton->setChecked(false);
        });
        connect(ui->searchText, &QWidget::customContextMenuRequested, this,
                &CustomModelViewDock::toggleAdvancedFilter);
        connect(ui->advancedSearchButton, &QToolButton::released, this,
                &CustomModelViewDock::toggleAdvancedFilter);
        popup->hide();
        // Text set this way leaves the box unmodified, so searchChanged applies it at once and not
        // in slices.
        connect(popup, &AdvancedFilterPopup::searchUpdated, ui->searchText, &QLineEdit::setText);
    }
    ui->advancedSearchButton->setVisible(bool(m_advancedFilter));
    const int side = ui->searchText->sizeHint().height() - 2;
    ui->advancedSearchButton->setFixedSize(side, side);

    connect(ui->clearLevelsButton, &QToolButton::released, this, [this] {
        setLevels({});
        fitFirstColumn();
    });
    if (ThemeManager* theme = ThemeManager::instancePointer())
        connect(theme, &ThemeManager::themeChanged, this, &CustomModelViewDock::updateIcons);
    connect(ui->presetCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CustomModelViewDock::presetChanged);
    // activated also comes when the user picks the entry that is already current, which
    // currentIndexChanged does not report. This way a preset can be picked again to restore its
    // levels after they were changed by hand.
    connect(ui->presetCombo, qOverload<int>(&QComboBox::activated), this,
            &CustomModelViewDock::presetChanged);

    view->setColumnWidth(0, FIRST_COLUMN_WIDTH);

    m_itemModel = std::make_shared<model::VornItemModel>(columnNames);
    if (m_advancedFilter)
        m_advancedFilter->setModel(m_itemModel);
    m_treeModel = std::make_shared<model::VornItemCustomTreeProxyModel>();
    m_treeModel->setSourceModel(m_itemModel.get());
    // Any kind other than jobs is searched in the worker columns.
    const QList<int> searchColumns =
        type::list::searchColumns(kind == JOB_KIND ? type::list::JobKind : type::list::WorkerKind);
    m_filterModel = std::make_shared<model::CustomTreeFieldFilterProxyModel>(searchColumns, this);
    m_filterModel->setSourceModel(m_treeModel.get());
    view->setModel(m_filterModel.get());
    m_poll->treeModelReady = true;

    if (config::ConfigManager::contains(UI_JOB_LIST_AS_TREE)) {
        connect(config::ConfigManager::get(UI_JOB_LIST_AS_TREE).get(),
                &config::IConfig::valueChanged, this, [this](const QVariant& value) {
                    if (m_treeModel)
                        m_treeModel->setJobListAsTree(value.toBool());
                });
    }
    connect(ui->onlyUsersJobsButton, &QToolButton::toggled, this,
            &CustomModelViewDock::applyUserFilter);

    // Needs the finished chain: this clears and configures the tree model and asks for the first
    // rows. They arrive through the event loop, after setup has made the connections below.
    refresh();
    collectLevels();

    // The selection model belongs to the model set on the view, so it can be connected only after
    // setModel.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty() && !selected.indexes().isEmpty()) {
                    const QModelIndex first = selected.indexes().first();
                    itemSelected(first, first);
                }
                // Rows let go (or a group row taken) count too.
                reportSelection(nullptr);
            });
    // Rows the filter or a regrouping takes away may leave the selection without a word.
    connect(m_filterModel.get(), &QAbstractItemModel::modelReset, this,
            &CustomModelViewDock::reportSelectionLater);
    connect(m_filterModel.get(), &QAbstractItemModel::layoutChanged, this,
            &CustomModelViewDock::reportSelectionLater);
    connect(m_filterModel.get(), &QAbstractItemModel::rowsRemoved, this,
            &CustomModelViewDock::reportSelectionLater);
    connect(view, &QAbstractItemView::doubleClicked, this, &CustomModelViewDock::onDoubleClicked);
    connect(ui->addPresetButton, &QToolButton::released, this,
            &CustomModelViewDock::addPresetForCurrentStructure);
    connect(ui->configureButton, &QToolButton::released, this,
            &CustomModelViewDock::configureLevels);
    startJobPoll();
}

void CustomModelViewDock::setStatusButtons(int column, const QStringList& statuses)
{
    m_statusColumn = column;
    m_statuses = statuses;
    for (const QString& status : statuses) {
        if (status.isEmpty())
            continue;
        auto* button = new LightToolButton(ui->dockWidgetContents);
        button->setObjectName(QStringLiteral("%1StatusButton").arg(status));
        button->setCheckable(true);
        ThemeManager::styleStatusButton(button, m_kind, status, QString());
        // The number of buttons so far is the position of the next one: with two in place the
        // third goes to index 2, ahead of whatever else the layout holds. Empty statuses are
        // skipped and leave no gap.
        ui->statusButtonLayout->insertWidget(m_statusButtons.size(), button);
        m_statusButtons.insert(status, button);
        connect(button, &QToolButton::toggled, this, &CustomModelViewDock::applyStatusFilter);
    }
}

void CustomModelViewDock::applyStatusFilter()
{
    // The full set of checked statuses is sent on every toggle, so the filter needs no memory of
    // earlier ones.
    QStringList checked;
    for (auto it = m_statusButtons.cbegin(); it != m_statusButtons.cend(); ++it) {
        if (it.value()->isChecked())
            checked.append(it.key());
    }
    if (m_filterModel)
        m_filterModel->setValueListColumn(m_statusColumn, checked);
}

void CustomModelViewDock::applyUserFilter(bool onlyMine)
{
    if (!m_filterModel)
        return;
    // The name was turned to lower case in setup. Column -1 with an empty text stands for no
    // restriction by user.
    if (onlyMine)
        m_filterModel->setEqualityColumn(USER_COLUMN, m_userName);
    else
        m_filterModel->setEqualityColumn(-1, QString());
}

void CustomModelViewDock::setSelectionCallback(const SelectionCallback& callback)
{
    m_selectionCallback = callback;
}

void CustomModelViewDock::setColumnCallbacks(const QMap<int, ColumnCallback>& callbacks)
{
    m_columnCallbacks = callbacks;
}

void CustomModelViewDock::setSearchText(const QString& text)
{
    ui->searchText->setText(text);
}

void CustomModelViewDock::setRemovable(bool removable)
{
    ui->removeDockButton->setVisible(removable);
}

void CustomModelViewDock::setName(const QString& name)
{
    m_name = name;
}

QTreeView* CustomModelViewDock::treeView() const
{
    return ui->modelTreeView;
}

QVector<CustomModelViewDock::ItemPtr> CustomModelViewDock::items() const
{
    return m_itemModel ? m_itemModel->items() : QVector<ItemPtr>();
}

int CustomModelViewDock::presetComboHeight() const
{
    return ui->presetCombo->height();
}

void CustomModelViewDock::searchChanged(const QString& text)
{
    // Typed text is matched in slices between the window's events, each key superseding the
    // pass of the one before; text set by the program (a layout, the advanced filter) applies
    // at once.
    applySearch(text, ui->searchText->isModified());
}

void CustomModelViewDock::applySearch(const QString& text, bool typed)
{
    if (!m_filterModel)
        return;
    const QString separator =
        config::ConfigManager::get(UI_FILTER_TERM_SEPARATOR)->value().toString();
    QString cleaned = text;
    // The separator is text, not a pattern: "|" or "." must only match themselves.
    if (!separator.isEmpty()) {
        // With "|" as the separator, "a | b" becomes "a|b", so blanks typed around it do not end
        // up in the search terms.
        const QRegularExpression blanksAround(
            QStringLiteral("\\s*%1\\s*").arg(QRegularExpression::escape(separator)));
        cleaned.replace(blanksAround, separator);
    }
    if (typed)
        m_filterModel->setSearchTextInSlices(cleaned);
    else
        m_filterModel->setSearchText(cleaned);
}

void CustomModelViewDock::toggleAdvancedFilter()
{
    if (!m_advancedFilter)
        return;
    if (m_advancedFilter->isVisible()) {
        m_advancedFilter->hide();
    } else {
        m_advancedFilter->move(QCursor::pos() - QPoint(50, 20));
        m_advancedFilter->show();
        m_advancedFilter->resize(m_advancedFilter->sizeHint());
    }
    // The popup can be toggled from the search box's context menu as well as from the button, so
    // the button's state is taken from the popup afterwards.
    const QSignalBlocker blocker(ui->advancedSearchButton);
    ui->advancedSearchButton->setChecked(m_advancedFilter->isVisible());
}

// Takes an index of the filter model or of the tree model: the first is mapped to the tree, the
// second comes back as it is. An index hidden in neither way but invalid stays invalid.
QModelIndex CustomModelViewDock::toTreeIndex(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid())
        return QModelIndex();
    if (m_filterModel && viewIndex.model() == m_filterModel.get())
        return m_filterModel->mapToSource(viewIndex);
    return viewIndex;
}

void CustomModelViewDock::runColumnCallbacks(const QModelIndex& treeIndex)
{
    // Each callback gets the tree model and the cell of the same row in its own column, so
    // callbacks work with tree indexes whatever the filter shows.
    for (auto it = m_columnCallbacks.cbegin(); it != m_columnCallbacks.cend(); ++it) {
        if (it.value())
            it.value()(m_treeModel, treeIndex.siblingAtColumn(it.key()));
    }
}

void CustomModelViewDock::itemSelected(const QModelIndex& current, const QModelIndex&)
{
    // One click can lead here twice, through currentRowChanged and through selectionChanged. The
    // id check in reportSelection keeps the selection callback to one call; the column callbacks
    // have no such check.
    const QModelIndex index = toTreeIndex(current);
    if (!index.isValid() || !m_treeModel)
        return;
    // Group rows are no record: callers act on jobs and workers only.
    const ItemPtr item = m_treeModel->itemFromIndex(index);
    if (!item || !item->element())
        return;
    // The selection counts, not the current row: a current row nobody selected (the view
    // makes one when rows come back after a filter) is no choice of the user.
    const QItemSelectionModel* selection = ui->modelTreeView->selectionModel();
    if (selection && current.model() == selection->model() &&
        selection->isRowSelected(current.row(), current.parent()))
        reportSelection(item);
    runColumnCallbacks(index);
}

// Reports one record out of the selection. The preferred one wins if it is selected, then the one
// reported last stays, then the first selected is taken, and an empty list is sent when nothing is
// left. With 7 reported and 7 and 9 selected, letting go of 9 sends nothing; letting go of 7
// instead reports 9.
void CustomModelViewDock::reportSelection(const ItemPtr& preferred)
{
    // Silent while the dock itself moves the selection or a reload is running. The methods that
    // raise these flags call this again after lowering them, so a real change is still told.
    if (m_suppressSelectionCallback || m_reloading)
        return;
    const QVector<ItemPtr> selected = selectedItems();
    const auto isSelected = [&selected](const QVariant& id) {
        return std::any_of(selected.cbegin(), selected.cend(),
                           [&id](const ItemPtr& item) { return item->data(0) == id; });
    };
    ItemPtr chosen;
    if (preferred && isSelected(preferred->data(0)))
        chosen = preferred;
    else if (m_reportedId.isValid() && isSelected(m_reportedId))
        return;
    else if (!selected.isEmpty())
        chosen = selected.first();
    const QVariant id = chosen ? chosen->data(0) : QVariant();
    if (id == m_reportedId)
        return;
    m_reportedId = id;
    if (m_selectionCallback)
        m_selectionCallback(chosen ? QVector<ItemPtr>{chosen} : QVector<ItemPtr>{});
}

void CustomModelViewDock::reportSelectionLater()
{
    if (m_reportQueued)
        return;
    // One change to the model can send several signals, and the view may still be adjusting its
    // selection during them. The flag folds them into one check, which runs when control is back
    // in the event loop.
    m_reportQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reportQueued = false;
        reportSelection(nullptr);
    });
}

void CustomModelViewDock::restoreSelection()
{
    // Lowered first, since reportSelection at the end returns early while it is set. The ids are
    // moved out in the same go, so they are used for one reload only.
    m_reloading = false;
    const QList<QVariant> ids = std::exchange(m_restoreIds, {});
    const QVariant reported = m_reportedId;
    QTreeView* view = ui->modelTreeView;
    m_suppressSelectionCallback = true;
    bool first = true;
    for (const QVariant& id : ids) {
        // The first id becomes the current row and is scrolled to; resetModels put the record
        // reported last at that place. The others are added to the selection.
        selectById(id,
                   first ? QItemSelectionModel::Select | QItemSelectionModel::Current
                         : QItemSelectionModel::Select,
                   first);
        first = false;
    }
    m_suppressSelectionCallback = false;
    view->viewport()->update();
    reportSelection(nullptr);
    // If the same record is still the reported one, the callback stayed silent although the record
    // was loaded anew. selectionReloaded then hands listeners the fresh item.
    if (!reported.isValid() || m_reportedId != reported)
        return;
    for (const ItemPtr& item : selectedItems()) {
        if (item->data(0) == reported) {
            emit selectionReloaded(item);
            break;
        }
    }
}

void CustomModelViewDock::onDoubleClicked(const QModelIndex& index)
{
    // Sent for group rows too, while the column callbacks below run for records only.
    emit doubleClicked();
    const QModelIndex treeIndex = toTreeIndex(index);
    if (!treeIndex.isValid() || !m_treeModel)
        return;
    const ItemPtr item = m_treeModel->itemFromIndex(treeIndex);
    if (item && item->element())
        runColumnCallbacks(treeIndex);
}

QVector<CustomModelViewDock::ItemPtr> CustomModelViewDock::selectedItems() const
{
    QVector<ItemPtr> selected;
    const QItemSelectionModel* selection = ui->modelTreeView->selectionModel();
    if (!selection || !m_treeModel)
        return selected;
    // Group rows have no element and are left out, so callers get jobs or workers only.
    // selectedRows lists rows that are selected as a whole, which is how selectById selects them.
    for (const QModelIndex& row : selection->selectedRows(0)) {
        const ItemPtr item = m_treeModel->itemFromIndex(toTreeIndex(row));
        if (item && item->element())
            selected.append(item);
    }
    return selected;
}

void CustomModelViewDock::selectItems(const QVector<ItemPtr>& items)
{
    QTreeView* view = ui->modelTreeView;
    // Silences the view alone. The selection model still sends its signals, which is why
    // updateItems raises the suppress flag around this call.
    const QSignalBlocker blocker(view);
    view->clearSelection();
    bool first = true;
    for (const ItemPtr& item : items) {
        if (!item)
            continue;
        selectById(item->data(0),
                   first ? QItemSelectionModel::Select | QItemSelectionModel::Current
                         : QItemSelectionModel::Select,
                   false);
        first = false;
    }
}

// Adds the row of a record to the selection without clearing what is selected, so callers clear
// first if they want to replace it. An id that the tree does not hold or the filter hides changes
// nothing.
void CustomModelViewDock::selectById(const QVariant& id, QItemSelectionModel::SelectionFlags flags,
                                     bool scroll)
{
    if (!m_filterModel || !m_treeModel)
        return;
    // The tree knows where a record sits, so no walk over every row is needed; the first
    // row the filter shows wins.
    QModelIndex found;
    for (const QModelIndex& treeIndex : m_treeModel->indexesOfId(id)) {
        found = m_filterModel->mapFromSource(treeIndex);
        if (found.isValid())
            break;
    }
    if (!found.isValid())
        return;
    QTreeView* view = ui->modelTreeView;
    // Opens every closed group above the row, from the inside outwards, so the selected row can be
    // seen.
    for (QModelIndex parent = found.parent(); parent.isValid(); parent = parent.parent()) {
        if (!view->isExpanded(parent))
            view->expand(parent);
    }
    // The row is selected before it becomes current, because itemSelected reports a current row
    // only if it is selected. NoUpdate then moves the current row without touching the selection.
    view->selectionModel()->select(found, flags | QItemSelectionModel::Rows);
    if (flags & QItemSelectionModel::Current)
        view->selectionModel()->setCurrentIndex(found, QItemSelectionModel::NoUpdate);
    if (scroll)
        view->scrollTo(found);
}

void CustomModelViewDock::copyConfigurationTo(CustomModelViewDock* other) const
{
    if (!other)
        return;
    // setup comes first: the levels need its tree model and the filters its filter model. The
    // status buttons in turn have to exist before their checked states can be copied.
    other->setup(m_name, m_kind, m_columnNames, m_fetcher, m_backgroundFunction);
    other->setLevels(m_levels);
    other->setStatusButtons(m_statusColumn, m_statuses);
    // What narrows the list comes along too, so the copy shows the same rows.
    for (auto it = m_statusButtons.cbegin(); it != m_statusButtons.cend(); ++it) {
        if (LightToolButton* button = other->m_statusButtons.value(it.key()))
            button->setChecked(it.value()->isChecked());
    }
    other->ui->onlyUsersJobsButton->setChecked(ui->onlyUsersJobsButton->isChecked());
    other->setSearchText(ui->searchText->text());
}

void CustomModelViewDock::refresh()
{
    // The tree is emptied and given its options before the fetch is asked for, so the new rows are
    // grouped with the current settings.
    if (m_treeModel) {
        m_treeModel->clear();
        m_treeModel->setBackgroundFunction(m_backgroundFunction);
        if (config::ConfigManager::contains(UI_JOB_LIST_AS_TREE))
            m_treeModel->setJobListAsTree(preferenceIsOn(UI_JOB_LIST_AS_TREE));
    }
    if (m_refreshFunction)
        m_refreshFunction();
    if (m_kind != JOB_KIND)
        ui->onlyUsersJobsButton->hide();
    reloadPresets();
    fitFirstColumn();
}

void CustomModelViewDock::fetchAll()
{
    // A fetch on its way already brings everything.
    if (m_fetchPending)
        return;
    // Stays set from the request until the rows are applied, the wait for a turn included, so
    // further requests in that time are dropped. The cursor, the reset button and the view are
    // released in applyUpdate.
    m_fetchPending = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->resetButton->setEnabled(false);
    ui->modelTreeView->setEnabled(false);
    FetchQueue& queue = fetchQueue();
    if (queue.running)
        queue.waiting.append(this);
    else
        startFetch();
}

void CustomModelViewDock::startFetch()
{
    fetchQueue().running = this;
    VnTime now;
    now.setNow();
    // Taken before the fetch begins, so a job that changes while the fetch is running falls into
    // the time the poll looks at.
    m_poll->pollFrom = int(now.value());
    // The task gets its own copy of the fetcher and does not touch the dock from the pool thread.
    const Fetcher fetcher = m_fetcher;
    // The watcher is a child of the dock: if the dock goes first, the fetch runs to its end but
    // its result is delivered to nobody.
    auto* watcher = new QFutureWatcher<type::VornItemModelData>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit updateReady(type::UpdateDetail(watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run([fetcher] {
        // A failed fetch still yields a result, an empty one. So applyUpdate runs, gives back the
        // cursor and lets the next dock start.
        try {
            return fetcher();
        } catch (const std::exception& error) {
            qWarning() << "Fetching the list failed:" << error.what();
            return type::VornItemModelData();
        }
    }));
}

void CustomModelViewDock::startNextFetch()
{
    FetchQueue& queue = fetchQueue();
    // Goes on past docks that no longer exist. startFetch sets running, which ends the loop after
    // one start.
    while (!queue.running && !queue.waiting.isEmpty()) {
        if (CustomModelViewDock* next = queue.waiting.takeFirst())
            next->startFetch();
    }
}

void CustomModelViewDock::applyRows(const type::VornItemModelData& rows)
{
    if (!m_treeModel)
        return;
    const bool firstRows = m_itemModel->rowCount() == 0;
    m_itemModel->refresh(rows);
    m_treeModel->refresh(rows);
    // Dates and names get their room once, when the list first fills; a width the user set, or
    // a saved header state restored before the rows came, stays.
    if (firstRows && m_itemModel->rowCount() > 0) {
        const QHeaderView* header = ui->modelTreeView->header();
        for (int column = 1; column < m_itemModel->columnCount(); ++column) {
            // A section still at the default size counts as untouched. Column 0 is left out, since
            // fitFirstColumn sizes it at every update.
            if (header->sectionSize(column) == header->defaultSectionSize())
                ui->modelTreeView->resizeColumnToContents(column);
        }
    }
    fitFirstColumn();
}

void CustomModelViewDock::applyUpdate(const type::UpdateDetail& detail)
{
    applyRows(detail.data);
    // Without a pending fetch there is no cursor, button or turn to give back, so the update is
    // just its rows.
    if (!m_fetchPending)
        return;
    // The rows are in the models by now, so the saved ids can be found again. This has to follow
    // applyRows.
    if (m_reloading)
        restoreSelection();
    m_fetchPending = false;
    QApplication::restoreOverrideCursor();
    ui->resetButton->setEnabled(true);
    ui->modelTreeView->setEnabled(true);
    FetchQueue& queue = fetchQueue();
    // Only the dock that holds the turn gives it up. With A running and B waiting, this clears A
    // and the next call starts B.
    if (queue.running == this)
        queue.running = nullptr;
    startNextFetch();
}

void CustomModelViewDock::startJobPoll()
{
    // A dock polls for jobs only and starts its poll once, even if this is called again.
    if (m_pollStarted || m_kind != JOB_KIND)
        return;
    m_pollStarted = true;
    static const int changesType = qRegisterMetaType<QMap<QVariant, int>>("QMap<QVariant,int>");
    Q_UNUSED(changesType)
    // The poll thread hands its findings to this relay, never to the dock; the connection and
    // with it the poll's results end with the dock.
    auto relay = std::make_shared<JobPollRelay>();
    connect(relay.get(), &JobPollRelay::changed, this, &CustomModelViewDock::refetchStaleJobs,
            Qt::QueuedConnection);
    // The relay is released by whichever thread lets go of it last, so it is tied to none. It
    // needs no event loop of its own, because it only emits and the queued connection delivers in
    // the dock's thread.
    relay->moveToThread(nullptr);
    const std::shared_ptr<JobPollState> state = m_poll;
    jobPollPool()->start([state, relay] {
        runJobPoll(state, [&relay](const QMap<QVariant, int>& jobs) { emit relay->changed(jobs); });
    });
}

void CustomModelViewDock::refetchStaleJobs(const QMap<QVariant, int>& lastUpdates)
{
    if (!m_treeModel || lastUpdates.isEmpty())
        return;
    // Of the jobs the poll reports, only those the tree holds in an outdated state are fetched
    // again, and that fetch runs on the pool as well.
    const QList<QVariant> stale = m_treeModel->staleItemIds(lastUpdates);
    if (stale.isEmpty())
        return;
    auto* watcher = new QFutureWatcher<type::VornItemModelData>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const type::VornItemModelData rows = watcher->result();
        if (!rows.isEmpty())
            updateItems(rows);
    });
    watcher->setFuture(QtConcurrent::run([stale] { return fetchJobRows(stale); }));
}

void CustomModelViewDock::resetModels()
{
    // The user's selection outlives a reload: picked again by id once the new rows are in.
    if (!m_reloading) {
        // Done for the first request only: during a reload the tree is already emptied, and saving
        // again would replace the remembered ids with an empty selection.
        m_restoreIds.clear();
        for (const ItemPtr& item : selectedItems())
            m_restoreIds.append(item->data(0));
        // The item told last first, so it stays the one the window shows.
        if (m_restoreIds.removeOne(m_reportedId))
            m_restoreIds.prepend(m_reportedId);
        m_reloading = true;
    }
    refresh();
    if (m_advancedFilter)
        m_advancedFilter->setModel(m_itemModel);
    // Builds the choosers and the grouping again from the same names, so the structure outlives
    // the reload.
    setLevels(m_levels);
}

void CustomModelViewDock::updateItems(const type::VornItemModelData& data)
{
    QTreeView* view = ui->modelTreeView;
    view->setUpdatesEnabled(false);
    // The shared pointers keep the old items alive through the refresh, so their ids can still be
    // read when the selection is put back.
    const QVector<ItemPtr> selected = selectedItems();
    // Rows moving under the selection are no new choice of the user.
    m_suppressSelectionCallback = true;
    if (m_itemModel)
        m_itemModel->refresh(data);
    if (m_treeModel) {
        m_treeModel->refresh(data);
        selectItems(selected);
    }
    m_suppressSelectionCallback = false;
    view->setUpdatesEnabled(true);
    view->viewport()->update();
    reportSelection(nullptr);
}

void CustomModelViewDock::followSource(listdata::ListSource* source)
{
    if (!source || m_sources.contains(source))
        return;
    // Noting the source keeps a second call from connecting it twice, which would apply each
    // change two times. The reload is queued, so it starts after the source has finished its own
    // work.
    m_sources.append(source);
    connect(source, &listdata::ListSource::changed, this, &CustomModelViewDock::applyChanges);
    connect(source, &listdata::ListSource::reloadRequired, this, &CustomModelViewDock::resetModels,
            Qt::QueuedConnection);
}

void CustomModelViewDock::applyChanges(const type::VornItemModelData& updated,
                                       const QList<QVariant>& removed)
{
    // The records a batch replaces or removes are let go on the pool: a full job record with
    // its work items takes a while to free, and the GUI thread has better things to do.
    auto replaced = std::make_shared<std::vector<std::shared_ptr<type::VornElement>>>();
    if (m_itemModel) {
        replaced->reserve(size_t(updated.size() + removed.size()));
        // Keeps a second reference to the element a key has now. Keys the flat model does not
        // know, and items without an element, are passed over.
        const auto hold = [this, &replaced](const QVariant& key) {
            const QModelIndex index = m_itemModel->indexOfKey(key);
            if (const ItemPtr item = index.isValid() ? m_itemModel->itemFromIndex(index) : nullptr)
                if (item->element())
                    replaced->push_back(item->element());
        };
        for (auto it = updated.cbegin(); it != updated.cend(); ++it)
            hold(it.key());
        for (const QVariant& id : removed)
            hold(id);
    }
    // Removals go first, so an update has the last word on an id that is in both lists.
    if (!removed.isEmpty())
        removeItems(removed);
    if (!updated.isEmpty())
        updateItems(updated);
    // The models have been changed by now, so clearing the holder on the pool thread can be what
    // frees the old records.
    if (!replaced->empty())
        QThreadPool::globalInstance()->start([replaced] { replaced->clear(); });
}

void CustomModelViewDock::removeItems(const QList<QVariant>& ids)
{
    if (ids.isEmpty())
        return;
    const QVector<ItemPtr> selected = selectedItems();
    // Up to the threshold the rows are taken out of the tree one list at a time; above it the tree
    // is left alone here and regrouped below.
    const bool rebuild = ids.size() > REBUILD_REMOVAL_THRESHOLD;
    if (m_treeModel && !rebuild)
        m_treeModel->removeItems(ids);
    // The flat list has to lose the records before the regrouping, which would otherwise bring
    // them back into the tree.
    if (m_itemModel)
        m_itemModel->removeItems(ids);
    // Many removals at once are cheaper as one regrouping from the flat list.
    if (rebuild) {
        collectLevels();
        rebuildTreeLevels();
        fitFirstColumn();
    }
    QTreeView* view = ui->modelTreeView;
    const QSignalBlocker blocker(view);
    m_suppressSelectionCallback = true;
    // The selection is built again from the records that remain, so a removed one cannot stay in
    // it. The first that remains becomes the current row.
    view->clearSelection();
    bool first = true;
    for (const ItemPtr& item : selected) {
        if (ids.contains(item->data(0)))
            continue;
        selectById(item->data(0),
                   first ? QItemSelectionModel::Select | QItemSelectionModel::Current
                         : QItemSelectionModel::Select,
                   false);
        first = false;
    }
    m_suppressSelectionCallback = false;
    // A removed job that was selected is selected no more.
    reportSelection(nullptr);
}

void CustomModelViewDock::fitFirstColumn()
{
    QTreeView* view = ui->modelTreeView;
    view->resizeColumnToContents(0);
    // The width is taken from the contents before the 10 pixels are added, so repeated calls do
    // not add up: contents of 80 give 90 each time.
    view->setColumnWidth(0, view->columnWidth(0) + 10);
}

void CustomModelViewDock::updateIcons()
{
    const bool showButtons =
        preferenceIsOn(UI_STATUS_BUTTON_SHOW_LABELS) || preferenceIsOn(UI_STATUS_BUTTON_SHOW_ICONS);
    for (int i = 0; i < ui->statusButtonLayout->count(); ++i) {
        if (QSpacerItem* spacer = ui->statusButtonLayout->itemAt(i)->spacerItem()) {
            if (showButtons)
                spacer->changeSize(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
            else
                spacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        }
    }
    // A layout does not notice a spacer's new size by itself; it has to be invalidated for the
    // change to show.
    ui->statusButtonLayout->invalidate();

    const QColor colour = palette().color(QPalette::WindowText);
    const int side = ui->presetCombo->height();
    const QSize buttonSize(side, side);
    // A combo box 24 pixels high gives buttons of 24, icons of 16 and the larger icons of 18.
    const QSize iconSize(side - 8, side - 8);
    const QSize largerIcon = iconSize + QSize(2, 2);
    image::setButtonIcon(ui->configureButton, QStringLiteral("gear.png"), buttonSize, iconSize,
                         colour, colour);
    image::setButtonIcon(ui->addLevelButton, QStringLiteral("add.png"), buttonSize, iconSize,
                         colour, colour);
    image::setButtonIcon(ui->addPresetButton, QStringLiteral("add.png"), buttonSize, iconSize,
                         colour, colour);
    image::setButtonIcon(ui->clearLevelsButton, QStringLiteral("clear.png"), buttonSize, largerIcon,
                         colour, colour);
    image::setButtonIcon(ui->resetButton, QStringLiteral("jobList/jobListRefresh_64x64.png"),
                         buttonSize, largerIcon, colour, colour);

    for (auto it = m_statusButtons.cbegin(); it != m_statusButtons.cend(); ++it)
        ThemeManager::styleStatusButton(it.value(), m_kind, it.key(), QString());
    ThemeManager::styleStatusButton(ui->onlyUsersJobsButton, m_kind, m_userName, USER_ICON);
    if (m_kind != JOB_KIND)
        ui->onlyUsersJobsButton->hide();

    for (RemovableComboBox* chooser : levelChoosers())
        chooser->updateRemoveIcon();
}

void CustomModelViewDock::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // The height of the combo box is dependable once the dock is being shown, so the square
    // buttons and their icons are sized here and not in setup.
    const int side = ui->presetCombo->height();
    for (QToolButton* button :
         {ui->addPresetButton, ui->configureButton, ui->addLevelButton, ui->clearLevelsButton})
        button->setFixedSize(side, side);
    updateIcons();
}

void CustomModelViewDock::loadLevelFunctions()
{
    if (m_kind == JOB_KIND)
        m_levelFunctions = buildJobColumnTable();
    else if (m_kind == type::list::kWorkerKindName)
        m_levelFunctions = buildWorkerColumnTable();
    // The stored functions of the user follow the built-in columns. rebuildTreeLevels takes the
    // first match, so a built-in column wins over a stored function of the same name.
    m_levelFunctions += storedLevelFunctions(m_userName, m_kind);
    m_levelNames.clear();
    for (const auto& entry : m_levelFunctions)
        m_levelNames.append(entry.first);
}

// The layout itself is the record of the chosen levels, and its order is their order. Entries that
// are no chooser, such as spacers, are skipped.
QList<RemovableComboBox*> CustomModelViewDock::levelChoosers() const
{
    QList<RemovableComboBox*> choosers;
    for (int i = 0; i < ui->levelChoiceLayout->count(); ++i) {
        if (auto* chooser =
                qobject_cast<RemovableComboBox*>(ui->levelChoiceLayout->itemAt(i)->widget()))
            choosers.append(chooser);
    }
    return choosers;
}

// Adds a chooser and notes its level but does not regroup the tree; callers do that with
// rebuildTreeLevels. So setLevels can add three levels and regroup once.
void CustomModelViewDock::addLevelChoice(const QString& text)
{
    auto* chooser = new RemovableComboBox(this);
    ui->levelChoiceLayout->addWidget(chooser);
    chooser->addItems(m_levelNames);
    if (!text.isEmpty()) {
        const QSignalBlocker blocker(chooser);
        chooser->setCurrentText(text);
    }
    connect(chooser, &RemovableComboBox::currentTextChanged, this, [this] {
        collectLevels();
        rebuildTreeLevels();
        fitFirstColumn();
    });
    connect(chooser, &RemovableComboBox::removeButtonClicked, this,
            [this, chooser] { removeLevelChoice(chooser); });
    collectLevels();
}

void CustomModelViewDock::removeLevelChoice(RemovableComboBox* chooser)
{
    // Taken out of the layout first, so collectLevels below no longer counts it.
    ui->levelChoiceLayout->removeWidget(chooser);
    chooser->disconnect(this);
    // The call comes from a signal of this chooser, so deleting it at once would destroy the
    // sender while it is still emitting.
    chooser->deleteLater();
    chooser->hide();
    collectLevels();
    rebuildTreeLevels();
    fitFirstColumn();
}

void CustomModelViewDock::setLevels(const QStringList& levels)
{
    // Callers pass m_levels itself, and collectLevels clears that list while the choosers are
    // being added. The copy keeps the names intact.
    const QStringList names = levels;
    setUpdatesEnabled(false);
    for (RemovableComboBox* chooser : levelChoosers()) {
        ui->levelChoiceLayout->removeWidget(chooser);
        chooser->disconnect(this);
        delete chooser;
    }
    for (const QString& name : names)
        addLevelChoice(name);
    collectLevels();
    rebuildTreeLevels();
    fitFirstColumn();
    setUpdatesEnabled(true);
}

void CustomModelViewDock::collectLevels()
{
    m_levels.clear();
    for (RemovableComboBox* chooser : levelChoosers())
        m_levels.append(chooser->currentText());
    ui->clearLevelsButton->setVisible(!m_levels.isEmpty());
    ui->addPresetButton->setEnabled(!m_levels.isEmpty());

    QTreeView* view = ui->modelTreeView;
    // This method runs at every change of the levels. Without dropping the earlier connection,
    // itemSelected would be called once more for each past run.
    if (m_currentRowConnection)
        disconnect(m_currentRowConnection);
    view->setSortingEnabled(true);
    if (m_filterModel && view->model() != m_filterModel.get())
        view->setModel(m_filterModel.get());
    if (view->selectionModel())
        m_currentRowConnection =
            connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    &CustomModelViewDock::itemSelected);
}

void CustomModelViewDock::rebuildTreeLevels()
{
    if (!m_treeModel)
        return;
    const util::WaitCursorGuard waitCursor;
    m_treeModel->clearLevels();
    for (const QString& name : m_levels) {
        const auto found = std::find_if(m_levelFunctions.cbegin(), m_levelFunctions.cend(),
                                        [&name](const auto& entry) { return entry.first == name; });
        const LevelFunction& level =
            found != m_levelFunctions.cend() ? found->second : fallbackLevelFunction();
        // Levels are gathered in the choosers' order and take effect together in applyLevels, so
        // the rows are regrouped once however many levels there are.
        m_treeModel->addLevel(level.key, level.groupOrder);
    }
    m_treeModel->applyLevels();
}

void CustomModelViewDock::presetChanged(int index)
{
    // The index is -1 when no entry is current. It passes this check, has no data and so leaves
    // the tree without levels.
    if (index < ui->presetCombo->count())
        setLevels(ui->presetCombo->itemData(index).toStringList());
}

void CustomModelViewDock::reloadPresets()
{
    m_presets = m_userName.isEmpty()
                    ? QList<preference::TreeModelPreset>()
                    : preference::PreferenceManager::treeModelPresets(m_userName, m_kind);
    // Clearing and filling the box changes its current entry. With the signals blocked, this does
    // not run presetChanged and replace the levels on screen.
    const QSignalBlocker blocker(ui->presetCombo);
    ui->presetCombo->clear();
    for (const auto& preset : m_presets)
        ui->presetCombo->addItem(preset.name, preset.state);
}

QStringList CustomModelViewDock::presetNames() const
{
    QStringList names;
    for (const auto& preset : m_presets)
        names.append(preset.name);
    return names;
}

void CustomModelViewDock::addPresetForCurrentStructure()
{
    const QString name = QInputDialog::getText(this, QStringLiteral("Preset name"),
                                               QStringLiteral("Name"), QLineEdit::Normal);
    if (name.isEmpty() || m_levels.isEmpty())
        return;
    // The match ignores case, so typing "Farm" finds a stored "farm" and asks before replacing it.
    const QModelIndexList existing = ui->presetCombo->model()->match(
        ui->presetCombo->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchFixedString);
    const preference::TreeModelPreset preset{name, m_kind, m_levels};
    if (existing.isEmpty()) {
        preference::PreferenceManager::addTreeModelPreset(m_userName, preset);
    } else if (ui::util::showPlainMessage(
                   QMessageBox::Warning, this, QStringLiteral("Preset already exists"),
                   QStringLiteral("Preset '%1' already exists, would you like to update it with "
                                  "the current structure?")
                       .arg(name),
                   QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) == QMessageBox::Yes) {
        // The stored name may differ in case; every spelling of it goes.
        const QString storedName = existing.first().data().toString();
        preference::PreferenceManager::removeTreeModelPreset(m_userName, m_kind, storedName);
        if (storedName != name)
            preference::PreferenceManager::removeTreeModelPreset(m_userName, m_kind, name);
        preference::PreferenceManager::addTreeModelPreset(m_userName, preset);
    }
    reloadPresets();
    const int index = ui->presetCombo->findText(name, Qt::MatchExactly);
    if (index >= 0) {
        // The levels on screen are already those of the preset, so choosing its entry must not set
        // them again.
        const QSignalBlocker blocker(ui->presetCombo);
        ui->presetCombo->setCurrentIndex(index);
    }
}

void CustomModelViewDock::configureLevels()
{
    // Read from the database and not from m_presets, which may date from an earlier load.
    const QStringList presetNamesInDatabase = [this] {
        QStringList names;
        for (const auto& preset :
             preference::PreferenceManager::treeModelPresets(m_userName, m_kind))
            names.append(preset.name);
        return names;
    }();
    dialog::ConfigureCustomTreeLevelsDialog dialog(presetNamesInDatabase, m_levelFunctions, m_kind,
                                                   this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Level functions are stored only if the dialog was accepted, while changed presets are taken
    // up below even when it was not.
    if (accepted && dialog.levelFunctionsChanged())
        storeLevelFunctions(dialog.levelFunctions());
    if (!dialog.presetsChanged())
        return;
    reloadPresets();
    if (ui->presetCombo->count() == 0) {
        setLevels({});
        return;
    }
    // Blocked, so the levels of the first preset are set once by the call below and not a second
    // time through presetChanged.
    const QSignalBlocker blocker(ui->presetCombo);
    ui->presetCombo->setCurrentIndex(0);
    setLevels(ui->presetCombo->itemData(0).toStringList());
}

void CustomModelViewDock::storeLevelFunctions(const QMap<QString, LevelFunction>& functions)
{
    QVector<preference::TreeModelLevelFunction> records;
    for (auto it = functions.cbegin(); it != functions.cend(); ++it)
        records.append({it.key(), m_kind, m_userName, it.value().key.script});
    preference::PreferenceManager::setTreeModelLevelFunctions(m_userName, records);

    // Noted before the functions are loaded again, because remapLevels compares the old positions
    // and names with the new names.
    QList<QPair<int, QString>> noted;
    for (RemovableComboBox* chooser : levelChoosers())
        noted.append({chooser->currentIndex(), chooser->currentText()});
    loadLevelFunctions();
    const LevelRemap remap = remapLevels(noted, m_levelNames);

    // Presets refer to levels by name, so a renamed level has to be carried into each preset that
    // uses it. Those presets are removed and added again under their own name.
    const QList<preference::TreeModelPreset> changed = renamePresetLevels(m_presets, remap.renames);
    for (const auto& preset : changed) {
        preference::PreferenceManager::removeTreeModelPreset(m_userName, m_kind, preset.name);
        preference::PreferenceManager::addTreeModelPreset(m_userName, preset);
    }
    if (!changed.isEmpty())
        reloadPresets();
    // The choosers list the new names either way.
    setLevels(remap.levels);
}

} // namespace ui::widget
