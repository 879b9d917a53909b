// The worker configuration pane, the set-password dialog and the running-instances pane,
// against the stand-in farm in this process.
#include "../vnapi/StdoutCapture.h"
#include "../vornfarm/ClientFixture.h"
#include "PluginTestHost.h"
#include "ShippedThemes.h"

#include "logging/FileLoggers.h"
#include "logging/LogManager.h"
#include "model/CustomFieldFilterProxyModel.h"
#include "model/DataModelManager.h"
#include "model/RunningInstanceModel.h"
#include "supervisor/record/VornWorker.h"
#include "ui/dialog/SetPasswordDialog.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/AdministrationWidget.h"
#include "ui/widget/HostConfigurationWidget.h"
#include "ui/widget/RunningInstancesWidget.h"
#include "ui/widget/SecurityWidget.h"
#include "ui/window/AdministrationPanes.h"
#include "ui_VornUIMainWindow.h"
#include "util/PythonModules.h"

#include "VnStatus.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace farmtest;
using ui::widget::HostConfigurationWidget;

namespace {

// Only name and state are filled in, and the state is what the panes go by when they choose
// between asking the worker and reporting it unreachable.
std::shared_ptr<type::VornWorker> worker(const QString& name, const QString& state)
{
    auto record = std::make_shared<type::VornWorker>();
    record->name = name;
    record->state = state;
    return record;
}

// A cell without an item gives an empty string instead of being skipped, so position i in the list
// is row i of the table. answerInKeyOrder relies on this when it uses indexOf() as a row number.
QStringList keys(const QTableWidget* table)
{
    QStringList values;
    for (int row = 0; row < table->rowCount(); ++row)
        values << (table->item(row, 0) ? table->item(row, 0)->text() : QString());
    return values;
}

// Rows come back in the order of the model passed in, so a sort shows in the result only when that
// model is the sorted one.
QStringList column(const QAbstractItemModel* model, int column)
{
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data().toString();
    return values;
}

// Captured output and log messages are searched for this value. It has to be a text that could not
// turn up there by chance, or the leak checks would fail without a leak.
const QString kSecret = QStringLiteral("Tr0ub4dor&3-pass");

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one farm.
// runningInstancesPane needs a farm without running jobs and leaves its own behind, which
// screenshots then uses, so moving or dropping a test can break another.
class TestHostPanes : public QObject
{
    Q_OBJECT

    std::unique_ptr<vornfarm::Farm> m_farm;
    // Declared after the farm and therefore destroyed before it.
    LoopbackClient m_client;
    // The VN_CONFIG_DIR the process was started with, kept so that one test can turn the client
    // away from the farm again.
    QByteArray m_sealedConfig;
    std::shared_ptr<Recorder> m_log = std::make_shared<Recorder>();
    // Filled by the answer handlers of the dialog tests and kept from one test to the next, so a
    // test either clears it or compares with an earlier size.
    QList<ui::util::MessageRequest> m_messages;

    // Runs the event loop while waiting, so answers can arrive in the meantime. False means a
    // request was still open after 30 seconds.
    bool settled(const HostConfigurationWidget& widget)
    {
        return QTest::qWaitFor([&] { return widget.pendingRequests() == 0; }, 30000);
    }

    // Work the pool has finished reaches this thread: its posted steps run, then the steps those
    // post in turn (an answer is handed over, then shown).
    static bool deliverFinishedWork()
    {
        // This blocks without running the event loop, so whatever the finished work posted to this
        // thread is still queued afterwards and needs the rounds below.
        if (!QThreadPool::globalInstance()->waitForDone(30000))
            return false;
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        return true;
    }

