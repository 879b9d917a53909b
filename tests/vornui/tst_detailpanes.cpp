// The panes that describe the selected job and worker: value printers, property sections,
// the callbacks text, the details pane's exclusions, and the window's log and history panes
// against the stand-in farm over loopback.
#include "../tsm/StandInFarm.h"
#include "MainWindowFixture.h"

#include "cache/CacheManager.h"
#include "cache/pack/LogCacheable.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/InternalConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "model/VornItem.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/JobPropertyPanes.h"
#include "ui/VornUIMainWindow.h"
#include "ui/util/ValuePrinter.h"
#include "ui/widget/BookmarkText.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/FixedWidthText.h"
#include "ui/widget/LogViewerPane.h"
#include "ui/widget/PropertiesWidget.h"
#include "ui/window/DetailPanes.h"
#include "ui_VornUIMainWindow.h"
#include "util/PythonModules.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using ui::widget::PropertyRow;
using ui::widget::PropertySection;

namespace {

// Flattens rows to "label=value" so a whole section compares against one string list. A row
// without a value keeps its sign, as in "maya="; the colour is not part of the text and needs its
// own check.
QStringList labels(const QList<PropertyRow>& rows)
{
    QStringList out;
    for (const PropertyRow& row : rows)
        out << row.label + QLatin1Char('=') + row.value;
    return out;
}

// Column 0 and 1 of every row of a properties table, "label=value".
QStringList tableRows(ui::widget::PropertiesWidget* widget)
{
    // A widget without a table gives a null pointer here, which the loop condition tests before it
    // asks for the row count. The result is then an empty list, the same as for a table without
    // rows.
    const auto* table = widget->findChild<QTableWidget*>();
    QStringList out;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        const QTableWidgetItem* label = table->item(row, 0);
        const QTableWidgetItem* value = table->item(row, 1);
        // A row without a value item still counts as "label=", while a row without a label item is
        // skipped. The list can therefore be shorter than the table.
        if (label)
            out << label->text() + QLatin1Char('=') + (value ? value->text() : QString());
    }
    return out;
}

// The longest the event loop went without running a 5 ms timer: how long the window held.
struct LoopWatch
{
    // The timer fires from the event loop of the thread that made the watch. While that thread is
    // busy nothing fires, so the gap between two firings is the time the loop stood still.
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;

    // restart() on the elapsed timer returns the milliseconds since the last firing and begins the
    // next gap in one step. If the thread is held for 300 ms, the next timeout reads about 300 and
    // keeps it when it exceeds the largest gap so far. The clock starts before the timer so that
    // the first timeout has a valid origin.
    LoopWatch()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = qMax(longest, since.restart()); });
        since.start();
        timer.start();
    }
    // Both values have to be reset. With only the maximum cleared, work done on this thread since
    // the last timeout would still be charged to the next measurement.
    void restart()
    {
        longest = 0;
        since.restart();
    }
};

// Makes a record that has its id and nothing else set, much like a row that has not been loaded in
// full. Each call makes a new object, so tests that compare the returned pointers check identity
// and not just equal ids.
std::shared_ptr<type::VornJob> job(int id)
{
    auto record = std::make_shared<type::VornJob>();
    record->numericId = id;
    return record;
}

// The children are held by value inside the node, so a nested call builds a whole tree in one
// expression.
type::VornPackage package(const QString& name, const QString& value,
                          const QVector<type::VornPackage>& children = {})
{
    type::VornPackage node;
    node.name = name;
    node.value = value;
    node.packages = children;
    return node;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and all of them share one farm and
// one window. What a test selects stays selected for the next, so order matters:
// instanceWithoutJobIsIgnored needs a state with no current job, and emptyJobKeepsThePanes needs
// one that an earlier test left behind.
class TestDetailPanes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // QtTest runs a slot ending in _data before the test of the same name, then calls that test
    // once for each row it added.
    void printValue_data();
    void printValue();
    void unsupportedValueLogsItsType_data();
    void unsupportedValueLogsItsType();
    void workerSections();
    void treeRowsInPreOrder();
    void packageRowsByName();
    void callbacksText_data();
    void callbacksText();
    void detailsLeaveOutTheExcludedKeys();

    // From here on the tests drive the shared window. This one has to stay ahead of those that set
    // a current job in DataModelManager.
    void instanceWithoutJobIsIgnored();
    void logEntrySharedByInstances();
    void unknownWorkShowsEmptyPane();
    void onlyTheLatestLogRequestIsShown();
    void hiddenLogPaneCatchesUpWithLastJob();
    void failedJobInformationEmptiesDetails();
    void detailsWaitOnThePoolForTheLatestJob();
    void farmThatDoesNotAnswerIsNamedInThePane();
    void fullJobLoadedOnceWithinFiveSeconds();
    void historyOfTheLastJobWins();
    void frameAndInstanceSelection();
    void emptyJobKeepsThePanes();
    void fontSizeRefillsThePanes();
    void selectingAJobInTheList();
    void longJobKeepsTheWindowAnswering_data();
    void longJobKeepsTheWindowAnswering();
    void logsRefreshWhileThePreferenceIsOn();
    void panesWorkWithoutTheWindow();
    void screenshot();

private:
    QDockWidget* dock(const char* name) const
    {
        return m_window->findChild<QDockWidget*>(QLatin1String(name));
    }
    // Submits a job (a Python dict literal) to the farm and answers its id.
    static int submit(const QString& job)
    {
        // Runs in Python's main module, so "vn" and "submitted" stay there as globals after the
        // call. The job text is pasted in as source, which lets a caller use an expression such as
        // vn.genframes('1-4'). A statement that fails gives -1, which is why callers check for an
        // id above 0.
        const python::Module main = util::mainPythonModule();
        if (!main.exec(QStringLiteral("import vn\nsubmitted = vn.submit(%1)[0]['id']").arg(job)))
            return -1;
        return main.integer(QStringLiteral("submitted"));
    }
    QString propertiesText() const
    {
        return m_window->findChild<QPlainTextEdit*>(QStringLiteral("jobPropertiesText"))
            ->toPlainText();
    }
    QString paneText(ui::VornUIMainWindow::LogStream stream) const
    {
        // Joins the viewer's rows with newlines, so a test can search the whole pane with one
        // contains().
        const ui::widget::LogViewerPane* view = m_window->logPane(stream)->textView();
        QStringList rows;
        for (int row = 0; row < view->rowCount(); ++row)
            rows << view->rowText(row);
        return rows.join('\n');
    }
    QTreeView* tree(const char* name) const
    {
        return m_window->findChild<QTreeView*>(QLatin1String(name));
    }
    QString historyText() const
    {
        return m_window->findChild<ui::widget::FixedWidthText*>(QStringLiteral("jobHistoryText"))
            ->editor()
            ->toPlainText();
    }

    // Members are destroyed in reverse order of declaration, so the window goes before the farm
    // even when cleanupTestCase has not reset it.
    std::unique_ptr<vornfarm::Farm> m_farm;
    std::unique_ptr<ui::VornUIMainWindow> m_window;
};

