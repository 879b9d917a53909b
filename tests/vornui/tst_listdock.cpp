// The list dock over jobs and workers from the stand-in farm (in this process, over loopback):
// the form, the model chain, status buttons, the user filter, the search text, selection and
// copies of a dock's configuration.
#include "../vornfarm/ClientFixture.h"

#include "ListDockFixture.h"
#include "ShippedThemes.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/IconTint.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "model/filter/Comparator.h"
#include "supervisor/VnjobinfoCache.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/ThemeManager.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/LightToolButton.h"

#include "VnQuery.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using farmtest::LoopbackClient;
using ui::widget::CustomModelViewDock;
using listdocktest::fetchFarmJobs;
using listdocktest::shownRecords;

namespace {

// The tests address columns by position, so the order matters: 0 is the id, 2 the status, 3 the
// name and 5 the user.
const QStringList& JOB_COLUMNS = listdocktest::jobColumns();
// fetchFarmWorkers fills positions 0, 1 and 4 of this list, so the two have to change together.
const QStringList WORKER_COLUMNS{"Name",         "State",   "Slots",      "Memory",
                                 "OS",           "Cluster", "Groups",     "Version",
                                 "Running Jobs", "Address", "MAC Address"};
// Buttons are created in this order, and the filter test picks them by index: 0 is pending and 2
// is failed.
const QStringList JOB_STATUSES{"pending", "running", "failed", "killed", "blocked", "complete"};

// Fetches the workers with an unrestricted query and makes one row for each. Rows are keyed by
// worker name, where job rows are keyed by id, and only the name, state and OS columns get values.
type::VornItemModelData fetchFarmWorkers()
{
    util::VornWorkerVector workers;
    util::VnjobinfoCache::fetchWorkers(VnQuery(), workers);
    type::VornItemModelData rows;
    for (const auto& worker : workers) {
        type::VornItemData row;
        row.values = {{0, worker->name}, {1, worker->state}, {4, worker->os}};
        row.element = worker;
        row.kind = 2;
        rows.insert(worker->name, row);
    }
    return rows;
}

// Reads one column of every record the dock currently shows. Moving to the sibling makes the
// result independent of the column the given index points at.
QStringList shownTexts(const CustomModelViewDock& dock, int column)
{
    QStringList texts;
    for (const QModelIndex& index : shownRecords(dock))
        texts.append(index.siblingAtColumn(column).data().toString());
    return texts;
}

// Changes the separator for the whole process, so a test that uses it has to put the comma back.
// The filter caches are reset after the new value is set, not before, so that they are not filled
// again from the old one.
void setSeparator(const QString& separator)
{
    config::ConfigManager::get(UI_FILTER_TERM_SEPARATOR)->setValue(separator, true);
    model::filter::resetCaches();
}

// Stands in for the advanced filter pop-up, which only has to honour the hook's contract.
class FakeAdvancedFilter : public ui::widget::AdvancedFilterPopup
{
public:
    void setModel(const std::shared_ptr<model::VornItemModel>& model) override { given = model; }
    void clear() override { ++clears; }

    // Holds the model the dock handed over, for comparison with the dock's own item model; clears
    // counts how often the dock asked for the conditions to be emptied.
    std::shared_ptr<model::VornItemModel> given;
    int clears = 0;
};

} // namespace