    // OK pressed with the password; waits for the farm's answer.
    bool submitPassword(ui::dialog::SetPasswordDialog& dialog, const QString& password)
    {
        // Counted before the click, since the wait looks for growth and not for a fixed number:
        // with one message already there, it ends when the second arrives.
        const int before = m_messages.size();
        dialog.passwordEdit()->setText(password);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // isRequesting() is looked at once, after the message has come, so the dialog must have
        // ended its request by then.
        return QTest::qWaitFor([&] { return m_messages.size() > before; }, 30000) &&
               !dialog.isRequesting();
    }

private slots:
    void initTestCase()
    {
        // Has to be read before attach(), because from then on VN_CONFIG_DIR is taken to be the
        // farm's.
        m_sealedConfig = qgetenv("VN_CONFIG_DIR");
        m_farm = startFarm();
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        // One recorder serves each file log level, and Qt's own messages are sent through the log
        // manager too, so the password checks also cover what Qt code logs at those levels.
        for (const QString& level : logging::fileLogLevels())
            logging::LogManager::addLogger(level, m_log);
        qInstallMessageHandler(logging::LogManager::qtMessageHandler);
    }

    void cleanupTestCase() { m_farm->stop(); }

    // Runs before each test and each data row. Tests that make the worker silent do not set it
    // back themselves; without this the next test would find it silent.
    void init() { QVERIFY(m_farm->set("worker.localhost.mode", "normal")); }

    // Any worker the list does not show as active gets one row and no request.
    void unreachableStatesAskNothing_data()
    {
        QTest::addColumn<QString>("state");
        // The last row is an empty state, which must count as not active just as the named ones
        // do.
        for (const char* state : {"offline", "down", "panic", "registering", ""})
            QTest::newRow(state) << state;
    }

    void unreachableStatesAskNothing()
    {
        QFETCH(QString, state);
        HostConfigurationWidget widget;
        widget.setHost(worker("localhost", state));
        // Read straight after setHost(), when a request it had started would still be counted. The
        // farm's worker is in normal mode here, so the failure row below can only come from the
        // state.
        QCOMPARE(widget.pendingRequests(), 0);
        QCOMPARE(keys(widget.table()), QStringList{HostConfigurationWidget::COULD_NOT_CONNECT});
        // A message row fills the first column only; the second has no item at all.
        QVERIFY(!widget.table()->item(0, 1));
    }

    // The worker's own answer, in ascending QString order of the names, for every state the
    // list gives an active worker.
    void answerInKeyOrder_data()
    {
        QTest::addColumn<QString>("state");
        for (const char* state : {"active", "idle", "running", "locked"})
            QTest::newRow(state) << state;
    }

    void answerInKeyOrder()
    {
        QFETCH(QString, state);
        HostConfigurationWidget widget;
        widget.setHost(worker("localhost", state));
        // The event loop has not run since setHost(), so even a fast answer cannot have replaced
        // this row yet.
        QCOMPARE(keys(widget.table()), QStringList{HostConfigurationWidget::CONNECTING});
        // The connecting and failure messages are one row each, so a second row means that the
        // real answer is shown.
        QTRY_VERIFY_WITH_TIMEOUT(widget.table()->rowCount() > 1, 20000);
        const QStringList names = keys(widget.table());
        QStringList sorted = names;
        // QString's less-than compares character codes, so capitals come before small letters: M
        // is 77 and h is 104, which puts Max_Cpus before host.os. A sort that follows the locale
        // or ignores case would swap them.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QVERIFY(names.indexOf("Max_Cpus") >= 0 &&
                names.indexOf("Max_Cpus") < names.indexOf("host.os"));
        // The port is the one this farm's worker was given, so a match shows that the values
        // belong to the worker that was asked and that they stand in the second column.
        const int port = names.indexOf("worker_port");
        QCOMPARE(widget.table()->item(port, 1)->text(), QString::number(m_farm->ports().worker));
    }