void TestDetailPanes::initTestCase()
{
    // Has to come before the farm and the window start, so that paths they ask of QStandardPaths
    // are the test locations and not the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    m_farm = startStandInFarm();
    QVERIFY(m_farm->isRunning());
    m_window = showMainWindow(QSize(1400, 900));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDetailPanes::cleanupTestCase()
{
    // Takes things down from the users to what they use. Tasks on the pool may still be working
    // for the window, so they finish first; then the window goes, then Python, and the farm stops
    // last.
    QThreadPool::globalInstance()->waitForDone();
    m_window.reset();
    python::PythonEnvironment::shutdown();
    m_farm->stop();
}

void TestDetailPanes::printValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative int") << QVariant(-5) << "-5";
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << "abc";
    // QVariantMap is ordered by key, so "a" prints before "b" although "b" is written first here.
    QTest::newRow("map") << QVariant(QVariantMap{{"b", QStringLiteral("x")}, {"a", 1}})
                         << "{a:1, b:x}";
    // A map inside a map goes through the same printing, braces included, so the inner value
    // appears as {c:2}.
    QTest::newRow("nested map") << QVariant(QVariantMap{{"a", QVariantMap{{"c", 2}}}})
                                << "{a:{c:2}}";
    QTest::newRow("empty map") << QVariant(QVariantMap()) << "{}";
}

void TestDetailPanes::printValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(ui::util::printValue(value), text);
}

void TestDetailPanes::unsupportedValueLogsItsType_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("double") << QVariant(2.5) << "WARNING: Value type double is not supported.";
    QTest::newRow("bool") << QVariant(true) << "WARNING: Value type bool is not supported.";
    // The message carries Qt's own name for the type, which is QVariantList for a list.
    QTest::newRow("list") << QVariant(QVariantList{1})
                          << "WARNING: Value type QVariantList is not supported.";
}

void TestDetailPanes::unsupportedValueLogsItsType()
{
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    // The window routes Qt's messages into the program's log; catch them before that.
    static QStringList debugLines;
    // A message handler is a plain function pointer, so the lambda below cannot capture and the
    // lines need static storage. The list then outlives one data row and has to be emptied for
    // each.
    debugLines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // The text begins with "WARNING:", yet the message arrives at Qt's debug level.
            // Messages of other levels are dropped while this handler is in place.
            if (type == QtDebugMsg)
                debugLines << text;
        });
    const QString alone = ui::util::printValue(value);
    // Inside a map the value without printer is left empty, the others print.
    const QString inMap = ui::util::printValue(QVariantMap{{"a", value}, {"b", 3}});
    // The earlier handler goes back before the first QCOMPARE, because a failed comparison returns
    // from the function and would leave this one installed.
    qInstallMessageHandler(previous);
    QCOMPARE(alone, QString());
    QCOMPARE(inMap, QString("{a:, b:3}"));
    // One message comes from the value printed alone and one from the same value under "a"; the
    // number under "b" adds none.
    QCOMPARE(debugLines, QStringList({message, message}));
}

void TestDetailPanes::workerSections()
{
    auto worker = std::make_shared<type::VornWorker>();
    worker->name = "render01";
    worker->state = "active";
    worker->address = "127.0.0.1";
    worker->lastUpdate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // "zeta" is given before "alpha", but the section is expected by key, alpha first. The job
    // types below differ: they keep the order of their list, maya before cmdline.
    worker->properties = {{"zeta", "1"}, {"alpha", "2"}};
    worker->jobTypes = QStringList{"maya", "cmdline"};
    const auto sections = ui::workerPropertySections(worker);
    QCOMPARE(sections.size(), 3);
    QCOMPARE(sections.at(0).title, QString("Details"));
    // The checks below address rows by position, so inserting or moving a row in this section
    // means adjusting both this count and the indexes 0, 5, 9 and 10.
    QCOMPARE(sections.at(0).rows.size(), 11);
    QCOMPARE(sections.at(0).rows.at(0).label + sections.at(0).rows.at(0).value,
             QString("Namerender01"));
    QCOMPARE(sections.at(0).rows.at(5).label, QString("IP Address"));
    QCOMPARE(sections.at(0).rows.at(9).value, worker->lastUpdate.toString(Qt::TextDate));
    QCOMPARE(sections.at(0).rows.at(10).label, QString("Last Contact"));
    QCOMPARE(sections.at(1).title, QString("Host Properties"));
    QCOMPARE(labels(sections.at(1).rows), QStringList({"alpha=2", "zeta=1"}));
    QCOMPARE(sections.at(2).title, QString("Job Types"));
    QCOMPARE(labels(sections.at(2).rows), QStringList({"maya=", "cmdline="}));
    // An invalid colour means that the row sets none of its own, which is expected for each row of
    // a worker.
    for (const PropertySection& section : sections) {
        for (const PropertyRow& row : section.rows)
            QVERIFY(!row.colour.isValid());
    }

    // A worker with nothing filled in still gives all three sections. The two that come from its
    // lists are empty rather than left out.
    const auto bare = ui::workerPropertySections(std::make_shared<type::VornWorker>());
    QCOMPARE(bare.size(), 3);
    QVERIFY(bare.at(1).rows.isEmpty() && bare.at(2).rows.isEmpty());

    // The pane only follows a worker while its dock shows.
    dock("hostPropertiesDock")->show();
    dock("hostPropertiesDock")->raise();
    m_window->showWorkerProperties(worker);
    const QStringList shown = tableRows(m_window->hostPropertiesWidget());
    QVERIFY(shown.contains("Name=render01"));
    QVERIFY(shown.contains("alpha=2"));
    // The second worker has no name. Had the hidden pane followed it, the "Name=render01" row
    // would be gone.
    dock("hostPropertiesDock")->hide();
    m_window->showWorkerProperties(std::make_shared<type::VornWorker>());
    QVERIFY(tableRows(m_window->hostPropertiesWidget()).contains("Name=render01"));
}

