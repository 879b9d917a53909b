// The panes that describe the selected job and worker: value printers, property sections,
// the callbacks text, the details pane's exclusions, and the window's log and history panes
// against the stand-in farm over loopback.
#include "../tsm/StandInFarm.h"

#include "cache/CacheManager.h"
#include "cache/pack/LogCacheable.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"
#include "ui/JobPropertyPanes.h"
#include "ui/VornUIMainWindow.h"
#include "ui/util/ValuePrinter.h"
#include "ui/widget/BookmarkText.h"
#include "ui/widget/PropertiesWidget.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>

using ui::widget::PropertyRow;
using ui::widget::PropertySection;

namespace {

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
    const auto* table = widget->findChild<QTableWidget*>();
    QStringList out;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        const QTableWidgetItem* label = table->item(row, 0);
        const QTableWidgetItem* value = table->item(row, 1);
        if (label)
            out << label->text() + QLatin1Char('=') + (value ? value->text() : QString());
    }
    return out;
}

std::shared_ptr<type::VornJob> job(int id)
{
    auto record = std::make_shared<type::VornJob>();
    record->numericId = id;
    return record;
}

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

class TestDetailPanes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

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

    void instanceWithoutJobIsIgnored();
    void logEntrySharedByInstances();
    void unknownWorkShowsEmptyPane();
    void onlyTheLatestLogRequestIsShown();
    void hiddenLogPaneCatchesUpWithLastJob();
    void failedJobInformationEmptiesDetails();

private:
    QDockWidget* dock(const char* name) const
    {
        return m_window->findChild<QDockWidget*>(QLatin1String(name));
    }

    std::unique_ptr<vornfarm::Farm> m_farm;
    std::unique_ptr<ui::VornUIMainWindow> m_window;
};

void TestDetailPanes::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_farm = startStandInFarm();
    QVERIFY(m_farm->isRunning());
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
    python::PythonEnvironment::start();
    m_window = std::make_unique<ui::VornUIMainWindow>();
    m_window->construct();
    m_window->resize(1400, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDetailPanes::cleanupTestCase()
{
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
    QTest::newRow("map") << QVariant(QVariantMap{{"b", QStringLiteral("x")}, {"a", 1}})
                         << "{a:1, b:x}";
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
    QTest::newRow("list") << QVariant(QVariantList{1})
                          << "WARNING: Value type QVariantList is not supported.";
}

void TestDetailPanes::unsupportedValueLogsItsType()
{
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    // The window routes Qt's messages into the program's log; catch them before that.
    static QStringList debugLines;
    debugLines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtDebugMsg)
                debugLines << text;
        });
    const QString alone = ui::util::printValue(value);
    // Inside a map the value without printer is left empty, the others print.
    const QString inMap = ui::util::printValue(QVariantMap{{"a", value}, {"b", 3}});
    qInstallMessageHandler(previous);
    QCOMPARE(alone, QString());
    QCOMPARE(inMap, QString("{a:, b:3}"));
    QCOMPARE(debugLines, QStringList({message, message}));
}

void TestDetailPanes::workerSections()
{
    auto worker = std::make_shared<type::VornWorker>();
    worker->name = "render01";
    worker->state = "active";
    worker->address = "127.0.0.1";
    worker->lastUpdate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    worker->properties = {{"zeta", "1"}, {"alpha", "2"}};
    worker->jobTypes = QStringList{"maya", "cmdline"};
    const auto sections = ui::workerPropertySections(worker);
    QCOMPARE(sections.size(), 3);
    QCOMPARE(sections.at(0).title, QString("Details"));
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
    for (const PropertySection& section : sections) {
        for (const PropertyRow& row : section.rows)
            QVERIFY(!row.colour.isValid());
    }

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
    dock("hostPropertiesDock")->hide();
    m_window->showWorkerProperties(std::make_shared<type::VornWorker>());
    QVERIFY(tableRows(m_window->hostPropertiesWidget()).contains("Name=render01"));
}

void TestDetailPanes::treeRowsInPreOrder()
{
    const auto tree = package(
        "root", "0", {package("first", "1", {package("inner", "2")}), package("second", "3")});
    QList<PropertyRow> rows{{"before", "", {}}};
    ui::appendTreeRows(tree, rows);
    QCOMPARE(labels(rows), QStringList({"before=", "root=0", "first=1", "inner=2", "second=3"}));
}

void TestDetailPanes::packageRowsByName()
{
    auto record = job(7);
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
    const QString head = l45 + "id        : 3\ncount     : 2\nready     :";
    QTest::newRow("triggers with &&")
        << "done-job1 && done-job2"
        << "w1 w2  w3 w4"
        << "print(1)"
        << head + "\n" + l15 + " T/F :  -- trigger --\n  w2  : w1\n  w4  : w3\n" + l15 +
               "language  : python\ncode      :\n" + l30 + "print(1)\n" + l45;
    QTest::newRow("plain ready") << "done-job1"
                                 << "w1 w2"
                                 << "" << head + " w1 w2\nlanguage  : python\n" + l45;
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
    QCOMPARE(ui::callbacksText({}), QString());
}