    // A silent worker: "Connecting to worker..." until the request's own 1000 ms run out.
    void silentWorkerTimesOut()
    {
        QVERIFY(m_farm->set("worker.localhost.mode", "silent"));
        HostConfigurationWidget widget;
        QElapsedTimer clock;
        // Started before setHost(), so the measured time covers the whole request.
        clock.start();
        widget.setHost(worker("localhost", "idle"));
        QCOMPARE(keys(widget.table()), QStringList{HostConfigurationWidget::CONNECTING});
        QTRY_COMPARE_WITH_TIMEOUT(keys(widget.table()),
                                  QStringList{HostConfigurationWidget::COULD_NOT_CONNECT}, 20000);
        // The 100 ms below the time-out leave room for timer rounding. A connection that was
        // refused at once would show the same row after a few milliseconds and fail here.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    }

    // An answer for a worker that is no longer shown is dropped.
    void lateAnswerIsDropped()
    {
        HostConfigurationWidget widget;
        widget.setHost(worker("localhost", "idle"));
        // Follows the first call without a turn of the event loop, so the answer for localhost is
        // still to come. That worker answers normally, so an answer let through would fill the
        // table with its settings.
        widget.setHost(worker("elsewhere", "offline"));
        // The expected row is already in the table, so looking at it now would prove nothing. The
        // pool, the request count and the posted steps are all waited for first, to give the late
        // answer its chance to do harm.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QVERIFY(settled(widget));
        QVERIFY(deliverFinishedWork());
        QCOMPARE(keys(widget.table()), QStringList{HostConfigurationWidget::COULD_NOT_CONNECT});

        // And the other way round: the new worker's answer is shown, not the old one's failure.
        QVERIFY(m_farm->set("worker.localhost.mode", "silent"));
        widget.setHost(worker("localhost", "idle"));
        QVERIFY(m_farm->set("worker.localhost.mode", "normal"));
        // Both requests name the same worker, so comparing names would not be enough to tell an
        // old result from the new one.
        widget.setHost(worker("localhost", "idle"));
        QTRY_VERIFY_WITH_TIMEOUT(keys(widget.table()).contains("worker_port"), 20000);
        QVERIFY(settled(widget));
        // Looks again once the older request has ended too: a failure it delivered late would have
        // replaced the rows by now.
        QVERIFY(deliverFinishedWork());
        QVERIFY(keys(widget.table()).contains("worker_port"));
    }

    // Two overlapping requests with their own time-out leave the process-wide one alone, and
    // other threads never see theirs.
    void ownTimeoutStaysLocal()
    {
        QVERIFY(m_farm->set("worker.localhost.mode", "silent"));
        const int before = vn_client_timeout_override();
        // A value that differs from the panes' own 1000 ms, so a change to the process-wide
        // setting is noticed.
        vn_set_client_timeout(7000);
        {
            HostConfigurationWidget first, second;
            first.setHost(worker("localhost", "idle"));
            // The offset makes the requests overlap without ending together: about 0 to 1000 ms
            // and 300 to 1300 ms. If each saved and restored the process-wide value, the first
            // would save 7000, the second would save 1000, the first would put back 7000 and the
            // second 1000, leaving the wrong value behind.
            QTest::qWait(300);
            second.setHost(worker("localhost", "running"));
            // Read on this thread while the requests are under way; it would be 1000 if they set
            // their time-out for the whole process.
            QCOMPARE(vn_client_timeout(), 7000);
            QVERIFY(settled(first));
            QCOMPARE(vn_client_timeout(), 7000);
            QVERIFY(settled(second));
            QTRY_COMPARE(keys(second.table()),
                         QStringList{HostConfigurationWidget::COULD_NOT_CONNECT});
        }
        QCOMPARE(vn_client_timeout_override(), 7000);
        vn_set_client_timeout(before);
    }

    // Password: the farm knows a test password for this account and the prefilled domain.
    void passwordAcceptedClosesTheDialog()
    {
        // Notes each message the dialog wants to show and answers it with OK, so the test can
        // check the wording without anyone pressing a button.
        ui::util::ScopedModalAnswers answers([this](const ui::util::MessageRequest& request) {
            m_messages << request;
            return QMessageBox::Ok;
        });
        // Descriptors 1 and 2 are standard output and standard error. The capture starts before
        // the dialog exists, so it covers everything the dialog does.
        StdoutCapture out(1), err(2);
        ui::dialog::SetPasswordDialog dialog;
        const QString domain = dialog.domainEdit()->text();
        QCOMPARE(domain, QString::fromUtf8(text(vn_user_domain())));
        QVERIFY(dialog.passwordEdit()->echoMode() == QLineEdit::Password);
        // The farm's entry is keyed by account and domain together, so the domain is read from the
        // dialog first; a request naming another account or domain would not match it.
        QVERIFY(m_farm->set(QStringLiteral("password.%1:%2").arg(util::currentUserName(), domain),
                            kSecret));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The domain is already filled in, so typing can start with the password.
        QCOMPARE(dialog.focusWidget(), dialog.passwordEdit());
        m_messages.clear();

        // A wrong password: told so; the dialog stays, its password emptied, its domain kept.
        QVERIFY(submitPassword(dialog, "wrong"));
        QCOMPARE(m_messages.last().title, QStringLiteral("Invalid password"));
        QCOMPARE(m_messages.last().text, QStringLiteral("The domain or password is incorrect"));
        QCOMPARE(m_messages.last().icon, QMessageBox::Warning);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        QCOMPARE(dialog.domainEdit()->text(), domain);

        // With USER naming someone else the request still names this account: the farm knows
        // the password only for it.
        const QByteArray user = qgetenv("USER");
        // Changed only after the farm's entry was made with the real account name, and kept until
        // the answer is in, so the request runs entirely under the other name.
        qputenv("USER", "someoneelse");
        QVERIFY(submitPassword(dialog, kSecret));
        qputenv("USER", user);
        QCOMPARE(m_messages.last().title, QStringLiteral("Set password"));
        QCOMPARE(m_messages.last().text, QStringLiteral("Successfully set your Windows password"));
        QCOMPARE(m_messages.last().icon, QMessageBox::Information);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The dialog object outlives its closing, so the field has to be emptied after a success
        // as well.
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        // Both streams are joined and searched as bytes, which is why the password is converted to
        // UTF-8.
        QVERIFY(!(out.finish() + err.finish()).contains(kSecret.toUtf8()));
        for (const QString& message : m_log->take())
            QVERIFY2(!message.contains(kSecret), qPrintable(message));
    }

    void cancelSendsNothing()
    {
        ui::util::ScopedModalAnswers answers([this](const ui::util::MessageRequest& request) {
            m_messages << request;
            return QMessageBox::Ok;
        });
        // Messages from the tests before would otherwise make the isEmpty() check below fail.
        m_messages.clear();
        ui::dialog::SetPasswordDialog dialog;
        dialog.show();
        dialog.passwordEdit()->setText(kSecret);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        // Gives any request that was started after all the time to end and report; without this,
        // an empty list might only mean that the message was still on its way.
        QVERIFY(deliverFinishedWork());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!dialog.isRequesting());
    }