void TestDetailPanes::treeRowsInPreOrder()
{
    // "inner" hangs below "first", so it has to come out before the sibling "second". An order by
    // level would give root, first, second, inner instead.
    const auto tree = package(
        "root", "0", {package("first", "1", {package("inner", "2")}), package("second", "3")});
    // The list already holds a row, which shows that the new rows are appended and the earlier
    // content is kept.
    QList<PropertyRow> rows{{"before", "", {}}};
    ui::appendTreeRows(tree, rows);
    QCOMPARE(labels(rows), QStringList({"before=", "root=0", "first=1", "inner=2", "second=3"}));
}

void TestDetailPanes::packageRowsByName()
{
    auto record = job(7);
    // Four entries give three rows. "B" and "b" are different names, and upper case sorts first
    // because 'B' is 66 and 'a' is 97; of the two entries named "b" the value "new" remains.
    record->packages = {package("b", "old"), package("a", "1"), package("b", "new"),
                        package("B", "upper")};
    // Sorted case-sensitively; a later entry of one name replaces the earlier one.
    QCOMPARE(labels(ui::packageRows(*record)), QStringList({"B=upper", "a=1", "b=new"}));
}

void TestDetailPanes::callbacksText_data()
{
    QTest::addColumn<QString>("triggers");
    QTest::addColumn<QString>("ready");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const QString l45 = QString(45, '=') + "\n";
    const QString l30 = QString(30, '-') + "\n";
    const QString l15 = QString(15, '-') + "\n";
    // Stops right after the colon of "ready", because what follows depends on the triggers: a
    // table on new lines when they contain "&&", or the ready text on the same line when they do
    // not.
    const QString head = l45 + "id        : 3\ncount     : 2\nready     :";
    // With "&&" the words of the ready text are taken in twos, the second printed before the
    // first: "w1 w2" becomes the row "  w2  : w1". The double space before w3 does not count as an
    // empty word, or the second row would be shifted.
    QTest::newRow("triggers with &&")
        << "done-job1 && done-job2"
        << "w1 w2  w3 w4"
        << "print(1)"
        << head + "\n" + l15 + " T/F :  -- trigger --\n  w2  : w1\n  w4  : w3\n" + l15 +
               "language  : python\ncode      :\n" + l30 + "print(1)\n" + l45;
    // Empty code leaves out the whole "code" block with its dashed line, so the closing line
    // follows directly after the language.
    QTest::newRow("plain ready") << "done-job1"
                                 << "w1 w2"
                                 << "" << head + " w1 w2\nlanguage  : python\n" + l45;
    // Three words make one full pair and a left-over. w3 still gets its row, with nothing in the
    // first column, and no word beyond the end is read.
    QTest::newRow("odd part count stays inside the parts")
        << "a && b"
        << "w1 w2 w3"
        << ""
        << head + "\n" + l15 + " T/F :  -- trigger --\n  w2  : w1\n    : w3\n" + l15 +
               "language  : python\n" + l45;
}

void TestDetailPanes::callbacksText()
{
    QFETCH(QString, triggers);
    QFETCH(QString, ready);
    QFETCH(QString, code);
    QFETCH(QString, text);
    type::VornCallback callback;
    callback.id = 3;
    callback.count = 2;
    callback.triggers = triggers;
    callback.ready = ready;
    callback.code = code;
    callback.languageString = "python";
    QCOMPARE(ui::callbacksText({callback}), text);
    // Two callbacks: each keeps its own frame.
    QCOMPARE(ui::callbacksText({callback, callback}), text + text);
    // No callbacks give an empty text, without even the frame lines.
    QCOMPARE(ui::callbacksText({}), QString());
}

void TestDetailPanes::detailsLeaveOutTheExcludedKeys()
{
    const QSet<QString>& excluded = ui::detailsExcludedKeys();
    // Pins the size of the set, so adding or removing an excluded key has to be a deliberate
    // change here too.
    QCOMPARE(excluded.size(), 41);
    // Holds every excluded key and three that must survive. A key that slipped through would show
    // up as a fourth entry in rows.keys() below.
    QVariantMap information;
    for (const QString& key : excluded)
        information.insert(key, 1);
    information.insert("lastupdate", QStringLiteral("2026-01-02 03:04:05"));
    information.insert("Status", 4); // the comparison is case-sensitive
    information.insert("label", QVariantMap{{"a", 1}});
    const auto rows = ui::detailsRows(information);
    QCOMPARE(rows.keys(), QStringList({"Status", "label", "lastupdate"}));
    QCOMPARE(rows.value("label"), QString("{a:1}"));
    QCOMPARE(rows.value("lastupdate"), QString("2026-01-02 03:04:05"));
}

void TestDetailPanes::instanceWithoutJobIsIgnored()
{
    // Precondition of this test: with a current job set, the selection below would not be ignored.
    QVERIFY(!model::DataModelManager::currentJob());
    QSignalSpy selected(m_window.get(), &ui::VornUIMainWindow::instanceSelectionChanged);
    auto instance =
        std::make_shared<model::InstanceItem>(QList<QVariant>{9, 1, "done", "h"}, 9, nullptr);
    m_window->instanceSelected(instance);
    QVERIFY(!model::DataModelManager::currentInstance());
    QVERIFY(!m_window->logJob());
    // A count of zero means something only once late results had their chance. First the pool runs
    // out of tasks, then processEvents() delivers what those tasks queued for this thread. The
    // same two calls serve this purpose in the tests that follow.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(selected.count(), 0);
}

void TestDetailPanes::logEntrySharedByInstances()
{
    const auto record = job(42);
    const model::JobHistory history;
    // The entry is kept under the job's id and the stream, here "42-stdout" for stream 0. The
    // second call finds it there and returns the same object, so instances of one job share one
    // log.
    const auto first = ui::VornUIMainWindow::jobLogCache(record, history, 0);
    const auto second = ui::VornUIMainWindow::jobLogCache(record, history, 0);
    QVERIFY(first);
    QCOMPARE(first.get(), second.get());
    const QString category = cache::pack::LogCacheable::cacheCategory();
    QVERIFY(cache::CacheManager::contains(category, "42-stdout"));
    // Has to be checked before stream 1 is asked for below, since that request creates the
    // "42-stderr" entry.
    QVERIFY(!cache::CacheManager::contains(category, "42-stderr"));
    QVERIFY(ui::VornUIMainWindow::jobLogCache(record, history, 1).get() != first.get());
    QVERIFY(cache::CacheManager::contains(category, "42-stderr"));
}