// All tests share one farm, one attached client and one settings folder, while each builds its own
// docks. None of them adds or removes jobs in the farm after initTestCase, so m_farmJobs stays the
// expected row count throughout.
class TestListDock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    // Ids of the 40 jobs submitted under this account. Tests pick their targets from here because
    // these jobs are known to exist.
    QList<int> m_myJobs;
    // Number of jobs the farm returns once the submitted ones are in, demo jobs included.
    int m_farmJobs = 0;

    // A job dock set up and filled from the farm.
    std::unique_ptr<CustomModelViewDock> jobDock()
    {
        // Each caller gets a fresh dock, so levels, filters and selections do not carry over from
        // one test to the next.
        auto dock = std::make_unique<CustomModelViewDock>();
        dock->setup(QStringLiteral("Jobs"), QStringLiteral("job"), JOB_COLUMNS, fetchFarmJobs, {});
        dock->setStatusButtons(2, JOB_STATUSES);
        dock->resize(900, 600);
        // The fetch reaches the models through a queued signal.
        [&] {
            // The macro contains a bare return for the failing case, which would not compile in a
            // function returning a pointer; the lambda gives it a void function to leave. After a
            // timeout the dock is still returned, with the test already marked as failed.
            QTRY_COMPARE_WITH_TIMEOUT(dock->items().size(), m_farmJobs, 10000);
        }();
        return dock;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Both variables are redirected before anything here touches the configuration, so the
        // tests neither depend on the user's own settings nor change them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        qputenv("HOME", QFile::encodeName(m_settings.path()));
        image::registerIconResources();
        vornfarm::Options options = farmtest::testOptions();
        options.seed = vornfarm::Options::Seed::Demo;
        m_farm = farmtest::startFarm(options);
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        // Jobs of this account for the user filter; enough rows that the view must scroll.
        QList<VnJob> mine;
        // The names mine_0 to mine_39 are relied on by the search tests, which count how many of
        // them match a given text.
        for (int i = 0; i < 40; ++i)
            mine.append(farmtest::newJob(qPrintable(QStringLiteral("mine_%1").arg(i))));
        m_myJobs = farmtest::submit(quint16(m_farm->ports().supervisor), mine);
        QCOMPARE(m_myJobs.size(), 40);
        // Counted only after the submission, since jobDock waits for exactly this many rows.
        m_farmJobs = fetchFarmJobs().size();
        // There must be jobs beyond the submitted ones, or the user filter would have nothing to
        // hide.
        QVERIFY(m_farmJobs > m_myJobs.size());
    }

    void cleanupTestCase()
    {
        // The client lets go of the farm before the farm is destroyed.
        m_client.detach();
        m_farm.reset();
    }

    // Fixes the names and classes of the form's parts. The tests below find widgets with
    // findChild, so a renamed widget would break them as well.
    void formCarriesItsObjectNames()
    {
        CustomModelViewDock dock;
        QCOMPARE(dock.objectName(), QStringLiteral("CustomModelViewDock"));
        QCOMPARE(dock.windowTitle(), QStringLiteral("CustomView"));
        // Each pair holds an object name and the least class it must inherit. QObject::inherits
        // compares class names as text, so the namespace has to be spelled out.
        const QList<QPair<QString, const char*>> widgets{
            {"dockWidgetContents", "QWidget"},
            {"onlyUsersJobsButton", "ui::widget::LightToolButton"},
            {"searchText", "QLineEdit"},
            {"advancedSearchButton", "QToolButton"},
            {"resetButton", "QToolButton"},
            {"removeDockButton", "QToolButton"},
            {"addLevelButton", "QToolButton"},
            {"clearLevelsButton", "QToolButton"},
            {"presetsLabel", "QLabel"},
            {"presetCombo", "QComboBox"},
            {"addPresetButton", "QToolButton"},
            {"configureButton", "QToolButton"},
            {"modelTreeView", "QTreeView"}};
        for (const auto& widget : widgets) {
            QObject* found = dock.findChild<QObject*>(widget.first);
            QVERIFY2(found, qPrintable(widget.first));
            QVERIFY2(found->inherits(widget.second), qPrintable(widget.first));
        }
        for (const char* layout : {"verticalLayout", "gridLayout", "controlsLayout", "levelLayout",
                                   "levelChoiceLayout", "presetLayout", "statusButtonLayout"})
            QVERIFY2(dock.findChild<QLayout*>(layout), layout);
        QCOMPARE(dock.findChild<QLineEdit*>("searchText")->placeholderText(),
                 QStringLiteral("Search..."));
        // A dock that has just been created does not offer its own removal.
        QVERIFY(dock.findChild<QToolButton*>("removeDockButton")->isHidden());
        QVERIFY(dock.treeView()->isSortingEnabled());
        QCOMPARE(dock.treeView()->selectionMode(), QAbstractItemView::ExtendedSelection);

        // A name the creator set stays.
        QDockWidget parent;
        parent.setObjectName("outer");
        CustomModelViewDock named;
        named.setObjectName(QStringLiteral("mainJobDock"));
        QCOMPARE(named.objectName(), QStringLiteral("mainJobDock"));
    }

    void jobDockShowsTheFarmsJobs()
    {
        auto dock = jobDock();
        // Watches the filter model for the rest of the test and turns any inconsistency between
        // its signals and its contents into a test failure. It is declared after the dock and so
        // is destroyed before it.
        QAbstractItemModelTester tester(dock->filterModel().get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dock->windowTitle(), QStringLiteral("Jobs"));
        // The view sits on the filter model, which in turn sits on the tree model; levels are
        // built below the filter.
        QCOMPARE(dock->treeView()->model(), dock->filterModel().get());
        QCOMPARE(dock->filterModel()->sourceModel(), dock->treeModel().get());
        QCOMPARE(dock->treeView()->horizontalScrollBar()->objectName(),
                 QStringLiteral("Jobs_hScroll"));
        QCOMPARE(dock->treeView()->verticalScrollBar()->objectName(),
                 QStringLiteral("Jobs_vScroll"));
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs);
        QVERIFY(dock->findChild<QToolButton*>("resetButton")->isEnabled());
        QVERIFY(dock->treeView()->isEnabled());

        // Levels group the rows; every record is still there.
        dock->setLevels({"User", "Status"});
        QCOMPARE(dock->currentLevels(), QStringList({"User", "Status"}));
        // Top-level rows are now groups, so there are fewer of them than records.
        QVERIFY(dock->treeView()->model()->rowCount() < m_farmJobs);
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs);

        // The reset button fetches again, keeping the levels.
        QSignalSpy fetched(dock.get(), &CustomModelViewDock::updateReady);
        // The signal is emitted by name, which stands for a click without needing a visible window
        // or a mouse position.
        QMetaObject::invokeMethod(dock->findChild<QToolButton*>("resetButton"), "released");
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 10000);
        // The view is disabled while a fetch is under way, so its being enabled again, together
        // with the absence of a wait cursor, marks the end of the reset.
        QTRY_VERIFY_WITH_TIMEOUT(dock->treeView()->isEnabled(), 10000);
        QVERIFY(!QApplication::overrideCursor());
        QTRY_COMPARE_WITH_TIMEOUT(shownRecords(*dock).size(), m_farmJobs, 10000);
        QCOMPARE(dock->currentLevels(), QStringList({"User", "Status"}));
    }

    // The first rows size the columns nobody sized; a width set before they came (a restored
    // header state) stays.
    void firstRowsKeepWidthsSetBefore()
    {
        // The fetch function captures this flag by reference, so it is declared before the dock
        // and outlives it. While it is false, the fetch yields no rows.
        bool serve = false;
        CustomModelViewDock dock;
        dock.setup(QStringLiteral("Jobs"), QStringLiteral("job"), JOB_COLUMNS,
                   [&serve] { return serve ? fetchFarmJobs() : type::VornItemModelData(); }, {});
        dock.resize(900, 600);
        // Waits for the first, empty fetch to finish. The width set next therefore exists before
        // any row has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(dock.treeView()->isEnabled(), 10000);
        QHeaderView* header = dock.treeView()->header();
        // Section 3 stands for a column sized by hand, and section 5 for one that nobody touched
        // and that still has the default width.
        header->resizeSection(3, 177);
        QCOMPARE(header->sectionSize(5), header->defaultSectionSize());
        // The second fetch brings the first real rows, and with them the moment at which columns
        // are sized.
        serve = true;
        dock.resetModels();
        QTRY_COMPARE_WITH_TIMEOUT(dock.items().size(), m_farmJobs, 10000);
        QCOMPARE(header->sectionSize(3), 177);
        QVERIFY(header->sectionSize(5) != header->defaultSectionSize());
    }

    void statusButtonsAndUserFilterNarrowRows()
    {
        auto dock = jobDock();
        QAbstractItemModelTester tester(dock->filterModel().get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ui::widget::LightToolButton*> buttons;
        for (const QString& status : JOB_STATUSES)
            buttons.append(dock->findChild<ui::widget::LightToolButton*>(status + "StatusButton"));
        // findChild returns null for a name it does not find, so this check has to come before the
        // buttons are used.
        QVERIFY(!buttons.contains(nullptr));
        // Buttons sit above the spacer, in the order given.
        auto* column = dock->findChild<QVBoxLayout*>("statusButtonLayout");
        QCOMPARE(column->indexOf(buttons.first()), 0);
        QCOMPARE(column->indexOf(buttons.last()), JOB_STATUSES.size() - 1);

        // The texts shown without a filter are the baseline from which the expected counts are
        // worked out.
        const QStringList statuses = shownTexts(*dock, 2);
        const QString pending = QStringLiteral("pending");
        QVERIFY(statuses.contains(pending));
        buttons.at(0)->setChecked(true);
        const QStringList onlyPending = shownTexts(*dock, 2);
        // The two checks complement each other: the first finds rows wrongly hidden, the second
        // rows wrongly shown.
        QCOMPARE(onlyPending.size(), statuses.count(pending));
        QCOMPARE(onlyPending.count(pending), onlyPending.size());
        QVERIFY(dock->filterModel()->valueList() == QStringList{pending});
        // Two statuses: either passes.
        buttons.at(2)->setChecked(true);
        const QStringList two = shownTexts(*dock, 2);
        QCOMPARE(two.size(), statuses.count(pending) + statuses.count("failed"));
        buttons.at(0)->setChecked(false);
        buttons.at(2)->setChecked(false);
        // With no button pressed the status does not restrict anything, rather than hiding every
        // row.
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs);

        auto* onlyMine = dock->findChild<QToolButton*>("onlyUsersJobsButton");
        onlyMine->setChecked(true);
        const QStringList users = shownTexts(*dock, 5);
        // The expected number is counted from a separate fetch. It may exceed the 40 submitted
        // jobs, since the demo data could hold jobs of the same account, hence the comparison with
        // >= below.
        int mine = 0;
        for (const auto& row : fetchFarmJobs())
            mine += row.values.value(5).toString() == farmtest::me() ? 1 : 0;
        QVERIFY(mine >= m_myJobs.size());
        QCOMPARE(users.size(), mine);
        QCOMPARE(users.count(users.first()), users.size());
        // The dock shows user names in lower case, while the fetched rows counted above carry the
        // account name as it is.
        QCOMPARE(users.first(), farmtest::me().toLower());
        onlyMine->setChecked(false);
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs);

        dock->setSearchText(QStringLiteral("name:=mine_1"));
        QCOMPARE(shownRecords(*dock).size(), 11); // mine_1, mine_10 .. mine_19
        // Terms joined by the separator must all hold: eleven names contain mine_1, and of these
        // only mine_19 also contains a 9.
        dock->setSearchText(QStringLiteral("name:=mine_1 , name:=9"));
        QCOMPARE(shownTexts(*dock, 3), QStringList{"mine_19"});

        // Typed by hand, each key drops the pass of the key before: keys typed in one go
        // never filter for the text in between.
        dock->setSearchText(QString());
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs);
        auto* search = dock->findChild<QLineEdit*>("searchText");
        // Collects the filter's pattern each time the rows change, which shows for which texts a
        // pass really ran.
        QStringList patterns;
        QObject listening; // ends the two connections below with this test
        connect(dock->filterModel().get(), &QAbstractItemModel::layoutChanged, &listening,
                [&] { patterns << dock->filterModel()->filterRegExp().pattern(); });
        connect(dock->filterModel().get(), &QAbstractItemModel::rowsRemoved, &listening,
                [&] { patterns << dock->filterModel()->filterRegExp().pattern(); });
        QTest::keyClicks(search, QStringLiteral("mine_19"));
        QCOMPARE(search->text(), QStringLiteral("mine_19"));
        // Read straight after the last key, when all rows must still be there, because the pass
        // for typed text starts later. The next line waits for it.
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs);
        QTRY_COMPARE(shownTexts(*dock, 3), QStringList{"mine_19"});
        // One pass may send several signals, so repeats are dropped. A pass for mine or mine_1 in
        // between would leave a second entry.
        patterns.removeDuplicates();
        QCOMPARE(patterns, QStringList{"mine_19"});
        dock->setSearchText(QString());
    }

    void searchTextLosesBlanksAroundSeparators_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filtered");
        QTest::newRow("comma") << ","
                               << "a , b"
                               << "a,b";
        // A tab counts as a blank, and a run of blanks goes as a whole, on either side of the
        // separator.
        QTest::newRow("comma, tabs and runs") << ","
                                              << "a\t,  b ,c"
                                              << "a,b,c";
        // The blanks at both ends and inside a term remain; only the one in front of the comma is
        // removed.
        QTest::newRow("blanks elsewhere stay") << ","
                                               << " a b ,c d "
                                               << " a b,c d ";
        QTest::newRow("bar") << "|"
                             << "a | b"
                             << "a|b";
        // Taken as a pattern, "|" would match the empty text everywhere.
        QTest::newRow("bar leaves other text alone") << "|"
                                                     << "x y"
                                                     << "x y";
        // As a regular expression a dot would match any character. Here the blanks around the dot
        // go and the one before x stays, so the separator is taken literally.
        QTest::newRow("dot") << "."
                             << "a . b x"
                             << "a.b x";
        QTest::newRow("two characters") << "&&"
                                        << "a && b"
                                        << "a&&b";
    }

    void searchTextLosesBlanksAroundSeparators()
    {
        QFETCH(QString, separator);
        QFETCH(QString, typed);
        QFETCH(QString, filtered);
        CustomModelViewDock dock;
        // An empty fetch function is enough, since only the text and the pattern are looked at,
        // not any rows.
        dock.setup(QStringLiteral("Jobs"), QStringLiteral("job"), JOB_COLUMNS, {}, {});
        setSeparator(separator);
        dock.setSearchText(typed);
        // The comma is restored before the checks and not after them, because a failing check
        // leaves the function at once and would pass the odd separator on to later tests.
        setSeparator(QStringLiteral(","));
        // The field keeps what the user typed; only the pattern handed to the filter loses the
        // blanks.
        QCOMPARE(dock.findChild<QLineEdit*>("searchText")->text(), typed);
        QCOMPARE(dock.filterModel()->filterRegExp().pattern(), filtered);
    }

    void selectByIdOpensCollapsedGroupsAndScrolls()
    {
        auto dock = jobDock();
        // The window is kept low, so that a group of at least 40 rows cannot fit and the target
        // has to be scrolled to.
        dock->resize(700, 260);
        dock->show();
        // The positions checked further down are only meaningful once the window is on screen and
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(dock.get()));
        dock->setLevels({"User"});
        QTreeView* view = dock->treeView();
        const int target = m_myJobs.last();
        // Finds the top-level group by the start of its text, in the lower case the dock uses, so
        // anything after the name does not matter. With no match, value(0) gives an invalid index,
        // which the next check reports.
        const QModelIndex group = view->model()
                                      ->match(view->model()->index(0, 0), Qt::DisplayRole,
                                              farmtest::me().toLower(), 1, Qt::MatchStartsWith)
                                      .value(0);
        QVERIFY(group.isValid());
        QVERIFY(!view->isExpanded(group));

        // The group is still collapsed here, so selecting the job has to open it; the final true
        // asks for the row to be scrolled into view.
        dock->selectById(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current,
                         true);
        QVERIFY(view->isExpanded(group));
        const QVector<CustomModelViewDock::ItemPtr> selected = dock->selectedItems();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first()->data(0).toInt(), target);
        const QModelIndex current = view->currentIndex();
        QCOMPARE(current.siblingAtColumn(0).data().toInt(), target);
        // The middle of the row has to lie inside the visible area, so a row merely touching the
        // edge does not pass.
        QVERIFY(view->viewport()->rect().contains(view->visualRect(current).center()));
        // The whole row is selected.
        QCOMPARE(view->selectionModel()->selectedIndexes().size(), JOB_COLUMNS.size());

        // An id no row shows changes nothing.
        dock->selectById(999999, QItemSelectionModel::ClearAndSelect, true);
        QCOMPARE(dock->selectedItems().size(), 1);
    }

    void selectionAndColumnCallbacks()
    {
        auto dock = jobDock();
        dock->setLevels({"User"});
        // Gets one entry for each call of the selection callback, so the list shows the order of
        // the reports as well as their number.
        QList<int> reported;
        QList<int> callbackColumns;
        // An emptied selection is told too, as -1 here.
        dock->setSelectionCallback([&](const QVector<CustomModelViewDock::ItemPtr>& items) {
            QVERIFY(items.size() <= 1);
            reported.append(items.isEmpty() ? -1 : items.first()->data(0).toInt());
        });
        QMap<int, CustomModelViewDock::ColumnCallback> callbacks;
        // Inserted as 9 and then 6, but expected as 6 and then 9: QMap goes through its keys in
        // ascending order. The column is captured by value because the loop variable is gone by
        // the time the callback runs.
        for (int column : {9, 6})
            callbacks.insert(column, [&callbackColumns, &dock,
                                      column](const CustomModelViewDock::TreeModelPtr& tree,
                                              const QModelIndex& index) {
                // The callback gets an index of the tree model, not of the filter model that the
                // view uses, so the dock has to map it first.
                QCOMPARE(tree, dock->treeModel());
                QCOMPARE(index.model(), tree.get());
                QCOMPARE(index.column(), column);
                callbackColumns.append(column);
            });
        dock->setColumnCallbacks(callbacks);

        const int target = m_myJobs.first();
        dock->selectById(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current,
                         false);
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), target);
        // Only the first two entries are compared, which leaves room for the callbacks to run
        // again for the same selection.
        QCOMPARE(callbackColumns.mid(0, 2), QList<int>({6, 9}));

        // A pushed batch for the selected job keeps it selected without reporting it again;
        // the column callbacks run for the re-selected row.
        reported.clear();
        callbackColumns.clear();
        // A batch of a single row is built from a fresh fetch, with its name changed so that the
        // update has a visible effect.
        type::VornItemModelData batch = fetchFarmJobs();
        type::VornItemModelData one;
        one.insert(target, batch.value(target));
        one[target].values[3] = QStringLiteral("renamed");
        dock->updateItems(one);
        QVERIFY(reported.isEmpty());
        QVERIFY(!callbackColumns.isEmpty());
        QCOMPARE(dock->selectedItems().size(), 1);
        QCOMPARE(dock->selectedItems().first()->data(3).toString(), QStringLiteral("renamed"));

        // A group row is no record: only the job's selection ending is reported.
        callbackColumns.clear();
        // With a level set, the first top-level row is a group. It is selected through the view's
        // own selection model, as a click would do.
        dock->treeView()->selectionModel()->select(dock->treeView()->model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        QCOMPARE(reported, QList<int>{-1});
        reported.clear();
        QVERIFY(callbackColumns.isEmpty());
        QVERIFY(dock->selectedItems().isEmpty());

        // A double click on a record row runs the column callbacks and says so.
        QSignalSpy doubleClicks(dock.get(), &CustomModelViewDock::doubleClicked);
        dock->selectById(target, QItemSelectionModel::ClearAndSelect, false);
        callbackColumns.clear();
        // Emitting the view's signal stands for a real double click. The list was cleared after
        // the selection above, so it holds only what the double click caused.
        emit dock->treeView()->doubleClicked(
            dock->treeView()->selectionModel()->selectedRows().value(0));
        QCOMPARE(doubleClicks.size(), 1);
        QCOMPARE(callbackColumns, QList<int>({6, 9}));
    }

    // The callback hears the selection, not the current row: emptied by a filter it is told
    // none, a current row nobody selected is no choice, and a reload picks the rows again.
    void selectionReportsFollowTheSelection()
    {
        auto dock = jobDock();
        dock->setLevels({"Status"});
        QList<int> reported;
        dock->setSelectionCallback([&](const QVector<CustomModelViewDock::ItemPtr>& items) {
            reported.append(items.isEmpty() ? -1 : items.first()->data(0).toInt());
        });
        // Collects the items handed over after a reload, apart from the reports that tell of a new
        // choice.
        QList<std::shared_ptr<type::VornItem>> reloaded;
        connect(dock.get(), &CustomModelViewDock::selectionReloaded, this,
                [&reloaded](const std::shared_ptr<type::VornItem>& item) { reloaded.append(item); });
        const int picked = m_myJobs.at(0);
        dock->selectById(picked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current,
                         false);
        QCOMPARE(reported, QList<int>{picked});

        // No job has this name, so the filter hides every row and takes the selection with it.
        dock->setSearchText(QStringLiteral("name:=no-such-job"));
        QTRY_COMPARE(reported, (QList<int>{picked, -1}));
        dock->setSearchText(QString());
        QTRY_COMPARE(shownRecords(*dock).size(), m_farmJobs);
        // Bringing the rows back does not bring back a selection that the filter ended.
        QCOMPARE(dock->selectedItems().size(), 0);
        QTreeView* view = dock->treeView();
        const QModelIndex group = view->model()->index(0, 0);
        view->expand(group);
        // NoUpdate moves the current row without selecting it, which separates the two notions the
        // callback must not confuse.
        view->selectionModel()->setCurrentIndex(view->model()->index(0, 0, group),
                                                QItemSelectionModel::NoUpdate);
        // Gives a report that might be delivered late the chance to arrive, so that the next check
        // does not pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(reported, (QList<int>{picked, -1}));

        // A reload keeps the selection by id, tells no new choice, and hands over the new record.
        const int other = m_myJobs.at(1);
        dock->selectById(other, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current,
                         false);
        QCOMPARE(reported.last(), other);
        reported.clear();
        // The record from before the reload, kept so that the one handed over afterwards can be
        // shown to be another object for the same job.
        const auto before = dock->selectedItems().value(0)->element();
        dock->resetModels();
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.size(), 1, 10000);
        // The row is selected again by the dock and not by the user, so the ordinary callback
        // stays silent.
        QCOMPARE(reported, QList<int>());
        const auto item = reloaded.first();
        QVERIFY(item && item->element() && item->element() != before);
        QCOMPARE(item->data(0).toInt(), other);
        QCOMPARE(dock->selectedItems().size(), 1);
        QCOMPARE(dock->selectedItems().first()->data(0).toInt(), other);
    }

    void removedRowsLeaveTheRestSelected()
    {
        auto dock = jobDock();
        dock->setLevels({"Status"});
        const auto items = dock->items();
        QVector<CustomModelViewDock::ItemPtr> two;
        // Collects the items of the first two submitted jobs. They are looked up by id, since
        // their places in the dock's list are not known.
        for (const auto& item : items) {
            if (m_myJobs.mid(0, 2).contains(item->data(0).toInt()))
                two.append(item);
        }
        QCOMPARE(two.size(), 2);
        dock->selectItems(two);
        QCOMPARE(dock->selectedItems().size(), 2);
        // Removal goes by id. The other job has to remain selected even though the rows around it
        // change.
        dock->removeItems({m_myJobs.first()});
        QCOMPARE(dock->items().size(), m_farmJobs - 1);
        QCOMPARE(dock->selectedItems().size(), 1);
        QCOMPARE(dock->selectedItems().first()->data(0).toInt(), m_myJobs.at(1));
        QCOMPARE(shownRecords(*dock).size(), m_farmJobs - 1);
    }

    void copyCarriesLevelsFiltersAndSearch()
    {
        auto dock = jobDock();
        dock->setLevels({"User", "Status"});
        // Together with the levels, the user filter and the search text, this puts every part of
        // the configuration into a state other than its default, so a part that is not copied
        // shows up.
        dock->findChild<ui::widget::LightToolButton*>("pendingStatusButton")->setChecked(true);
        dock->findChild<QToolButton*>("onlyUsersJobsButton")->setChecked(true);
        dock->setSearchText(QStringLiteral("mine_2"));
        const QStringList shown = shownTexts(*dock, 0);
        // Without this check, two empty docks would compare as equal and prove nothing.
        QVERIFY(!shown.isEmpty());

        CustomModelViewDock copy;
        // The target has never been set up: its name, columns and source of rows all come from
        // this call. It then fetches for itself, hence the wait for its rows.
        dock->copyConfigurationTo(&copy);
        QTRY_COMPARE_WITH_TIMEOUT(copy.items().size(), m_farmJobs, 10000);
        QCOMPARE(copy.name(), dock->name());
        QCOMPARE(copy.windowTitle(), QStringLiteral("Jobs"));
        QCOMPARE(copy.kind(), QStringLiteral("job"));
        QCOMPARE(copy.columnNames(), JOB_COLUMNS);
        QCOMPARE(copy.currentLevels(), QStringList({"User", "Status"}));
        QCOMPARE(copy.statusColumn(), 2);
        QCOMPARE(copy.statuses(), JOB_STATUSES);
        QVERIFY(copy.findChild<ui::widget::LightToolButton*>("pendingStatusButton")->isChecked());
        QVERIFY(copy.findChild<QToolButton*>("onlyUsersJobsButton")->isChecked());
        QCOMPARE(copy.findChild<QLineEdit*>("searchText")->text(), QStringLiteral("mine_2"));
        QCOMPARE(shownTexts(copy, 0), shown);
        // Models of its own.
        QVERIFY(copy.itemModel() != dock->itemModel());
        QVERIFY(copy.treeModel() != dock->treeModel());
        QVERIFY(copy.filterModel() != dock->filterModel());
    }

    void workerDock()
    {
        CustomModelViewDock dock;
        dock.setup(QStringLiteral("Workers"), QStringLiteral("worker"), WORKER_COLUMNS,
                   fetchFarmWorkers, {});
        // The empty entry gets no button, so three statuses lead to the two buttons counted below.
        dock.setStatusButtons(1, {"idle", "", "running"});
        // The number of workers is not recorded anywhere, so the test waits for any row at all.
        QTRY_VERIFY_WITH_TIMEOUT(!dock.items().isEmpty(), 10000);
        // The filter for one's own jobs makes no sense for workers and is hidden in their docks.
        QVERIFY(dock.findChild<QToolButton*>("onlyUsersJobsButton")->isHidden());
        QCOMPARE(
            dock.findChildren<ui::widget::LightToolButton*>(QRegularExpression("StatusButton$"))
                .size(),
            2);
        // Worker docks search every column up to the MAC address.
        const QString name = dock.items().first()->data(0).toString();
        // The double equals sign asks for the whole name, where the single one used for jobs
        // accepts a part of it. One worker must therefore remain.
        dock.setSearchText("name:==" + name);
        QCOMPARE(shownRecords(dock).size(), 1);
        dock.setLevels({"State"});
        QCOMPARE(shownRecords(dock).size(), 1);
    }

    void advancedFilterHook()
    {
        {
            // As long as no factory is set, a dock hides the button for the pop-up. The block
            // destroys this dock before the factory is installed.
            CustomModelViewDock plain;
            plain.setup(QStringLiteral("Jobs"), QStringLiteral("job"), JOB_COLUMNS, {}, {});
            QVERIFY(plain.findChild<QToolButton*>("advancedSearchButton")->isHidden());
        }
        std::shared_ptr<FakeAdvancedFilter> popup;
        // The factory belongs to the class and not to one dock, and setup calls it. The lambda
        // stores the pop-up in the local variable so that the test can look into it.
        CustomModelViewDock::setAdvancedFilterFactory([&popup] {
            popup = std::make_shared<FakeAdvancedFilter>();
            return popup;
        });
        CustomModelViewDock dock;
        dock.setup(QStringLiteral("Jobs"), QStringLiteral("job"), JOB_COLUMNS, {}, {});
        // Removed right after its only use and before the first check that could leave the test
        // early: the factory refers to a local variable and must not reach the docks of later
        // tests.
        CustomModelViewDock::setAdvancedFilterFactory({});
        QVERIFY(popup);
        QCOMPARE(popup->given, dock.itemModel());
        QVERIFY(popup->isHidden());
        auto* button = dock.findChild<QToolButton*>("advancedSearchButton");
        QVERIFY(!button->isHidden());

        QMetaObject::invokeMethod(button, "released");
        QVERIFY(popup->isVisible());
        QVERIFY(button->isChecked());
        // The pop-up's text goes into the search field and on to the filter.
        emit popup->searchUpdated(QStringLiteral("status:==failed"));
        QCOMPARE(dock.filterModel()->filterRegExp().pattern(), QStringLiteral("status:==failed"));
        // Typing by hand empties the pop-up's conditions.
        auto* search = dock.findChild<QLineEdit*>("searchText");
        search->setFocus();
        // A real key event is needed here. The count of exactly one also shows that the text the
        // pop-up itself sent did not empty its conditions.
        QTest::keyClick(search, Qt::Key_X);
        QCOMPARE(popup->clears, 1);
        // Hiding the pop-up and reporting it as closed are done by hand here; the button has to
        // follow and spring back.
        popup->hide();
        emit popup->closed();
        QVERIFY(!button->isChecked());
        // The first release opens the pop-up and the second closes it again, so the button works
        // as a toggle.
        QMetaObject::invokeMethod(button, "released");
        QMetaObject::invokeMethod(button, "released");
        QVERIFY(!popup->isVisible());
        QVERIFY(!button->isChecked());
        popup->close();
    }

    void screenshot()
    {
        // The dock as a user sees it, in the shipped dark theme, kept with the test's output.
        const QString theme = readShippedTheme(QStringLiteral("Dark"));
        QVERIFY(!theme.isEmpty());
        ui::ThemeManager::instance()->registerTheme(QStringLiteral("Dark"), theme);
        ui::ThemeManager::instance()->setTheme(QStringLiteral("Dark"));
        // The theme and this setting hold for the whole process and are not put back; this is the
        // last test to run.
        config::ConfigManager::get(UI_STATUS_BUTTON_SHOW_ICONS)->setValue(true, true);
        QMainWindow window;
        window.resize(1100, 560);
        // The window is the dock's parent and deletes it, so the dock lives on the heap without a
        // smart pointer.
        auto* dock = new CustomModelViewDock(&window);
        dock->setup(QStringLiteral("Jobs"), QStringLiteral("job"), JOB_COLUMNS, fetchFarmJobs, {});
        dock->setStatusButtons(2, JOB_STATUSES);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        // The empty central widget is limited to a width of 0, which leaves the whole window to
        // the dock.
        window.setCentralWidget(new QWidget);
        window.centralWidget()->setMaximumWidth(0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(dock->items().size(), m_farmJobs, 10000);
        dock->setLevels({"Status"});
        dock->selectById(m_myJobs.last(), QItemSelectionModel::ClearAndSelect, true);
        // Lets the event loop run for a moment, so that scrolling and repainting are done before
        // the picture is taken.
        QTest::qWait(50);
        // The environment variable chooses the folder; without it the picture goes to screenshots
        // below the current directory.
        const QString folder =
            qEnvironmentVariable("VORNUI_SCREENSHOTS", QDir::currentPath() + "/screenshots");
        // Creates the folder along with its parents, since saving does not do so.
        QDir().mkpath(folder);
        // Only the writing of the picture is checked, not what it shows.
        QVERIFY(window.grab().save(folder + "/listdock.png"));
    }
};

QTEST_MAIN(TestListDock)
#include "tst_listdock.moc"