    // No supervisor: the user is told it was not reached, not that the password was wrong.
    // Nothing logged anywhere holds the password.
    void unreachedFarmIsToldApart()
    {
        ui::util::ScopedModalAnswers answers([this](const ui::util::MessageRequest& request) {
            m_messages << request;
            return QMessageBox::Ok;
        });
        StdoutCapture out(1), err(2);
        const QByteArray farmConfig = qgetenv("VN_CONFIG_DIR");
        // The sealed configuration: a closed loopback port, no domain to discover in.
        qputenv("VN_CONFIG_DIR", m_sealedConfig);
        ui::dialog::SetPasswordDialog dialog;
        dialog.show();
        QVERIFY(submitPassword(dialog, kSecret));
        // Put back only after the answer, as the request may read it until then, but before the
        // checks below, since a failing check leaves the function at once and later tests would
        // lose the farm.
        qputenv("VN_CONFIG_DIR", farmConfig);
        QCOMPARE(m_messages.last().text, ui::dialog::SetPasswordDialog::NOT_REACHED_TEXT);
        QVERIFY(m_messages.last().text != QStringLiteral("The domain or password is incorrect"));
        QVERIFY(dialog.isVisible());
        // A failed attempt leaves the dialog open, so the test closes it itself.
        dialog.close();

        const QByteArray written = out.finish() + err.finish();
        QVERIFY(!written.contains(kSecret.toUtf8()));
        for (const QString& message : m_log->take())
            QVERIFY2(!message.contains(kSecret), qPrintable(message));
    }