void TestDetailPanes::unknownWorkShowsEmptyPane()
{
    ui::widget::BookmarkText* pane = m_window->logPane(ui::VornUIMainWindow::StdoutStream);
    // The pane gets some lines first, so that finding it empty later shows it was cleared and not
    // merely never filled.
    pane->setLines({"earlier", "lines"});
    auto root =
        std::make_shared<model::FrameItem>(QList<QVariant>{}, QString(), QString(), 0, nullptr);
    auto frame = std::make_shared<model::FrameItem>(QList<QVariant>{}, "17", QString(), 5, root);
    const auto record = job(5);
    m_window->showWorkLog(record, frame, ui::VornUIMainWindow::StdoutStream);
    // Read straight after the call, with no event loop in between, so the earlier lines have to be
    // gone by the time showWorkLog returns. The frame and job still become the log target although
    // there is no text to show.
    QVERIFY(paneText(ui::VornUIMainWindow::StdoutStream).trimmed().isEmpty());
    QCOMPARE(m_window->logFrame(), frame);
    QCOMPARE(m_window->logJob(), record);
}

void TestDetailPanes::onlyTheLatestLogRequestIsShown()
{
    // The dock has to be in front for the requests to be carried out now; a hidden log pane puts
    // its job off until it is shown, as hiddenLogPaneCatchesUpWithLastJob checks.
    dock("stdoutDock")->show();
    dock("stdoutDock")->raise();
    QSignalSpy delivered(m_window.get(), &ui::VornUIMainWindow::stdoutLogCacheFinished);
    const auto older = job(61);
    const auto newer = job(62);
    // The two requests follow each other without a turn of the event loop, so the second is
    // already the valid one when a result of the first could be delivered.
    m_window->showJobLog(older, nullptr, ui::VornUIMainWindow::StdoutStream);
    m_window->showJobLog(newer, nullptr, ui::VornUIMainWindow::StdoutStream);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 1, 20000);
    // The wait above only shows that one delivery came. Emptying the pool and the event queue and
    // counting again shows that the older job's log was dropped and is not just late.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(delivered.count(), 1);
    QCOMPARE(m_window->logJob(), newer);
    QVERIFY(!m_window->logFrame());
}

void TestDetailPanes::hiddenLogPaneCatchesUpWithLastJob()
{
    QDockWidget* stdoutDock = dock("stdoutDock");
    stdoutDock->hide();
    // Waits until no part of the pane is visible any more, so that the jobs below really meet a
    // hidden pane.
    QTRY_VERIFY(m_window->logPane(ui::VornUIMainWindow::StdoutStream)->visibleRegion().isEmpty());
    // Kept to show that jobs chosen while the pane is hidden leave the log target where it was.
    const auto lastShown = m_window->logJob();
    const auto first = job(71);
    const auto second = job(72);
    m_window->updateJobsTree(first);
    m_window->updateJobsTree(second);
    QCOMPARE(m_window->currentJob(), second);
    // Only the last job is remembered for the hidden pane. The first is forgotten, so showing the
    // dock leads to one load and not two.
    QCOMPARE(m_window->staleLogJob(ui::VornUIMainWindow::StdoutStream), second);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_window->logJob(), lastShown);

    QSignalSpy delivered(m_window.get(), &ui::VornUIMainWindow::stdoutLogCacheFinished);
    stdoutDock->show();
    stdoutDock->raise();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 1, 20000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(delivered.count(), 1);
    QCOMPARE(m_window->logJob(), second);
    // The remembered job is cleared once its log is delivered, so nothing is left to catch up on
    // the next time the dock shows.
    QVERIFY(!m_window->staleLogJob(ui::VornUIMainWindow::StdoutStream));
}

void TestDetailPanes::failedJobInformationEmptiesDetails()
{
    // A job the farm does not know: the look-up fails and the pane must not keep an answer.
    const python::Module main = util::mainPythonModule();
    QVERIFY(main.exec("import vn"));
    // Plants an old answer both in the Python variable that holds the look-up's result and in the
    // pane. Both have to be empty after the failed look-up, or the details of one job would appear
    // under another.
    main.setVariable("jobinfo", QVariantMap{{"label", QStringLiteral("previous job")}});
    ui::widget::PropertiesWidget* details = m_window->jobInternalDetailsText();
    ui::widget::showSections(details, {{QString(), {{"label", "previous job", {}}}}});
    QVERIFY(!tableRows(details).isEmpty());
    QSignalSpy shown(m_window.get(), &ui::VornUIMainWindow::jobInformationShown);
    m_window->updateJobsTree(job(99999));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    QCOMPARE(shown.at(0).at(1).toBool(), true); // the farm answered: it knows no such job
    QVERIFY(tableRows(details).isEmpty());
    QVERIFY(main.map("jobinfo").isEmpty());

    // A job the farm knows: its own keys, "lastupdate" as the statement's date text, none of
    // the excluded ones.
    QVERIFY(main.exec("known = vn.submit({'name': 'details', 'agenda': ['1']})[0]['id']"));
    const int known = main.integer("known");
    QVERIFY(known > 0);
    m_window->updateJobsTree(job(known));
    // The spy is the one from the unknown job above, so the second job's answer makes the count 2.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 20000);
    const QStringList rows = tableRows(details);
    QVERIFY(!rows.isEmpty());
    const QString lastUpdate = main.map("jobinfo").value("lastupdate").toString();
    QVERIFY(QDateTime::fromString(lastUpdate, "yyyy-MM-dd HH:mm:ss").isValid());
    QVERIFY(rows.contains("lastupdate=" + lastUpdate));
    // section('=', 0, 0) takes the text before the first "=", which is the label even when the
    // value contains that sign itself.
    for (const QString& row : rows)
        QVERIFY2(!ui::detailsExcludedKeys().contains(row.section('=', 0, 0)), qPrintable(row));
}

void TestDetailPanes::detailsWaitOnThePoolForTheLatestJob()
{
    const int older = submit("{'name': 'details-older', 'agenda': ['1']}");
    const int newer = submit("{'name': 'details-newer', 'agenda': ['1']}");
    QVERIFY(older > 0 && newer > 0);
    ui::widget::PropertiesWidget* details = m_window->jobInternalDetailsText();
    QSignalSpy shown(m_window.get(), &ui::VornUIMainWindow::jobInformationShown);
    // The farm is slow to describe jobs: the window says it is asking, and the older answer,
    // when it comes, never replaces the newer job's.
    QVERIFY(m_farm->set("delay_ms.100", "1000"));
    m_window->updateJobsTree(job(older));
    // Compared before the event loop runs again, so updateJobsTree has to put the notice up itself
    // and may not wait for the farm. The notice is a label without a value, hence the trailing
    // "=".
    QCOMPARE(tableRows(details), QStringList{QStringLiteral("Asking %1 about job %2...=")
                                                 .arg(ui::VornUIMainWindow::askedSupervisorText())
                                                 .arg(older)});
    QVERIFY(m_farm->set("delay_ms.100", "0"));
    m_window->updateJobsTree(job(newer));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toInt(), newer);
    // A job submitted on its own has its own id as "pgrp", so this row tells which job the details
    // belong to.
    QVERIFY(tableRows(details).contains(QStringLiteral("pgrp=%1").arg(newer)));
}

