// The administration panel against the stand-in farm in this process: configuration tables,
// the 120-second rule on a test clock, worker selection, local logs, and the hidden service
// controls through the fake backend and through the pid-file backend with a real supervisor.
#include "../tsm/StandInFarm.h"
#include "PluginTestHost.h"
#include "ShippedThemes.h"

#include "config/InternalConfigManager.h"
#include "platform/FakeServiceBackend.h"
#include "platform/PidFileServiceBackend.h"
#include "plugin/PluginManager.h"
#include "python/PythonEnvironment.h"
#include "ui/widget/AdministrationWidget.h"
#include "ui/widget/BookmarkText.h"
#include "ui/widget/LogViewerPane.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using ui::widget::AdministrationWidget;
using ui::widget::BookmarkText;

// The main window as the panel sees it: the signal it follows.
class SelectionWindow : public QMainWindow
{
    Q_OBJECT

signals:
    void workerSelectionChanged();
};

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList column(const QTableWidget* table, int column)
{
    QStringList values;
    for (int row = 0; row < table->rowCount(); ++row)
        values << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return values;
}

QStringList lines(const BookmarkText* log)
{
    QStringList shown;
    for (int line = 0; line < log->lineCount(); ++line) {
        static const QRegularExpression number(QStringLiteral("^\\s*\\d+:  "));
        shown << log->textView()->rowText(line).remove(number);
    }
    return shown;
}

} // namespace

class TestAdministrationWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<vornfarm::Farm> m_farm;
    SelectionWindow m_window;
    FakeHost m_host;
    QString m_serviceDir;
    QString m_withLogs;    // vn.conf naming the fixture logs
    QString m_withoutLogs; // vn.conf naming none
    QString m_defaultLogs;
    QString m_supervisorLog;
    QString m_workerLog;
    qint64 m_clockOffset = 0;

    std::unique_ptr<AdministrationWidget> panel()
    {
        auto widget = std::make_unique<AdministrationWidget>();
        widget->setClock([this] { return QDateTime::currentDateTime().addSecs(m_clockOffset); });
        return widget;
    }

    template<class T> static T* child(const QWidget* widget, const char* name)
    {
        T* found = widget->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    static bool settle(AdministrationWidget* widget)
    {
        return QTest::qWaitFor([widget] { return widget->pendingFetches() == 0; }, 30000);
    }

    // Work the pool has finished reaches this thread: its posted steps run, then the steps those
    // post in turn (an answer is handed over, then shown).
    static bool deliverFinishedWork()
    {
        if (!QThreadPool::globalInstance()->waitForDone(30000))
            return false;
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        return true;
    }

    // Checks the group (unchecking first) and waits for the answers.
    static bool activate(AdministrationWidget* widget)
    {
        auto* group = child<QGroupBox>(widget, "administationGroup");
        group->setChecked(false);
        group->setChecked(true);
        return settle(widget);
    }

    QStringList journal() const
    {
        return QString::fromUtf8(readText(m_serviceDir + "/vnutils.journal"))
            .split('\n', Qt::SkipEmptyParts);
    }

    // vn.conf of the farm, with the log options replaced by the given lines.
    bool writeConfig(const QString& folder, const QByteArray& logLines)
    {
        QByteArray text;
        for (const QByteArray& line : readText(m_farm->stateDir() + "/vn.conf").split('\n')) {
            if (!line.contains("_logfile"))
                text += line + '\n';
        }
        return QDir().mkpath(folder) && writeText(folder + "/vn.conf", text + logLines);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_serviceDir = m_root.filePath("services");
        qputenv("VORN_SERVICE_DIR", QFile::encodeName(m_serviceDir));
        qputenv("VORNUI_SERVICE_BACKEND", "fake");
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());

        m_defaultLogs = m_root.filePath("default-logs");
        QVERIFY(QDir().mkpath(m_defaultLogs));
        config::InternalConfigManager::setInternalValue(config::VORN_DEFAULT_LOG_PATH_INTERNAL_NAME,
                                                        m_defaultLogs);
        m_supervisorLog = m_root.filePath("logs/supervisor.log");
        m_workerLog = m_root.filePath("logs/worker.log");
        QVERIFY(QDir().mkpath(m_root.filePath("logs")));
        // Windows line ends, three errors, a final line end.
        QVERIFY(writeText(m_supervisorLog, "start\r\nERROR one\r\nok\r\nERROR two\r\n"
                                           "ERROR three\r\n"));
        QVERIFY(writeText(m_workerLog, "worker up\nERROR frame 3 failed\nworker idle"));
        m_withLogs = m_root.filePath("conf-logs");
        QVERIFY(writeConfig(m_withLogs, "supervisor_logfile = " + m_supervisorLog.toUtf8() +
                                            "\nworker_logfile = " + m_workerLog.toUtf8() + "\n"));
        m_withoutLogs = m_root.filePath("conf-plain");
        QVERIFY(writeConfig(m_withoutLogs, QByteArray()));
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_withLogs));

        // The farm's local worker is "localhost" here (no hosts file).
        AdministrationWidget::setLocalHostNameSource([] { return QStringLiteral("localhost"); });
        m_host.window = &m_window;
        plugin::PluginManager::setMainWindow(&m_host);
        platform::FakeServiceBackend::shared()->setInstalled("vornsupervisor", true);
        platform::FakeServiceBackend::shared()->setInstalled("vornworker", true);
        python::PythonEnvironment::start();
    }

    void cleanupTestCase()
    {
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    void init()
    {
        m_clockOffset = 0;
        m_host.workers.clear();
        QVERIFY(m_farm->set("supervisor_flags", "262144"));
        QVERIFY(m_farm->set("worker.localhost.mode", "normal"));
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_withLogs));
        qputenv("VORNUI_SERVICE_BACKEND", "fake");
        platform::FakeServiceBackend::shared()->setInstalled("vornsupervisor", true);
    }

    // Nothing before the group is checked; the first check fills both tables and both logs.
    void firstCheckFillsEverything()
    {
        auto widget = panel();
        auto* supervisorTable = child<QTableWidget>(widget.get(), "supervisorDetailsTable");
        auto* workerTable = child<QTableWidget>(widget.get(), "workerDetailsTable");
        auto* supervisorLog = child<BookmarkText>(widget.get(), "supervisorLogBookmarkText");
        auto* workerLog = child<BookmarkText>(widget.get(), "workerLogBookmarkText");
        QCOMPARE(supervisorTable->rowCount(), 0);
        QCOMPARE(workerTable->rowCount(), 0);
        QCOMPARE(supervisorLog->lineCount(), 0);
        QCOMPARE(workerLog->lineCount(), 0);
        QCOMPARE(widget->pendingFetches(), 0);
        QVERIFY(!child<QTabWidget>(widget.get(), "tabWidget")->isEnabled());
        for (const char* hidden : {"localSupervisorServiceGroup", "supervisorLine",
                                   "localWorkerServiceGroup", "workerLine"})
            QVERIFY2(child<QWidget>(widget.get(), hidden)->isHidden(), hidden);

        QVERIFY(activate(widget.get()));
        // Ascending QString order: capitals first.
        const QStringList names = column(supervisorTable, 0);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QVERIFY(names.indexOf("Max_Jobs") >= 0);
        QVERIFY(names.indexOf("Max_Jobs") < names.indexOf("supervisor_flags"));
        QCOMPARE(column(supervisorTable, 1).at(names.indexOf("supervisor_flags")),
                 QStringLiteral("262144"));
        QVERIFY(column(workerTable, 0).contains("worker_port"));
        QCOMPARE(child<QLabel>(widget.get(), "workerDetailsLabel")->text(),
                 QStringLiteral("Worker configuration: localhost"));
        QCOMPARE(widget->lastWorkerName(), QStringLiteral("localhost"));

        // The logs vn.conf names; CRLF shows as plain line breaks, the final line end as one
        // empty line, and each ERROR line is bookmarked.
        QTRY_COMPARE(child<QLabel>(widget.get(), "supervisorLogLabel")->text(),
                     QStringLiteral("Supervisor log: localhost"));
        QCOMPARE(lines(supervisorLog),
                 (QStringList{"start", "ERROR one", "ok", "ERROR two", "ERROR three", ""}));
        QTRY_VERIFY(!supervisorLog->isFindingBookmarks() && supervisorLog->bookmarks().size() == 3);
        QCOMPARE(supervisorLog->bookmarks().at(2).line, 4);
        QVERIFY(supervisorLog->textView()->isEnabled());
        QCOMPARE(child<QLabel>(widget.get(), "workerLogLabel")->text(),
                 QStringLiteral("Worker log: localhost"));
        QCOMPARE(lines(workerLog),
                 (QStringList{"worker up", "ERROR frame 3 failed", "worker idle"}));
        QTRY_COMPARE(workerLog->bookmarks().size(), 1);
    }

    // Within 120 s a check shows the kept configuration without asking; after that it asks.
    void refreshRule()
    {
        auto widget = panel();
        auto* supervisorTable = child<QTableWidget>(widget.get(), "supervisorDetailsTable");
        auto* workerTable = child<QTableWidget>(widget.get(), "workerDetailsTable");
        QVERIFY(activate(widget.get()));
        const int workerRows = workerTable->rowCount();
        QVERIFY(workerRows > 0);
        const auto flags = [&] {
            const QStringList names = column(supervisorTable, 0);
            return column(supervisorTable, 1).value(names.indexOf("supervisor_flags"));
        };
        QCOMPARE(flags(), QStringLiteral("262144"));

        // An answer would now differ: new flags, a worker that refuses connections.
        QVERIFY(m_farm->set("supervisor_flags", "7"));
        QVERIFY(m_farm->set("worker.localhost.mode", "refuse"));
        m_clockOffset = 119;
        QVERIFY(activate(widget.get()));
        QCOMPARE(flags(), QStringLiteral("262144"));
        QCOMPARE(workerTable->rowCount(), workerRows);

        m_clockOffset = 119 + 121;
        QVERIFY(activate(widget.get()));
        QCOMPARE(flags(), QStringLiteral("7"));
        QCOMPARE(workerTable->rowCount(), 0);
        QCOMPARE(child<QLabel>(widget.get(), "workerDetailsLabel")->text(),
                 QStringLiteral("Worker configuration: localhost"));
    }

    // The first selected worker is shown; none selected shows the local worker; the same
    // worker again within 120 s asks nothing.
    void followsWorkerSelection()
    {
        auto widget = panel();
        auto* workerTable = child<QTableWidget>(widget.get(), "workerDetailsTable");
        auto* label = child<QLabel>(widget.get(), "workerDetailsLabel");
        QVERIFY(activate(widget.get()));
        QVERIFY(workerTable->rowCount() > 0);

        // Farm text shows as it is, never as markup.
        m_host.workers = QStringList{"<b>nosuchworker</b>", "localhost"};
        emit m_window.workerSelectionChanged();
        QTRY_COMPARE(label->text(), QStringLiteral("Worker configuration: <b>nosuchworker</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(settle(widget.get()));
        QCOMPARE(workerTable->rowCount(), 0); // unknown to the supervisor

        m_host.workers.clear();
        emit m_window.workerSelectionChanged();
        QTRY_COMPARE(label->text(), QStringLiteral("Worker configuration: localhost"));
        QVERIFY(settle(widget.get()));
        const int rows = workerTable->rowCount();
        QVERIFY(rows > 0);

        QVERIFY(m_farm->set("worker.localhost.mode", "refuse"));
        emit m_window.workerSelectionChanged();
        QVERIFY(deliverFinishedWork());
        QVERIFY(settle(widget.get()));
        QCOMPARE(workerTable->rowCount(), rows);
    }

    // Answers that come after the panel is gone touch nothing of it.
    void fetchesOutliveThePanel()
    {
        QVERIFY(m_farm->set("delay_ms.111", "400"));
        QVERIFY(m_farm->set("delay_ms.101", "400"));
        {
            auto widget = panel();
            child<QGroupBox>(widget.get(), "administationGroup")->setChecked(true);
            QVERIFY(widget->pendingFetches() >= 2);
        }
        QVERIFY(deliverFinishedWork());
        QVERIFY(m_farm->set("delay_ms.111", "0"));
        QVERIFY(m_farm->set("delay_ms.101", "0"));
    }

    // Without the vn.conf options the default log folder's files are read; a missing log
    // disables the view's controls but not its refresh; no supervisor service, no log view.
    void defaultLogFolderAndMissingLogs()
    {
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_withoutLogs));
        QVERIFY(writeText(m_defaultLogs + "/workerlog", "from the default folder\n"));
        QFile::remove(m_defaultLogs + "/supelog");
        auto widget = panel();
        auto* supervisorLog = child<BookmarkText>(widget.get(), "supervisorLogBookmarkText");
        auto* workerLog = child<BookmarkText>(widget.get(), "workerLogBookmarkText");
        QVERIFY(activate(widget.get()));
        QCOMPARE(lines(workerLog), (QStringList{"from the default folder", ""}));
        QVERIFY(workerLog->textView()->isEnabled());
        QVERIFY(supervisorLog->isEnabled());
        QVERIFY(!supervisorLog->textView()->isEnabled());
        QVERIFY(!supervisorLog->findChild<QListWidget*>()->isEnabled());
        QCOMPARE(child<QLabel>(widget.get(), "supervisorLogLabel")->text(),
                 QStringLiteral("Supervisor Log (Local Machine)"));

        // The refresh button still works: the log is there now.
        QVERIFY(writeText(m_defaultLogs + "/supelog", "ERROR late\n"));
        widget->updateSupervisorLog();
        QVERIFY(supervisorLog->textView()->isEnabled());
        QCOMPARE(lines(supervisorLog), (QStringList{"ERROR late", ""}));

        platform::FakeServiceBackend::shared()->setInstalled("vornsupervisor", false);
        widget->updateSupervisorLog();
        QVERIFY(!supervisorLog->isEnabled());
        QVERIFY(settle(widget.get()));
    }

    // A tick switches the boot start by the service's state 100 ms later (through vnUtils) and
    // the box then follows the service; the run-as choice runs its pair of calls.
    void bootStartFollowsTheService()
    {
        QFile::remove(m_serviceDir + "/vnutils.journal");
        QFile::remove(m_serviceDir + "/vornsupervisor.autostart");
        QFile::remove(m_serviceDir + "/vornworker.autostart");
        auto widget = panel();
        QVERIFY(activate(widget.get()));
        auto* supervisorBoot = child<QCheckBox>(widget.get(), "startSupervisorOnBootCheck");
        QVERIFY(!supervisorBoot->isChecked()); // from the service, not the form

        // Ticked twice: the state the box shows does not matter, the service's does.
        supervisorBoot->setChecked(true);
        supervisorBoot->setChecked(false);
        QCOMPARE(journal(), QStringList());
        // One timer per tick, each reading the service anew.
        QTRY_COMPARE(journal().size(), 2);
        QCOMPARE(journal(), (QStringList{"serviceAutostart supervisor True",
                                         "serviceAutostart supervisor False"}));
        QVERIFY(!supervisorBoot->isChecked());
        QVERIFY(!QFile::exists(m_serviceDir + "/vornsupervisor.autostart"));

        supervisorBoot->setChecked(true);
        QTRY_COMPARE(journal().size(), 3);
        QCOMPARE(journal().at(2), QStringLiteral("serviceAutostart supervisor True"));
        QVERIFY(supervisorBoot->isChecked());
        QVERIFY(QFile::exists(m_serviceDir + "/vornsupervisor.autostart"));

        auto* workerBoot = child<QCheckBox>(widget.get(), "startWorkerOnBootCheck");
        workerBoot->setChecked(!workerBoot->isChecked());
        QTRY_COMPARE(journal().size(), 4);
        QCOMPARE(journal().at(3), QStringLiteral("serviceAutostart worker True"));
        QVERIFY(workerBoot->isChecked());
        QVERIFY(child<QRadioButton>(widget.get(), "runWorkerAsServiceRadio")->isChecked());

        child<QRadioButton>(widget.get(), "runWorkerAsDesktopUserRadio")->setChecked(true);
        QCOMPARE(
            journal().mid(4),
            (QStringList{"serviceAutostart worker False", "startupItemAutostart worker True",
                         "serviceAutostart worker False", "startupItemAutostart worker True"}));
        QFile::remove(m_serviceDir + "/vornsupervisor.autostart");
        QFile::remove(m_serviceDir + "/vornworker.startup-item");
    }

    // The hidden start/stop and restart slots run a real supervisor through the pid-file
    // backend, and the button follows it.
    void startsAndStopsARealSupervisor()
    {
        qputenv("VORNUI_SERVICE_BACKEND", "pidfile");
        QProcess install;
        install.start(qEnvironmentVariable("VORNFARM_BIN"),
                      {"service", "install", "supervisor", "--", "--port", "0", "--worker-port",
                       "0", "--proxy-port", "-1", "--recovery-port", "0", "--no-discovery",
                       "--tick-ms", "0", "--empty", "--state-dir",
                       m_root.filePath("service-state")});
        QVERIFY(install.waitForFinished(60000));
        QCOMPARE(install.exitCode(), 0);
        platform::PidFileServiceBackend backend{platform::ServiceDirectory(m_serviceDir)};

        auto widget = panel();
        auto* button = child<QPushButton>(widget.get(), "startStopSupervisorServiceButton");
        QCOMPARE(button->text(), QStringLiteral("Stop")); // the form's, until the first check
        QVERIFY(activate(widget.get()));
        QCOMPARE(button->text(), QStringLiteral("Start"));
        QVERIFY(child<QGroupBox>(widget.get(), "localSupervisorServiceGroup")->isEnabled());

        widget->startStopSupervisorService();
        QVERIFY(backend.isRunning("vornsupervisor"));
        QCOMPARE(button->text(), QStringLiteral("Stop"));

        const QByteArray pid = readText(m_serviceDir + "/vornsupervisor.pid");
        widget->restartSupervisorService();
        QVERIFY(backend.isRunning("vornsupervisor"));
        QVERIFY(readText(m_serviceDir + "/vornsupervisor.pid") != pid);
        QCOMPARE(button->text(), QStringLiteral("Stop"));

        widget->startStopSupervisorService();
        QVERIFY(!backend.isRunning("vornsupervisor"));
        QCOMPARE(button->text(), QStringLiteral("Start"));
        QVERIFY(settle(widget.get()));
    }

    // The panel as an administrator sees it, in each shipped theme, kept with the output.
    void screenshots_data() { addShippedThemeRows(); }

    void screenshots()
    {
        QFETCH(QString, theme);
        QVERIFY(applyShippedTheme(theme));
        QMainWindow window;
        window.resize(1000, 560);
        auto* dock = new QDockWidget(QStringLiteral("Administration"), &window);
        auto* widget = new AdministrationWidget(dock);
        dock->setWidget(widget);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.setCentralWidget(new QWidget);
        window.centralWidget()->setMaximumWidth(0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(activate(widget));
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        QVERIFY(window.grab().save(folder + "/administration-supervisor-" + theme + ".png"));
        child<QTabWidget>(widget, "tabWidget")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(folder + "/administration-worker-" + theme + ".png"));
        QVERIFY(settle(widget));
    }

    void cleanup()
    {
        platform::PidFileServiceBackend backend{platform::ServiceDirectory(m_serviceDir)};
        backend.stop("vornsupervisor");
    }
};

QTEST_MAIN(TestAdministrationWidget)
#include "tst_administrationwidget.moc"