void TestDetailPanes::detailsLeaveOutTheExcludedKeys()
{
    const QSet<QString>& excluded = ui::detailsExcludedKeys();
    QCOMPARE(excluded.size(), 41);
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
    QVERIFY(!model::DataModelManager::currentJob());
    QSignalSpy selected(m_window.get(), &ui::VornUIMainWindow::instanceSelectionChanged);
    auto instance =
        std::make_shared<model::InstanceItem>(QList<QVariant>{9, 1, "done", "h"}, 9, nullptr);
    m_window->instanceSelected(instance);
    QVERIFY(!model::DataModelManager::currentInstance());
    QVERIFY(!m_window->logJob());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(selected.count(), 0);
}

void TestDetailPanes::logEntrySharedByInstances()
{
    const auto record = job(42);
    const model::JobHistory history;
    const auto first = ui::VornUIMainWindow::jobLogCache(record, history, 0);
    const auto second = ui::VornUIMainWindow::jobLogCache(record, history, 0);
    QVERIFY(first);
    QCOMPARE(first.get(), second.get());
    const QString category = cache::pack::LogCacheable::cacheCategory();
    QVERIFY(cache::CacheManager::contains(category, "42-stdout"));
    QVERIFY(!cache::CacheManager::contains(category, "42-stderr"));
    QVERIFY(ui::VornUIMainWindow::jobLogCache(record, history, 1).get() != first.get());
    QVERIFY(cache::CacheManager::contains(category, "42-stderr"));
}

void TestDetailPanes::unknownWorkShowsEmptyPane()
{
    ui::widget::BookmarkText* pane = m_window->logPane(ui::VornUIMainWindow::StdoutStream);
    pane->setLines({"earlier", "lines"});
    auto root =
        std::make_shared<model::FrameItem>(QList<QVariant>{}, QString(), QString(), 0, nullptr);
    auto frame = std::make_shared<model::FrameItem>(QList<QVariant>{}, "17", QString(), 5, root);
    const auto record = job(5);
    m_window->showWorkLog(record, frame, ui::VornUIMainWindow::StdoutStream);
    QVERIFY(pane->lineCount() <= 1);
    QCOMPARE(m_window->logFrame(), frame);
    QCOMPARE(m_window->logJob(), record);
}

void TestDetailPanes::onlyTheLatestLogRequestIsShown()
{
    dock("stdoutDock")->show();
    dock("stdoutDock")->raise();
    QSignalSpy delivered(m_window.get(), &ui::VornUIMainWindow::stdoutLogCacheFinished);
    const auto older = job(61);
    const auto newer = job(62);
    m_window->showJobLog(older, nullptr, ui::VornUIMainWindow::StdoutStream);
    m_window->showJobLog(newer, nullptr, ui::VornUIMainWindow::StdoutStream);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 1, 20000);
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
    QTRY_VERIFY(m_window->logPane(ui::VornUIMainWindow::StdoutStream)->visibleRegion().isEmpty());
    const auto lastShown = m_window->logJob();
    const auto first = job(71);
    const auto second = job(72);
    m_window->updateJobsTree(first);
    m_window->updateJobsTree(second);
    QCOMPARE(m_window->currentJob(), second);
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
    QVERIFY(!m_window->staleLogJob(ui::VornUIMainWindow::StdoutStream));
}

void TestDetailPanes::failedJobInformationEmptiesDetails()
{
    // A job the farm does not know: the look-up fails and the pane must not keep an answer.
    const python::Module main = util::mainPythonModule();
    QVERIFY(main.exec("import vn"));
    main.setVariable("jobinfo", QVariantMap{{"label", QStringLiteral("previous job")}});
    ui::widget::PropertiesWidget* details = m_window->jobInternalDetailsText();
    ui::widget::showSections(details, {{QString(), {{"label", "previous job", {}}}}});
    QVERIFY(!tableRows(details).isEmpty());
    m_window->updateJobsTree(job(99999));
    QVERIFY(tableRows(details).isEmpty());
    QVERIFY(main.map("jobinfo").isEmpty());

    // A job the farm knows: its own keys, "lastupdate" as the statement's date text, none of
    // the excluded ones.
    QVERIFY(main.exec("known = vn.submit({'name': 'details', 'agenda': ['1']})[0]['id']"));
    const int known = main.integer("known");
    QVERIFY(known > 0);
    m_window->updateJobsTree(job(known));
    const QStringList rows = tableRows(details);
    QVERIFY(!rows.isEmpty());
    const QString lastUpdate = main.map("jobinfo").value("lastupdate").toString();
    QVERIFY(QDateTime::fromString(lastUpdate, "yyyy-MM-dd HH:mm:ss").isValid());
    QVERIFY(rows.contains("lastupdate=" + lastUpdate));
    for (const QString& row : rows)
        QVERIFY2(!ui::detailsExcludedKeys().contains(row.section('=', 0, 0)), qPrintable(row));
}

QTEST_MAIN(TestDetailPanes)
#include "tst_detailpanes.moc"