void TestDetailPanes::farmThatDoesNotAnswerIsNamedInThePane()
{
    // A supervisor that takes the connection and never answers, on the farm's port of another
    // loopback address, where the scripts' module is pointed for this test.
    const int id = submit("{'name': 'unanswered', 'agenda': ['1']}");
    QVERIFY(id > 0);
    // Connections are never accepted in code, but a listening socket is enough for the system to
    // complete them. The client thus connects and then waits for a reply, which is a different
    // case from a refused connection.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress("127.0.0.7"), quint16(m_farm->ports().supervisor)));
    const python::Module main = util::mainPythonModule();
    // Three settings change for this test: the address the window names, the supervisor the Python
    // module asks, and the module's timeout. The tests that follow need the farm again, so each is
    // set back below.
    const QString previous = config::InternalConfigManager::supervisorAddress();
    config::InternalConfigManager::setSupervisorAddress("127.0.0.7");
    QVERIFY(main.exec("vn.setsupervisor('127.0.0.7')"));
    // Lowered from the 60000 that is set again below, so that the unanswered call gives up within
    // the 20 seconds this test waits for it.
    util::setScriptingTimeout(1000);
    ui::widget::PropertiesWidget* details = m_window->jobInternalDetailsText();
    QSignalSpy shown(m_window.get(), &ui::VornUIMainWindow::jobInformationShown);
    m_window->updateJobsTree(job(id));
    // The call came back while the module still waits for the silent peer.
    const QStringList asking = tableRows(details);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    // Both texts are copied so that the settings can go back before they are compared; a failed
    // QCOMPARE leaves the function at once.
    const QStringList unanswered = tableRows(details);
    util::setScriptingTimeout(60000);
    QVERIFY(main.exec("vn.setsupervisor('127.0.0.1')"));
    config::InternalConfigManager::setSupervisorAddress(previous);

    QCOMPARE(asking, QStringList{QStringLiteral("Asking the supervisor at 127.0.0.7 about job "
                                                "%1...=")
                                     .arg(id)});
    // False means that no answer came. An unknown job reports true, as
    // failedJobInformationEmptiesDetails checks, so the two cases can be told apart.
    QCOMPARE(shown.at(0).at(1).toBool(), false);
    QCOMPARE(unanswered.size(), 2);
    QCOMPARE(unanswered.first(),
             QStringLiteral("The supervisor at 127.0.0.7 did not answer about job %1=").arg(id));
    QVERIFY2(unanswered.last().startsWith("Reason="), qPrintable(unanswered.last()));
}

void TestDetailPanes::fullJobLoadedOnceWithinFiveSeconds()
{
    const int id = submit("{'name': 'full', 'agenda': ['1', '2', '3'], 'package': {'range': "
                          "'1-3'}, 'callbacks': [{'triggers': 'done-job-1', 'language': "
                          "'python', 'code': 'print(1)'}]}");
    QVERIFY(id > 0);
    // Starts with only an id; loadFullJob fills the agenda, callbacks and packages into this same
    // record.
    auto listed = job(id);
    listed->priority = 77; // what the job list holds stays
    ui::loadFullJob(listed);
    QCOMPARE(listed->agenda.size(), 3);
    QCOMPARE(listed->agenda.at(2).name, QString("3"));
    QCOMPARE(listed->callbacks.size(), 1);
    QCOMPARE(listed->callbacks.at(0).code, QString("print(1)"));
    QVERIFY(!listed->packages.isEmpty());
    QCOMPARE(listed->priority, 77);

    // From now on the farm refuses every job query: a second load within five seconds must
    // not ask it, and a job it was not asked about before keeps its lists.
    QVERIFY(m_farm->set("reply_tag.100", "4"));
    // A fresh record with the same id gets its three frames although the farm now refuses, so they
    // can only come from the answer kept from the first load.
    auto again = job(id);
    ui::loadFullJob(again);
    QCOMPARE(again->agenda.size(), 3);
    QCOMPARE(again->callbacks.size(), 1);
    // Nothing is kept for this id, so the query is made and refused. The agenda given on the next
    // line has to survive, because a failed load may not empty what a record already has.
    auto other = job(id + 1000);
    other->agenda = listed->agenda;
    ui::loadFullJob(other);
    QCOMPARE(other->agenda.size(), 3);

    // Five seconds on, the query goes to the farm again (and is refused).
    QTRY_VERIFY_WITH_TIMEOUT(
        [id] {
            auto later = job(id);
            ui::loadFullJob(later);
            return later->agenda.isEmpty();
        }(),
        20000);
    // Takes the refusal back, since later tests need job queries answered.
    QVERIFY(m_farm->set("reply_tag.100", QString()));
}

void TestDetailPanes::historyOfTheLastJobWins()
{
    const int older = submit("{'name': 'older', 'agenda': ['1']}");
    const int newer = submit("{'name': 'newer', 'agenda': ['1']}");
    QVERIFY(older > 0 && newer > 0);
    // The older job's history arrives last.
    QVERIFY(m_farm->set("delay_ms.103", "1500"));
    m_window->updateJobsTree(job(older));
    QVERIFY(m_farm->set("delay_ms.103", "0"));
    m_window->updateJobsTree(job(newer));
    // The spaces and the dash around the id matter: "  12 - " is not found in "  112 - " nor in "
    // 12.0 - ", so neither another job nor an instance line can match by accident.
    const QString newerLine = QStringLiteral("  %1 - ").arg(newer);
    QTRY_VERIFY_WITH_TIMEOUT(historyText().contains(newerLine), 20000);
    // Gives the older job's delayed history time to arrive before checking that it is absent.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(historyText().contains(newerLine));
    QVERIFY(!historyText().contains(QStringLiteral("  %1 - ").arg(older)));
    // The pane, the stored history and the properties text all have to belong to the newer job, as
    // later steps such as an instance's history depend on them agreeing.
    QVERIFY(m_window->jobHistory().getHistory().join('\n').contains(newerLine));
    QVERIFY(propertiesText().startsWith(QStringLiteral("Job ID: %1\n").arg(newer)));
}

