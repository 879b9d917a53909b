// The main window's job and worker lists against the stand-in farm over loopback: what the job
// query asks for, the column filters of the preferences, the cached fetch, row cells and the ETA
// and Average cells, and the list docks the window sets up.
#include "../vornfarm/ClientFixture.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "plugin/PluginManager.h"
#include "plugin/integration/WindowActions.h"
#include "python/PythonEnvironment.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/PythonModules.h"
#include "util/Table.h"

#include "VnQuery.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>

using farmtest::LoopbackClient;
using ui::VornUIMainWindow;

namespace {

// Keeps the query's own order, so a comparison with a list checks the order of the fields as well
// as their names.
QStringList fieldsOf(const VnQuery& query)
{
    QStringList fields;
    for (const VnField* field : query.fieldList())
        fields.append(QString::fromUtf8(farmtest::text(field->name())));
    return fields;
}

// Flattens each filter to "name sign value", for example "priority >= 50", in query order. Only
// the first value of a filter is read, and at(0) requires that there is one.
QStringList filtersOf(const VnQuery& query)
{
    QStringList filters;
    for (const VnFilter* filter : query.filterList())
        filters.append(QString::fromUtf8(farmtest::text(filter->name())) + QLatin1Char(' ') +
                       QString::fromUtf8(farmtest::text(filter->sign())) + QLatin1Char(' ') +
                       QString::fromUtf8(farmtest::text(filter->values().at(0)->name())));
    return filters;
}

// The functions under test take no preference arguments, so a test steers them by storing a value
// here before it calls them. The value outlives the test, which is why init() puts the preferences
// back.
void setPreference(const ConfigDefinition& definition, const QVariant& value)
{
    config::ConfigManager::get(definition)->setValue(value, true);
}

// Without this reset, the 7 stored by limitsApplied() would still be in force for the fetches that
// run after it.
void noLimits()
{
    setPreference(UI_JOB_LIMIT_N_DAYS, 0);
    setPreference(UI_JOB_LIMIT_N_JOBS, 0);
}

// The position of a header is the column number used for the row cells: "ETA" is 6, "Average" is 9
// and "Slots" is 11. Moving an entry breaks the match with jobRow() and with the fixed column
// numbers in the tests below.
const QStringList kJobHeaders{"ID",  "Progress",  "Status",  "Name",    "Priority", "User",
                              "ETA", "Submitted", "Started", "Average", "Complete", "Slots"};

// A list dock over fixed rows, set up on the window's job or worker handlers, with every row
// selected once the first fetch has landed.
ui::widget::CustomModelViewDock* selectedListDock(VornUIMainWindow& window,
                                                  const type::VornItemModelData& rows, bool jobs)
{
    // The window is the parent and deletes the dock with itself. A caller may also delete it
    // earlier, since a QObject takes itself off its parent's list when it is destroyed.
    auto* dock = new ui::widget::CustomModelViewDock(&window);
    // The fetch function holds its own copy of the rows. It can be called again after this helper
    // has returned, when a reference to the argument would be dangling.
    dock->setup(
        jobs ? QStringLiteral("Jobs") : QStringLiteral("Workers"),
        jobs ? QStringLiteral("job") : QStringLiteral("worker"),
        jobs ? kJobHeaders : QStringList{"Name", "State"}, [rows] { return rows; },
        jobs ? &VornUIMainWindow::jobStatusColor : &VornUIMainWindow::workerStateColor);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // With no rows there is no fetch to wait for and nothing to select, so an empty dock comes
    // back at once.
    if (rows.isEmpty())
        return dock;
    // Waiting here keeps the event loop running, which the result of the fetch needs to arrive.
    // After 30 seconds without the full set of rows the result is null, so callers check the
    // pointer first.
    if (!QTest::qWaitFor([dock, &rows] { return dock->items().size() == rows.size(); }, 30000))
        return nullptr;
    QVector<ui::widget::CustomModelViewDock::ItemPtr> items = dock->items();
    dock->selectItems(items);
    return dock;
}

// Reads the top level only: a submenu counts as one entry under its title, and a separator without
// text gives an empty string.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Suits job rows, whose keys are numbers. A worker row is keyed by its name, which toInt() would
// turn into 0.
QList<int> idsOf(const type::VornItemModelData& rows)
{
    QList<int> ids;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        ids.append(it.key().toInt());
    return ids;
}

} // namespace