    // Running instances: numeric order in column 0, refresh keeps the sort, an empty farm
    // shows the header only.
    void runningInstancesPane()
    {
        ui::widget::RunningInstancesWidget empty;
        const auto model = model::DataModelManager::runningInstanceModel();
        // Zero rows mean an empty farm only once the refresh is over; before that they could just
        // as well mean that nothing has been loaded.
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRefreshing(), 20000);
        QCOMPARE(empty.model()->rowCount(), 0);
        QVERIFY(!empty.treeView()->header()->isHidden());
        QVERIFY(empty.model()->columnCount() > 0);

        // Jobs 1 to 10; only 2 and 10 may run.
        QList<VnJob> jobs;
        // Jobs 2 and 10 tell the two kinds of order apart: as numbers 2 comes first, as text "10"
        // comes before "2".
        for (int i = 1; i <= 10; ++i) {
            VnJob job = newJob("r", {"1"});
            if (i != 2 && i != 10)
                job.status().setValue(VnStatus::Blocked);
            jobs << job;
        }
        const QList<int> ids = submit(quint16(m_farm->ports().supervisor), jobs);
        QCOMPARE(ids.size(), 10);
        // The farm gets its turns between submitting and refreshing, so the two free jobs are
        // running when the pane asks.
        m_farm->tick(2);

        ui::widget::RunningInstancesWidget widget;
        QCOMPARE(widget.treeView()->objectName(), QStringLiteral("runningInstancesTree"));
        QTest::mouseClick(widget.refreshButton(), Qt::LeftButton);
        // The ids are in the order of submission and counted from zero, so at(1) is job 2 and
        // at(9) is job 10.
        const QStringList expected{QString::number(ids.at(1)), QString::number(ids.at(9))};
        QTRY_COMPARE_WITH_TIMEOUT(column(widget.model(), 0), expected, 20000);
        QCOMPARE(widget.treeView()->header()->sortIndicatorSection(), 0);