void TestDetailPanes::frameAndInstanceSelection()
{
    const int id = submit("{'name': 'frames', 'agenda': ['1', '2']}");
    QVERIFY(id > 0);
    m_farm->tick(60); // the local worker runs both frames
    auto record = job(id);
    record->todo = 2; // as the job list holds it
    ui::loadFullJob(record);
    QVERIFY(!record->subJobs.isEmpty());
    dock("stdoutDock")->show();
    m_window->updateJobsTree(record);
    // The job is not picked in the job list here, so DataModelManager's current job is set by
    // hand. Without it the instance selection further down would be ignored.
    model::DataModelManager::setCurrentJob(record);
    // Waits for the lines of instance 0, because the history is read below right after the
    // instance is selected, with no further wait.
    QTRY_VERIFY_WITH_TIMEOUT(historyText().contains(QStringLiteral("%1.0 - ").arg(id)), 20000);

    // By keyboard and by double-click: the same frame becomes the log target, each once.
    QTreeView* frames = tree("framesTree");
    QCOMPARE(frames->model()->rowCount(), 2);
    QSignalSpy frameChanged(m_window.get(), &ui::VornUIMainWindow::frameSelectionChanged);
    const QModelIndex second = frames->model()->index(1, 0);
    QSignalSpy workLogs(m_window.get(), &ui::VornUIMainWindow::workLogShown);
    frames->setCurrentIndex(second);
    // Each selected frame reports once per stream, so the count goes to 2 here and to 4 after the
    // second frame.
    QTRY_COMPARE_WITH_TIMEOUT(workLogs.count(), 2, 20000); // stdout and stderr
    QVERIFY(m_window->logFrame());
    QCOMPARE(m_window->logFrame()->name(), QString("2"));
    QCOMPARE(m_window->logJob(), record);
    const QString workOne = QStringLiteral("got work: %1:1 - running").arg(id);
    const QString workTwo = QStringLiteral("got work: %1:2 - running").arg(id);
    QVERIFY(paneText(ui::VornUIMainWindow::StdoutStream).contains(workTwo));
    QVERIFY(!paneText(ui::VornUIMainWindow::StdoutStream).contains(workOne));
    QTRY_COMPARE(frameChanged.count(), 1);
    // Emitting the signal does not move the view's current index, which stays on row 1. That frame
    // "1" becomes the target shows that the handler goes by the index it is given.
    emit frames->doubleClicked(frames->model()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(workLogs.count(), 4, 20000);
    QCOMPARE(m_window->logFrame()->name(), QString("1"));
    QVERIFY(paneText(ui::VornUIMainWindow::StdoutStream).contains(workOne));
    QVERIFY(!paneText(ui::VornUIMainWindow::StdoutStream).contains(workTwo));
    QTRY_COMPARE(frameChanged.count(), 2);

    // An instance: its history in the history pane, its log in both panes.
    QTreeView* instances = tree("instancesTree");
    QVERIFY(instances->model()->rowCount() > 0);
    QSignalSpy instanceChanged(m_window.get(), &ui::VornUIMainWindow::instanceSelectionChanged);
    QSignalSpy stdoutLines(m_window.get(), &ui::VornUIMainWindow::stdoutLogCacheFinished);
    instances->setCurrentIndex(instances->model()->index(0, 0));
    // Read with no wait after the selection, so the pane has to be filled from the history already
    // loaded. The lines that remain are those of instance "id.0" and of its work "id:"; the job's
    // own "  id - " lines are left out.
    const QStringList history = historyText().split('\n');
    QVERIFY(!history.isEmpty());
    for (const QString& line : history)
        QVERIFY2(line.contains(QStringLiteral("  %1.0 - ").arg(id)) ||
                     line.contains(QStringLiteral("  %1:").arg(id)),
                 qPrintable(line));
    QTRY_COMPARE_WITH_TIMEOUT(stdoutLines.count(), 1, 20000);
    // One instance ran both frames, so its log holds both lines, whereas each frame's log above
    // held only its own. Selecting the instance also clears the frame from the log target.
    QVERIFY(paneText(ui::VornUIMainWindow::StdoutStream).contains(workOne));
    QVERIFY(paneText(ui::VornUIMainWindow::StdoutStream).contains(workTwo));
    QVERIFY(!m_window->logFrame());
    QCOMPARE(m_window->logJob(), record);
    QVERIFY(model::DataModelManager::currentInstance());
    QTRY_COMPARE(instanceChanged.count(), 1);
}

void TestDetailPanes::emptyJobKeepsThePanes()
{
    // Lets answers for the previous test's job come in first, so that the texts stored below are
    // final and a late fill is not taken for a change.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(m_window->currentJob());
    const QString history = historyText();
    const QStringList details = tableRows(m_window->jobInternalDetailsText());
    QVERIFY(!history.isEmpty() && !details.isEmpty());
    QSignalSpy properties(m_window.get(), &ui::VornUIMainWindow::vnjobsFinished);
    QSignalSpy histories(m_window.get(), &ui::VornUIMainWindow::vnhistFinished);
    // Without a job there is no current job, but the panes keep what they show and no request is
    // started. Both signals staying at zero shows the second part.
    m_window->updateJobsTree(nullptr);
    QVERIFY(!m_window->currentJob());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(properties.count() + histories.count(), 0);
    QCOMPARE(historyText(), history);
    QCOMPARE(tableRows(m_window->jobInternalDetailsText()), details);
}

void TestDetailPanes::fontSizeRefillsThePanes()
{
    const int id = submit("{'name': 'fonts', 'agenda': ['1']}");
    QVERIFY(id > 0);
    m_window->updateJobsTree(job(id));
    const QPlainTextEdit* callbacks =
        m_window->findChild<ui::widget::FixedWidthText*>("jobCallbacksText")->editor();
    const auto size = config::ConfigManager::get(UI_FONT_SIZE);
    const int before = QApplication::font().pointSize();
    QThreadPool::globalInstance()->waitForDone(); // the history of the fill above is in
    QCoreApplication::processEvents();
    // Made only after the first fill is complete, so that each count stands for one refill caused
    // by a change of font size.
    QSignalSpy refilled(m_window.get(), &ui::VornUIMainWindow::vnhistFinished);
    size->setValue(before + 2);
    m_window->applyFontSize(size.get());
    QTRY_COMPARE_WITH_TIMEOUT(refilled.count(), 1, 10000);
    QCOMPARE(callbacks->document()->defaultFont().pointSize(), before + 2);
    size->setValue(before);
    m_window->applyFontSize(size.get());
    // Waiting for the second refill leaves the original size in place and no fill pending for the
    // next test.
    QTRY_COMPARE_WITH_TIMEOUT(refilled.count(), 2, 10000);
}

void TestDetailPanes::selectingAJobInTheList()
{
    const int first = submit("{'name': 'select-a', 'agenda': ['1', '2']}");
    const int second = submit("{'name': 'select-b', 'agenda': ['1']}");
    QVERIFY(first > 0 && second > 0);
    ui::widget::CustomModelViewDock* jobs = m_window->mainListDock(true);
    jobs->show();
    // The rows arrive as the live feed brings them: without work, instances or callbacks.
    type::VornItemModelData rows;
    for (int id : {first, second})
        rows.insert(id, ui::VornUIMainWindow::jobRow(job(id)));
    jobs->updateItems(rows);
    QSignalSpy changed(m_window.get(), &ui::VornUIMainWindow::jobSelectionChanged);
    const auto pick = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current;
    jobs->selectById(first, pick, true);
    // Current and announced at once; the panes fill once the full record is in.
    QVERIFY(m_window->currentJob());
    QCOMPARE(m_window->currentJob()->numericId, first);
    QCOMPARE(m_window->currentListDock(true), jobs);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 20000);
    // The record made current at once had no frames yet. Its two frames appear when the full
    // record arrives, so the agenda's size tells that loading is done.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentJob()->agenda.size(), 2, 20000);
    // Compares pointers: the window and DataModelManager have to share one record, or the two
    // could drift apart.
    QCOMPARE(model::DataModelManager::currentJob(), m_window->currentJob());
    QCOMPARE(changed.at(0).at(0).value<std::shared_ptr<type::VornJob>>()->numericId, first);

    // The job already shown again, or a row that is no job: nothing new.
    m_window->jobSelected(jobs, jobs->selectedItems());
    // An item that carries a worker instead of a job, to check that the handler looks at the
    // element's type before using it.
    auto workerRow = std::make_shared<type::VornItem>(QVector<QVariant>{7}, nullptr);
    workerRow->setElement(std::make_shared<type::VornWorker>());
    m_window->jobSelected(jobs, {workerRow});
    jobs->selectById(second, pick, true);
    QTRY_COMPARE(changed.last().at(0).value<std::shared_ptr<type::VornJob>>()->numericId, second);
    // One announcement for each of the two jobs. The repeated selection and the worker row would
    // have raised this count.
    QCOMPARE(changed.count(), 2);
    // Announced before its record is in; the panes it fills are the next test's ground.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentJob()->agenda.size(), 1, 20000);
}