// QtTest runs the slots in the order they are declared, against one farm, one client and one
// shared window. State on the farm carries over: jobs 1 and 2 come from initTestCase() and
// fetchFromTheFarm() adds another. The row and query tests call static functions and need no
// window, etaAndAverage() and customDocks() build their own, and the menu tests use the shared
// one.
class TestMainWindowLists : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<vornfarm::Farm> m_farm;
    LoopbackClient m_client;
    quint16 m_port = 0;
    std::unique_ptr<VornUIMainWindow> m_window;

private slots:
    // The order counts: the settings folder comes first, then the farm, the client attached to it,
    // Python, and last the window and its plugins.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Set before the first preference is stored, so code that follows the XDG convention finds
        // the temporary folder and not the settings of the person running the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        m_farm = farmtest::startFarm();
        QVERIFY(m_farm->isRunning());
        m_port = quint16(m_farm->ports().supervisor);
        m_client.attach(*m_farm);
        // Only the right to submit: owning a job is what unlocks the job commands.
        QVERIFY(m_farm->set("users." + util::currentUserName(), QStringLiteral("1")));
        // The interpreter has to be running before its main module can import anything.
        python::PythonEnvironment::start();
        QVERIFY(util::mainPythonModule().exec("import vn\n"));
        // The window the plugins act for; the menu tests open their lists on it.
        m_window = std::make_unique<VornUIMainWindow>();
        m_window->show();
        plugin::PluginManager::setMainWindow(m_window.get());
        plugin::PluginManager::initPluginTypes();
        plugin::integration::addBuiltInActions();
        plugin::PluginManager::registerAllInternalPlugins();
        // The ids are pinned because later checks rely on them: on a fresh farm "alpha" becomes 1
        // and "beta" 2, and fetchFromTheFarm() looks up its row by the key 2.
        QCOMPARE(farmtest::submit(
                     m_port, {farmtest::newJob("alpha", {"1", "2"}), farmtest::newJob("beta")}),
                 (QList<int>{1, 2}));
    }

    // Takes things down in the reverse order of their set-up. The window goes while Python and the
    // farm still exist, and the client lets go of the farm before the farm itself is destroyed.
    void cleanupTestCase()
    {
        m_window.reset();
        python::PythonEnvironment::shutdown();
        m_client.detach();
        m_farm.reset();
    }

    // QtTest calls this before every test function and also before every data row, so a limit,
    // exclusion or filter stored by one row is gone when the next one starts.
    void init()
    {
        noLimits();
        setPreference(UI_EXCLUDE_JOB_COLUMNS, QStringList());
        setPreference(UI_JOB_COLUMN_FILTERS, QVariant::fromValue(type::Table()));
    }

    // The exclusion list matches field names exactly, case included.
    void excludedFields_data()
    {
        QTest::addColumn<QStringList>("excluded");
        // Kept apart from the excluded names because an exclusion need not hit anything: "ID" and
        // "nosuch" remove no field, so they are absent from this column.
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("upper case is another name") << QStringList{"ID"} << QStringList();
        QTest::newRow("id") << QStringList{"id"} << QStringList{"id"};
        QTest::newRow("several") << QStringList{"env", "prod_custom5", "nosuch"}
                                 << QStringList{"env", "prod_custom5"};
    }

    void excludedFields()
    {
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, missing);
        setPreference(UI_EXCLUDE_JOB_COLUMNS, excluded);
        // Starts from the full list and takes names out, which leaves the order of the rest
        // untouched. The row "several" removes two of 43 fields and expects the other 41.
        QStringList expected = VornUIMainWindow::jobQueryFields();
        for (const QString& field : missing)
            expected.removeAll(field);
        // The expected list is derived from jobQueryFields() itself, so a field lost there would
        // be missing on both sides of the next comparison. The fixed count catches that.
        QCOMPARE(VornUIMainWindow::jobQueryFields().size(), 43);
        QCOMPARE(fieldsOf(VornUIMainWindow::jobListQuery()), expected);
    }

    // Malformed rows are reported and skipped; the others reach the query in order.
    void columnFilters_data()
    {
        QTest::addColumn<type::Table>("rows");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("filters");
        const QString user = util::currentUserName();
        // Two rules in one row: blanks around the column name are trimmed, and USERNAME as the
        // value becomes the current account.
        QTest::newRow("account name") << type::Table{{" user ", "=", "USERNAME"}} << QString()
                                      << QStringList{"user = " + user};
        // The placeholder is replaced as part of a longer text too: for an account "ann" the value
        // becomes "ann_test".
        QTest::newRow("placeholder inside a value")
            << type::Table{{"name", "<>", "USERNAME_test"}} << QString()
            << QStringList{"name <> " + user + "_test"};
        QTest::newRow("lower case is no placeholder")
            << type::Table{{"user", "!=", "username"}} << QString()
            << QStringList{"user != username"};
        // "==" is not among the accepted signs, so the first row is dropped with a warning, while
        // the valid second row still gets through.
        QTest::newRow("bad comparator")
            << type::Table{{"user ", "==", "x"}, {"priority", ">=", "50"}}
            << "Column comparator in filter must be one of (<, >, <=, >=, =, <>, !=)."
            << QStringList{"priority >= 50"};
        // The cell holds two blanks, not an empty text: emptiness is judged after trimming. The
        // same goes for the value in the next row.
        QTest::newRow("empty column") << type::Table{{"  ", "=", "x"}}
                                      << "Column name in filter cannot be empty." << QStringList();
        QTest::newRow("empty value") << type::Table{{"user", "=", " "}}
                                     << "Column value in filter cannot be empty." << QStringList();
        // A row with fewer than three cells is dropped without a warning, and the complete row
        // after it still counts.
        QTest::newRow("short row silently")
            << type::Table{{"user", "="}, {"id", "<", "9"}} << QString() << QStringList{"id < 9"};
    }

    void columnFilters()
    {
        QFETCH(type::Table, rows);
        QFETCH(QString, warning);
        QFETCH(QStringList, filters);
        setPreference(UI_JOB_COLUMN_FILTERS, QVariant::fromValue(rows));
        // The expectation must be set before the query is built, because that is when the warning
        // is issued. QtTest then also fails the test if the message does not come.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QCOMPARE(filtersOf(VornUIMainWindow::jobListQuery()), filters);
    }

    void limitsApplied()
    {
        // Only the limit on the number of jobs is tried here; the limit in days stays at the 0 set
        // by init().
        setPreference(UI_JOB_LIMIT_N_JOBS, 7);
        const VnQuery query = VornUIMainWindow::jobListQuery();
        QCOMPARE(query.limit(), 7);
    }

    // The column filters reach the farm, and the answer is kept for ten seconds.
    void fetchFromTheFarm()
    {
        // Both submitted jobs are on the farm, so getting id 2 alone shows that the filter was
        // part of the request.
        setPreference(UI_JOB_COLUMN_FILTERS,
                      QVariant::fromValue(type::Table{{"name", "=", "beta"}}));
        type::VornItemModelData rows = VornUIMainWindow::fetchJobs();
        QCOMPARE(idsOf(rows), QList<int>{2});
        const type::VornItemData& beta = rows.value(2);
        // Kind 0 stands for a job row and kind 2, further down, for a worker row. Cells 3 and 5
        // are "Name" and "User" in kJobHeaders.
        QCOMPARE(beta.kind, 0);
        QCOMPARE(beta.values.value(3).toString(), QStringLiteral("beta"));
        QCOMPARE(beta.values.value(5).toString(), farmtest::me());
        QVERIFY(beta.element && beta.element->asJob());

        // A new filter makes a different query, so the answer kept for "beta" must not be returned
        // for it. The empty result is then itself kept.
        setPreference(UI_JOB_COLUMN_FILTERS,
                      QVariant::fromValue(type::Table{{"name", "=", "gamma"}}));
        QCOMPARE(VornUIMainWindow::fetchJobs().size(), 0);
        // From here on a matching job exists, so an empty result can only be the kept answer. This
        // relies on the submission and the next fetch fitting into the ten seconds.
        const QList<int> added = farmtest::submit(m_port, {farmtest::newJob("gamma")});
        QCOMPARE(added.size(), 1);
        QCOMPARE(VornUIMainWindow::fetchJobs().size(), 0); // the cached answer

        // Worker rows are keyed by name where job rows use the numeric id. The farm offers a
        // single worker, "localhost", with 11 cells.
        const type::VornItemModelData workers = VornUIMainWindow::fetchWorkers();
        QCOMPARE(workers.size(), 1);
        QCOMPARE(workers.firstKey(), QVariant(QStringLiteral("localhost")));
        QCOMPARE(workers.first().kind, 2);
        QCOMPARE(workers.first().values.size(), 11);
    }

    // Progress is complete / total in whole percent, so 1 of 3 gives "33%". If either the to-do
    // count or the total is 0 the cell reads "100%", which also avoids a division by zero: the
    // second row has 1 of 3 complete and still expects "100%".
    void jobCells_data()
    {
        QTest::addColumn<int>("todo");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("complete");
        QTest::addColumn<QString>("progress");
        QTest::newRow("nothing counted") << 4 << 0 << 0 << "100%";
        QTest::newRow("no to-do count") << 0 << 3 << 1 << "100%";
        QTest::newRow("a third") << 3 << 3 << 1 << "33%";
        QTest::newRow("all") << 10 << 10 << 10 << "100%";
    }

    void jobCells()
    {
        QFETCH(int, todo);
        QFETCH(int, total);
        QFETCH(int, complete);
        QFETCH(QString, progress);
        auto job = std::make_shared<type::VornJob>();
        job->numericId = 12;
        job->todo = todo;
        job->todoTally.total = total;
        job->todoTally.complete = complete;
        // The running count and the cpus below share one cell, "Slots", as "2/5".
        job->todoTally.running = 2;
        job->cpus = 5;
        job->status = QStringLiteral("running");
        job->name = QStringLiteral("shot");
        job->user = QStringLiteral("ann");
        job->priority = 40;
        job->eta = QStringLiteral("--");
        job->timeSubmit = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        job->timeStart = QStringLiteral("--");
        job->timeComplete = QStringLiteral("--");
        const type::VornItemData row = VornUIMainWindow::jobRow(job);
        // Comparing the whole map also catches a cell too many or too few. The id and the priority
        // stay numbers and the submission time stays a QDateTime instead of being turned into
        // text. Cell 9 is "--" because the job has no average.
        const type::RowCells expected{{0, 12},
                                           {1, progress},
                                           {2, QStringLiteral("running")},
                                           {3, QStringLiteral("shot")},
                                           {4, 40},
                                           {5, QStringLiteral("ann")},
                                           {6, QStringLiteral("--")},
                                           {7, job->timeSubmit},
                                           {8, QStringLiteral("--")},
                                           {9, QStringLiteral("--")},
                                           {10, QStringLiteral("--")},
                                           {11, QStringLiteral("2/5")}};
        QCOMPARE(row.values, expected);
        // The row must refer to the very same job, not to a copy: updateEtaCell() writes the ETA
        // back through the row, as etaAndAverage() checks.
        QCOMPARE(row.element.get(), job.get());
    }

    // Used and total memory share cell 3 as "512/2048". Cell 10 is the last of the 11 that
    // fetchFromTheFarm() counts.
    void workerCells()
    {
        auto worker = std::make_shared<type::VornWorker>();
        worker->name = QStringLiteral("node1");
        worker->state = QStringLiteral("idle");
        worker->memoryUsed = 512;
        worker->memory = 2048;
        worker->macAddress = QStringLiteral("aa:bb");
        const type::VornItemData row = VornUIMainWindow::workerRow(worker);
        QCOMPARE(row.kind, 2);
        QCOMPARE(row.values.value(0).toString(), QStringLiteral("node1"));
        QCOMPARE(row.values.value(3).toString(), QStringLiteral("512/2048"));
        QCOMPARE(row.values.value(10).toString(), QStringLiteral("aa:bb"));
    }

    // ETA = remaining / running x average; nothing running or no average gives "--".
    void etaAndAverage_data()
    {
        QTest::addColumn<int>("running");
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<QVariant>("jobEta");
        QTest::addColumn<QString>("averageText");
        // With the figures set in the test, 10 items less 4 done leaves 6; 6 / 2 running x 30 s =
        // 90 s. The cell shows this as "01:30", while the job keeps the plain number 90.0.
        QTest::newRow("running") << 2 << 30.0 << "01:30" << QVariant(90.0) << "30s";
        // The average does not depend on running items, so its cell still shows "30s" while the
        // ETA falls back to "--".
        QTest::newRow("nothing running") << 0 << 30.0 << "--" << QVariant("--") << "30s";
        QTest::newRow("no average yet") << 2 << 0.0 << "--" << QVariant("--") << "--";
    }

    void etaAndAverage()
    {
        QFETCH(int, running);
        QFETCH(double, average);
        QFETCH(QString, eta);
        QFETCH(QVariant, jobEta);
        QFETCH(QString, averageText);
        auto job = std::make_shared<type::VornJob>();
        job->numericId = 5;
        job->todo = 10;
        job->todoTally.total = 10;
        job->todoTally.done = 4;
        job->todoTally.running = running;
        job->averageTime = average;
        const type::VornItemModelData rows{{5, VornUIMainWindow::jobRow(job)}};

        // A window of its own on the stack: the dock is its child and goes with it at the end of
        // each data row.
        VornUIMainWindow window;
        auto* dock = new ui::widget::CustomModelViewDock(&window);
        dock->setup(
            QStringLiteral("Jobs"), QStringLiteral("job"),
            {"ID", "Progress", "Status", "Name", "Priority", "User", "ETA", "Submitted", "Started",
             "Average", "Complete", "Slots"},
            [rows] { return rows; }, &VornUIMainWindow::jobStatusColor);
        const auto model = dock->treeModel();
        // The dock fetches off the GUI thread.
        QTRY_COMPARE_WITH_TIMEOUT(model->indexesOfId(5).size(), 1, 30000);
        const QList<QModelIndex> indexes = model->indexesOfId(5);
        // The model is searched by job id, and the sibling call then moves along the same row to
        // column 6, "ETA". Column 9, "Average", is reached from there.
        const QModelIndex etaIndex = indexes.first().sibling(indexes.first().row(), 6);
        const QModelIndex averageIndex = etaIndex.sibling(etaIndex.row(), 9);
        // Works on both the cell and the job behind it, so the checks below read the text through
        // the model and the raw value from the job.
        VornUIMainWindow::updateEtaCell(model, etaIndex);
        VornUIMainWindow::updateAverageCell(model, averageIndex);
        QCOMPARE(model->data(etaIndex).toString(), eta);
        QCOMPARE(job->eta, jobEta);
        QCOMPARE(model->data(averageIndex).toString(), averageText);
    }

    // Titles carry the padding twice; a taken name asks again; cancelling adds nothing; job and
    // worker docks may share a typed name.
    void customDocks()
    {
        VornUIMainWindow window;
        QMenu* panels = window.findChild<QMenu*>(QStringLiteral("menuPanels"));
        QVERIFY(panels);
        // Used up in order: the first call takes "mine"; the second takes "mine", which is taken,
        // then the empty text that cancels; the worker dock takes "mine"; the last call takes
        // "mine", taken again, then "other".
        QStringList answers{"mine", "mine", "", "mine", "mine", "other"};
        QStringList asked;
        // Stands in for the dialog, which would block the test. Once the answers run out it
        // returns an empty text, so an unexpected further question counts as cancelled and shows
        // up in the list of questions.
        window.setNamePrompt([&](const QString& title, const QString& label) {
            asked.append(title + QLatin1Char('/') + label);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
        window.promptCustomJobDock();    // mine
        window.promptCustomJobDock();    // mine, then cancelled
        window.promptCustomWorkerDock(); // mine
        window.promptCustomJobDock();    // mine, then other
        QCOMPARE(asked, (QStringList{"Dock name/Enter dock name", "Dock name/Enter dock name",
                                     "Unique dock name/Dock of that name already exists",
                                     "Dock name/Enter dock name", "Dock name/Enter dock name",
                                     "Unique dock name/Dock of that name already exists"}));
        const auto docks = window.customDocks();
        // The names include the "Jobs" or "Workers" prefix, which is why "mine" can exist once for
        // each kind.
        QCOMPARE(docks.keys(), (QStringList{"Jobs (mine)", "Jobs (other)", "Workers (mine)"}));
        QCOMPARE(docks.value("Jobs (mine)")->windowTitle(),
                 QStringLiteral("    Jobs (mine)      "));
        QCOMPARE(docks.value("Workers (mine)")->kind(), QStringLiteral("worker"));
        // Job docks go to the left side of the window and worker docks to the right.
        QCOMPARE(window.dockWidgetArea(docks.value("Jobs (other)")), Qt::LeftDockWidgetArea);
        QCOMPARE(window.dockWidgetArea(docks.value("Workers (mine)")), Qt::RightDockWidgetArea);

        // The remove button's request: the dock goes for good, with its Panels entry.
        QPointer<ui::widget::CustomModelViewDock> removed = docks.value("Jobs (mine)");
        // Reads the menu afresh at each call, and trims the texts so they can be compared with the
        // unpadded dock names.
        auto panelTexts = [panels] {
            QStringList texts;
            for (QAction* action : panels->actions())
                texts.append(action->text().trimmed());
            return texts;
        };
        QVERIFY(panelTexts().contains("Jobs (mine)"));
        // Held separately so that the running flag can still be read after the dock has been
        // deleted.
        const auto poll = removed->pollState();
        QVERIFY(poll->running);
        emit removed->removeDockRequested(removed->name());
        // The window's list and the Panels menu are updated at once, whereas the deletion of the
        // dock is awaited through the event loop below.
        QVERIFY(!window.customDocks().contains("Jobs (mine)"));
        QVERIFY(!panelTexts().contains("Jobs (mine)"));
        QVERIFY(panelTexts().contains("Workers (mine)"));
        QTRY_VERIFY(removed.isNull()); // and with it its feed connections
        QVERIFY(!poll->running);
        // Asking for an unknown name changes nothing: "Jobs (other)" and "Workers (mine)" remain.
        window.removeCustomDock(QStringLiteral("Jobs (nosuch)"));
        QCOMPARE(window.customDocks().size(), 2);
    }

    // Up to ten selected jobs the commands are weighed against the selection (no rights here,
    // so only one's own jobs allow them); more enable every entry unweighed.
    void jobListMenu_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("killShown");
        // Ten and eleven sit on either side of the threshold: the same foreign jobs hide "Kill
        // Job" at ten and show it at eleven.
        QTest::newRow("ten of another user") << 10 << false << false;
        QTest::newRow("eleven of another user") << 11 << false << true;
        QTest::newRow("ten of mine") << 10 << true << true;
        // The last column plays no part here, since the test returns before it looks at the
        // entries.
        QTest::newRow("nothing selected") << 0 << true << false;
    }

    void jobListMenu()
    {
        QFETCH(int, count);
        QFETCH(bool, mine);
        QFETCH(bool, killShown);
        type::VornItemModelData rows;
        for (int id = 1; id <= count; ++id) {
            auto job = std::make_shared<type::VornJob>();
            job->numericId = id;
            // Odd ids are running and even ones pending, so a larger selection mixes both states.
            job->status = id % 2 ? QStringLiteral("running") : QStringLiteral("pending");
            job->user = mine ? util::currentUserName() : QStringLiteral("someone-else");
            rows.insert(id, VornUIMainWindow::jobRow(job));
        }
        VornUIMainWindow& window = *m_window;
        // Deletes the dock at the end of each data row. The window lives on through all the menu
        // tests and would otherwise collect a dock from every row.
        std::unique_ptr<ui::widget::CustomModelViewDock> dock(selectedListDock(window, rows, true));
        QVERIFY(dock);
        QCOMPARE(dock->selectedItems().size(), count);
        QMenu* menu = window.listMenu(true);
        window.showJobListMenu(dock.get(), QPoint(5, 5));
        QCOMPARE(menu->isVisible(), count > 0);
        if (count == 0)
            return;
        const QStringList texts = menuTexts(menu);
        QVERIFY2(texts.contains("Copy IDs to clipboard"), qPrintable(texts.join('|')));
        QCOMPARE(texts.contains("Kill Job"), killShown);
        // The entries act on the list the menu was opened on.
        QCOMPARE(window.currentListDock(true), dock.get());
        QCOMPARE(window.selectedJobIds().size(), count);
        // The next row uses the same window and menu. Left open, the menu would still be visible
        // when the row with nothing selected expects it hidden.
        menu->hide();
    }

    void workerListMenu()
    {
        VornUIMainWindow& window = *m_window;
        // The empty list comes first, while no worker menu has been opened yet, so the check that
        // it stays hidden means something.
        std::unique_ptr<ui::widget::CustomModelViewDock> empty(selectedListDock(window, {}, false));
        window.showWorkerListMenu(empty.get(), QPoint(5, 5));
        QVERIFY(!window.listMenu(false)->isVisible());

        auto worker = std::make_shared<type::VornWorker>();
        worker->name = QStringLiteral("node1");
        worker->state = QStringLiteral("idle");
        // Not wrapped in a smart pointer like the one above: this dock stays with the window and
        // is deleted with it in cleanupTestCase().
        auto* dock =
            selectedListDock(window, {{worker->name, VornUIMainWindow::workerRow(worker)}}, false);
        QVERIFY(dock);
        window.showWorkerListMenu(dock, QPoint(5, 5));
        QMenu* menu = window.listMenu(false);
        QVERIFY(menu->isVisible());
        QVERIFY2(menuTexts(menu).contains("Ping"), qPrintable(menuTexts(menu).join('|')));
        QVERIFY(!menuTexts(menu).contains("Kill Job"));
        QCOMPARE(window.selectedWorkerNames(), QStringList{"node1"});
        menu->hide();
    }

    // A pending job's text has 30 lines with the reason; the average is taken over the
    // complete work items only, divided by the complete count.
    void jobInformationText()
    {
        type::VornJob job;
        job.numericId = 77;
        job.status = QStringLiteral("pending");
        job.reason = QStringLiteral("no worker free");
        job.timeSubmit = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        job.timeStart = QStringLiteral("--");
        job.timeComplete = QStringLiteral("--");
        job.eta = QStringLiteral("--");
        job.name = QStringLiteral("shot");
        job.todo = 3;
        job.todoTally.total = 3;
        job.todoTally.complete = 2;
        job.hosts = QStringList{"a", "b"};
        // Given with "host.processors" first, yet expected in the text as "a=2,
        // host.processors=1", so the output follows the order of the keys.
        job.reservations = {{"host.processors", "1"}, {"a", "2"}};
        const QDateTime start(QDate(2026, 3, 4), QTime(6, 0));
        // The two complete items give (30 + 50) / 2 = 40 seconds. The failed item is far longer,
        // so counting it would shift the average visibly.
        for (const auto& [status, seconds] :
             {std::pair{"complete", 30}, std::pair{"complete", 50}, std::pair{"failed", 900}}) {
            type::VornWork work;
            work.status = QLatin1String(status);
            work.timeStart = start;
            work.timeComplete = start.addSecs(seconds);
            job.agenda.append(work);
        }
        // The call also stores the average in the job it is given, which is why averageTime is
        // checked next to the text.
        const QStringList lines = VornUIMainWindow::jobInformationText(job).split('\n');
        QCOMPARE(lines.size(), 30);
        QCOMPARE(job.averageTime, 40.0);
        QCOMPARE(lines.mid(0, 5), (QStringList{"Job ID: 77", "Status: pending",
                                               "Pending Reason:", "no worker free", ""}));
        QCOMPARE(lines.at(6), "Submitted: " + job.timeSubmit.toString(Qt::TextDate));
        QCOMPARE(lines.at(10), QStringLiteral("Average Frame: 40"));
        QCOMPARE(lines.at(19), QStringLiteral("Tasks / Frames: 3 (2 complete)"));
        QCOMPARE(lines.at(22), QStringLiteral("Hosts: a, b"));
        QCOMPARE(lines.at(28), QStringLiteral("Reservations: a=2, host.processors=1"));

        // Not pending: no reason lines. No work items: the complete instances, none here.
        job.status = QStringLiteral("running");
        // The three items are still in the agenda, but with a to-do count of 0 they no longer
        // supply the average. The earlier 40 is overwritten with 0.
        job.todo = 0;
        job.reservations.clear();
        const QStringList running = VornUIMainWindow::jobInformationText(job).split('\n');
        // The two reason lines are gone, so 30 becomes 28 and what follows moves up by two: the
        // blank line from index 4 to 2, the reservations from 28 to 26.
        QCOMPARE(running.size(), 28);
        QCOMPARE(running.at(2), QString());
        QCOMPARE(job.averageTime, 0.0);
        QCOMPARE(running.at(26), QStringLiteral("Reservations: "));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowLists)
#include "tst_mainwindowlists.moc"