        // Sorted through the view, as a click on the header would do, and read back through the
        // widget's model.
        widget.treeView()->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(column(widget.model(), 0), (QStringList{expected.at(1), expected.at(0)}));
        // Another job runs: refresh replaces the rows and the descending sort stays.
        QList<VnJob> more{newJob("r2", {"1"})};
        const QList<int> extra = submit(quint16(m_farm->ports().supervisor), more);
        QCOMPARE(extra.size(), 1);
        m_farm->tick(2);
        QTest::mouseClick(widget.refreshButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(column(widget.model(), 0).size() == 3, 20000);
        // The newest job has the highest id and must come first, for example 11, 10, 2. A refresh
        // that fell back to ascending order or simply added the new row at the end would put it
        // last.
        QStringList descending{QString::number(extra.at(0)), expected.at(1), expected.at(0)};
        QCOMPARE(column(widget.model(), 0), descending);
        QCOMPARE(widget.treeView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(widget.treeView()->header()->sortIndicatorSection(), 0);

        widget.treeView()->selectAll();
        // selectAll() selects the cells of each column, yet the result has one entry per row:
        // three here, whatever the number of columns.
        QCOMPARE(widget.selectedRows().size(), 3);
        QVERIFY(std::all_of(widget.selectedRows().cbegin(), widget.selectedRows().cend(),
                            [](const QModelIndex& index) { return index.column() == 0; }));
    }

    // In the window's form: the panes take the placeholders' places, the host configuration
    // follows the worker selection while its dock is open, and the File menu opens the
    // password dialog over the window.
    void windowPanes()
    {
        QMainWindow window;
        ui::Ui::VornUIMainWindow form;
        form.setupUi(&window);
        ui::window::AdministrationPanes panes(&window, &form);
        // Needs the form to be set up already, since it is the form's placeholders that are
        // replaced.
        panes.setUp();
        QVERIFY(panes.administration() && panes.hostConfiguration() && panes.runningInstances() &&
                panes.security());
        // The panes are looked up by the names the form uses, so this also fails if a placeholder
        // is still there and is found in place of the new pane.
        QCOMPARE(window.findChild<QWidget*>("administrationWidget"),
                 static_cast<QWidget*>(panes.administration()));
        QCOMPARE(window.findChild<QWidget*>("hostConfigurationWidget"),
                 static_cast<QWidget*>(panes.hostConfiguration()));
        QCOMPARE(window.findChild<QWidget*>("runningInstancesWidget"),
                 static_cast<QWidget*>(panes.runningInstances()));
        QVERIFY(window.findChild<QTreeView*>("runningInstancesTree"));
        QCOMPARE(form.securityDock->widget(), static_cast<QWidget*>(panes.security()));
        QCOMPARE(panes.security()->objectName(), QStringLiteral("securityDockContents"));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        form.hostConfigurationDock->hide();
        panes.showWorker(worker("localhost", "offline"));
        // While the dock is hidden the chosen worker is not shown, not even as a failure row.
        QCOMPARE(panes.hostConfiguration()->table()->rowCount(), 0);
        // Opening the dock shows the worker chosen while it was hidden, with no new selection.
        // That one is offline, so the failure row comes without a request.
        form.hostConfigurationDock->show();
        QTRY_COMPARE(keys(panes.hostConfiguration()->table()),
                     QStringList{HostConfigurationWidget::COULD_NOT_CONNECT});
        panes.showWorker(worker("localhost", "idle"));
        QTRY_VERIFY_WITH_TIMEOUT(keys(panes.hostConfiguration()->table()).contains("worker_port"),
                                 20000);

        bool passwordDialog = false;
        QWidget* parent = nullptr;
        // Queued before the action is triggered, because trigger() does not return while the modal
        // dialog is open. The timer fires inside the dialog's own event loop, notes its type and
        // parent while it still exists, and closes it so that trigger() can return.
        QTimer::singleShot(0, &window, [&] {
            QWidget* opened = QApplication::activeModalWidget();
            passwordDialog = qobject_cast<ui::dialog::SetPasswordDialog*>(opened) != nullptr;
            parent = opened ? opened->parentWidget() : nullptr;
            if (opened)
                opened->close();
        });
        form.setWindowsPasswordAction->trigger();
        QVERIFY(passwordDialog);
        QCOMPARE(parent, static_cast<QWidget*>(&window));
    }

    // The three panes in each shipped theme, kept with the test's output.
    void screenshots_data() { addShippedThemeRows(); }

    void screenshots()
    {
        QFETCH(QString, theme);
        QVERIFY(applyShippedTheme(theme));
        const QString folder = screenshotFolder();

        HostConfigurationWidget host;
        host.resize(420, 300);
        host.show();
        host.setHost(worker("localhost", "idle"));
        // Waits for a name from the real answer, so that the picture shows settings and not the
        // connecting message.
        QTRY_VERIFY_WITH_TIMEOUT(keys(host.table()).contains("worker_port"), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Lets pending layout and paint events run before the widget is grabbed.
        QCoreApplication::processEvents();
        // The theme is part of the file name, so the data rows do not overwrite each other's
        // pictures.
        QVERIFY(host.grab().save(folder + "/hostconfiguration-" + theme + ".png"));

        ui::dialog::SetPasswordDialog dialog;
        dialog.show();
        dialog.passwordEdit()->setText("secret");
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        QVERIFY(dialog.grab().save(folder + "/setpassword-" + theme + ".png"));
        dialog.close();

        ui::widget::RunningInstancesWidget running;
        running.resize(900, 260);
        running.show();
        running.updateInstances();
        // No job is submitted here: the rows are those of the jobs that runningInstancesPane put
        // on the shared farm.
        QTRY_VERIFY_WITH_TIMEOUT(running.model()->rowCount() > 0, 20000);
        QVERIFY(QTest::qWaitForWindowExposed(&running));
        QCoreApplication::processEvents();
        QVERIFY(running.grab().save(folder + "/runninginstances-" + theme + ".png"));
    }
};

QTEST_MAIN(TestHostPanes)
#include "tst_hostpanes.moc"