void TestDetailPanes::longJobKeepsTheWindowAnswering_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("100000 frames") << 100000;
}

// Selecting a job of many frames, and sorting its frames, never holds the window for long:
// the rows are built and sorted on the pool. The bound is generous (a held window took
// seconds); the frames show, in the order asked for, and the current frame keeps its row.
void TestDetailPanes::longJobKeepsTheWindowAnswering()
{
    QFETCH(int, frames);
    constexpr qint64 kHoldBoundMs = 1000;
    // Python's range leaves out its upper end, so frames + 1 is passed: range(1, 100001) gives "1"
    // to "100000".
    const int id = submit(QStringLiteral("{'name': 'long', 'agenda': [str(n) for n in "
                                         "range(1, %1)]}")
                              .arg(frames + 1));
    QVERIFY(id > 0);
    ui::widget::CustomModelViewDock* jobs = m_window->mainListDock(true);
    jobs->show();
    type::VornItemModelData rows;
    rows.insert(id, ui::VornUIMainWindow::jobRow(job(id)));
    jobs->updateItems(rows);
    dock("framesDock")->show();
    dock("framesDock")->raise();
    QTreeView* framesTree = tree("framesTree");
    // Held through the selection and the sort, so the view has to keep this same model while its
    // rows are replaced.
    QAbstractItemModel* shown = framesTree->model();

    // Made after the docks are up, so the time to show them does not count.
    LoopWatch watch;
    jobs->selectById(id, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current, true);
    QTRY_COMPARE_WITH_TIMEOUT(shown->rowCount(), frames, 60000);
    qInfo("select: longest hold %lld ms", watch.longest);
    QVERIFY2(watch.longest < kHoldBoundMs, qPrintable(QString::number(watch.longest)));
    const auto nameAt = [shown](int row) {
        return shown->index(row, 3).data().toString();
    };
    QCOMPARE(nameAt(0), QStringLiteral("1"));
    QCOMPARE(nameAt(frames - 1), QString::number(frames));

    // The frame named "5" is current; a click on the Name header sorts by the name's text.
    framesTree->setCurrentIndex(shown->index(4, 3));
    QCOMPARE(nameAt(framesTree->currentIndex().row()), QStringLiteral("5"));
    QStringList names;
    for (int n = 1; n <= frames; ++n)
        names.append(QString::number(n));
    QHeaderView* header = framesTree->header();
    // Restarted only now, so that building the list of names above is not counted. The std::sort
    // below still runs on this thread and is part of the measured hold, so the bound has to leave
    // room for it.
    watch.restart();
    // Aims at the middle of the section, because a press near its edge would resize the column
    // instead of sorting.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                             header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), 3);
    std::sort(names.begin(), names.end());
    // The direction of the first click is left open; the expected list is turned round to match.
    // By text, ascending order begins "1", "10", "100" and descending order begins "99999",
    // "99998".
    if (header->sortIndicatorOrder() == Qt::DescendingOrder)
        std::reverse(names.begin(), names.end());
    // Waits on row 1 because row 0 cannot show that the sort is done: in ascending order it holds
    // "1" both before and after. Row 1 changes from "2" to "10".
    QTRY_COMPARE_WITH_TIMEOUT(nameAt(1), names.at(1), 60000);
    qInfo("sort: longest hold %lld ms", watch.longest);
    QVERIFY2(watch.longest < kHoldBoundMs, qPrintable(QString::number(watch.longest)));
    QCOMPARE(nameAt(0), names.at(0));
    QCOMPARE(nameAt(frames - 1), names.last());
    // The current index has to follow the frame to its new row and not stay at row 4.
    QCOMPARE(nameAt(framesTree->currentIndex().row()), QStringLiteral("5"));
    QCOMPARE(shown->rowCount(), frames);

    // Back to the job's own order for the tests that follow.
    framesTree->sortByColumn(1, Qt::AscendingOrder);
    QTRY_COMPARE_WITH_TIMEOUT(nameAt(1), QStringLiteral("2"), 60000);
}

void TestDetailPanes::logsRefreshWhileThePreferenceIsOn()
{
    const auto refresh = config::ConfigManager::get(VORN_AUTO_REFRESH_LOGS);
    const auto interval = config::ConfigManager::get(VORN_AUTO_REFRESH_LOG_INTERVAL);
    QThreadPool::globalInstance()->waitForDone(); // earlier requests are in
    QCoreApplication::processEvents();
    // Sets the log target without asking for its logs, so the deliveries counted below come from
    // the refresh task.
    m_window->setLogTarget(job(81), nullptr);
    QSignalSpy stdoutLines(m_window.get(), &ui::VornUIMainWindow::stdoutLogCacheFinished);
    QSignalSpy stderrLines(m_window.get(), &ui::VornUIMainWindow::stderrLogCacheFinished);
    // The interval is in minutes: 0.001 times 60000 ms is 60 ms. It is set before the refresh is
    // switched on, so that the task starts with it.
    interval->setValue(0.001); // 60 ms
    refresh->setValue(true);
    refresh->apply();
    // At least two deliveries per stream show that the task repeats; a single one could come from
    // switching it on.
    QTRY_VERIFY_WITH_TIMEOUT(stdoutLines.count() >= 2 && stderrLines.count() >= 2, 20000);
    QCOMPARE(m_window->logJob()->numericId, 81);

    // Switched off, a run of the task asks for nothing.
    refresh->setValue(false);
    refresh->apply();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Cleared only after the pool and event queue are empty, so that a refresh already under way
    // does not count against the run by hand below.
    stdoutLines.clear();
    stderrLines.clear();
    m_window->refreshLogsTask();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(stdoutLines.count() + stderrLines.count(), 0);
    // The task of the next tests runs once a minute.
    interval->setValue(1.0);
    refresh->setValue(true);
    refresh->apply();
    refresh->setValue(false);
}

// The job panes filled from the farm, kept for review in the test's output folder.
// The panes on a bare main window with the form: no lists, no plugins, no window.
void TestDetailPanes::panesWorkWithoutTheWindow()
{
    using ui::window::DetailPanes;
    // Results meant for the main window are delivered first, before a second set of panes starts
    // using the same farm, pool and cache.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QMainWindow host;
    ui::Ui::VornUIMainWindow form;
    form.setupUi(&host);
    // The form has to be set up before this, since the panes work on its docks and widgets.
    // Declared last of the three, the panes are also destroyed first, while the host and the form
    // still exist.
    DetailPanes panes(&host, &form);
    panes.setUp();
    QCOMPARE(host.findChild<ui::widget::BookmarkText*>("stdoutBookmarkText"),
             panes.logPane(DetailPanes::StdoutStream));
    QCOMPARE(host.findChild<ui::widget::PropertiesWidget*>("jobPackageText"),
             panes.jobPackageText());
    QCOMPARE(host.findChild<ui::widget::PropertiesWidget*>("hostPropertiesWidget"),
             panes.hostPropertiesWidget());
    host.resize(1200, 800);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Hidden before the job is chosen, so that the job is put off for this pane and can be caught
    // up further down.
    form.stdoutDock->hide();
    QTRY_VERIFY(panes.logPane(DetailPanes::StdoutStream)->visibleRegion().isEmpty());

    const int id = submit("{'name': 'alone', 'agenda': ['1', '2']}");
    QVERIFY(id > 0);
    QSignalSpy histories(&panes, &DetailPanes::vnhistFinished);
    QSignalSpy information(&panes, &DetailPanes::jobInformationShown);
    QSignalSpy texts(&panes, &DetailPanes::vnjobsFinished);
    // What happens for a job's properties is supplied by the owner of the panes. Here it is only
    // the look-up of the job's information, whose end the second spy reports.
    panes.setJobPropertiesTask([&panes](const DetailPanes::JobPtr& job) {
        panes.startJobInformationTask(job);
    });
    const auto record = job(id);
    record->name = QStringLiteral("alone");
    panes.updateJobsTree(record);
    QCOMPARE(panes.currentJob(), record);
    QCOMPARE(panes.staleLogJob(DetailPanes::StdoutStream), record);
    QTRY_COMPARE_WITH_TIMEOUT(histories.count(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(information.count(), 1, 20000);
    QCOMPARE(information.at(0).at(0).toInt(), id);
    QVERIFY(information.at(0).at(1).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, 20000);
    QVERIFY(texts.at(0).at(0).toString().contains(QStringLiteral("Name: alone")));
    QTRY_COMPARE(form.jobPropertiesText->toPlainText(), texts.at(0).at(0).toString());

    // The hidden log pane catches up once shown.
    QSignalSpy delivered(&panes, &DetailPanes::stdoutLogCacheFinished);
    form.stdoutDock->show();
    form.stdoutDock->raise();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 1, 20000);
    QCOMPARE(panes.logJob(), record);
    QVERIFY(!panes.staleLogJob(DetailPanes::StdoutStream));
    // The panes, the form and the host are locals, so tasks still running for them have to finish
    // before the function returns.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void TestDetailPanes::screenshot()
{
    const int id =
        submit("{'name': 'shot_042_lighting', 'agenda': vn.genframes('1-4'), 'package': {'range': "
               "'1-4', 'scene': '/projects/show/shot_042/lighting_v012.mb', 'renderer': 'arnold'}, "
               "'callbacks': [{'triggers': 'done-job-self && done-job-41', 'language': 'python', "
               "'code': 'notify(\"lighting done\")'}]}");
    QVERIFY(id > 0);
    auto record = job(id);
    // Loads the packages and callbacks into the record before it is shown; the package table
    // checked at the end is filled from them.
    ui::loadFullJob(record);
    QDockWidget* internals = dock("jobInternalsDock");
    internals->show();
    internals->raise();
    QSignalSpy shown(m_window.get(), &ui::VornUIMainWindow::jobInformationShown);
    m_window->updateJobsTree(record);
    QTRY_VERIFY_WITH_TIMEOUT(!historyText().isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    auto* tabs = internals->findChild<QTabWidget*>("jobInternalsTabWidget");
    // The path is relative, so the images land below the directory the test is started from.
    QDir().mkpath("screenshots");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // Lets the newly chosen tab lay itself out and paint before it is grabbed. The files are
        // numbered by tab, from jobinternals-0.png on.
        QCoreApplication::processEvents();
        QVERIFY(internals->grab().save(QStringLiteral("screenshots/jobinternals-%1.png").arg(tab)));
    }
    QVERIFY(!tableRows(m_window->jobPackageText()).isEmpty());
    QVERIFY(!tableRows(m_window->jobInternalDetailsText()).isEmpty());
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDetailPanes)
#include "tst_detailpanes.moc"
