// The real window's job lists following the stand-in supervisor's feed, both on free loopback
// ports: submitted jobs appear and removed ones go without a reload; losing the feed shows the
// banner, and the reconnect takes it away and reloads every list in full. A selected job fills
// the properties and history panes from the farm.
#include "../tsm/StandInFarm.h"
#include "../vornfarm/ClientFixture.h"

#include "plugin/PluginManager.h"
#include "plugin/integration/WindowActions.h"
#include "python/PythonEnvironment.h"
#include "supervisor/record/VornJob.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/FixedWidthText.h"
#include "ui/widget/PropertiesWidget.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using ui::VornUIMainWindow;
using ui::widget::CustomModelViewDock;

namespace {

constexpr int kWaitMs = 30000;

QStringList jobNames(const CustomModelViewDock* dock)
{
    QStringList names;
    for (const auto& item : dock->items()) {
        const auto* job = item && item->element() ? item->element()->asJob() : nullptr;
        if (job)
            names.append(job->name);
    }
    names.sort();
    return names;
}

} // namespace

class TestLiveFeed : public QObject
{
    Q_OBJECT

    QTemporaryDir m_state;
    std::unique_ptr<vornfarm::Farm> m_farm;
    vornfarm::FarmPorts m_ports;
    std::unique_ptr<VornUIMainWindow> m_window;
    CustomModelViewDock* m_custom = nullptr;

    // A farm on the state folder; a restarted one takes the ports of the first.
    bool startFarm()
    {
        const bool restart = m_ports.supervisor > 0;
        m_farm = startStandInFarm([this, restart](vornfarm::Options& options) {
            options.stateDir = m_state.path();
            if (restart) {
                options.port = m_ports.supervisor;
                options.workerPort = m_ports.worker;
                options.proxyPort = m_ports.proxy;
                options.recoveryPort = m_ports.recovery;
            }
        });
        if (!m_farm->isRunning())
            return false;
        m_ports = m_farm->ports();
        return true;
    }

    QList<int> submit(const char* name)
    {
        return farmtest::submit(quint16(m_ports.supervisor), {farmtest::newJob(name)});
    }

    bool bothListsShow(const QStringList& names) const
    {
        return jobNames(m_window->mainListDock(true)) == names && jobNames(m_custom) == names;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_state.isValid());
        QVERIFY(startFarm());
        QCOMPARE(submit("first").size(), 1);
        util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
        VornUIMainWindow::setProxyPorts(quint16(m_ports.proxy), quint16(m_ports.recovery));
        python::PythonEnvironment::start();
        m_window = std::make_unique<VornUIMainWindow>();
        m_window->construct();
        plugin::PluginManager::initPluginTypes();
        plugin::integration::addBuiltInActions();
        plugin::PluginManager::registerAllInternalPlugins();
        m_custom = m_window->addCustomJobDock(QStringLiteral("Jobs (mine)"), true);
        m_window->resize(1400, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(bothListsShow({"first"}), kWaitMs);
        QVERIFY(m_window->bannerText().isEmpty());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        QThreadPool::globalInstance()->waitForDone();
        python::PythonEnvironment::shutdown();
        if (m_farm)
            m_farm->stop();
    }

    // No reload in between: the lists change through the feed alone.
    void submittedAppearsRemovedGoes()
    {
        const QList<int> ids = submit("second");
        QCOMPARE(ids.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(bothListsShow({"first", "second"}), kWaitMs);

        VnCommand remove = farmtest::commandOn(ids);
        VnJobIdList removed;
        QVERIFY(vn_remove_jobs(remove, removed));
        QTRY_VERIFY_WITH_TIMEOUT(bothListsShow({"first"}), kWaitMs);
        QVERIFY(m_window->bannerText().isEmpty());
    }

    // Selecting a job in any list makes that list current; only a new job id refills the
    // panes and tells the panels.
    void selectedJobFillsItsPanes()
    {
        const QList<int> ids = submit("shown");
        QCOMPARE(ids.size(), 1);
        const int id = ids.first();
        CustomModelViewDock* main = m_window->mainListDock(true);
        QTRY_VERIFY_WITH_TIMEOUT(bothListsShow({"first", "shown"}), kWaitMs);
        int selections = 0;
        connect(m_window.get(), &VornUIMainWindow::jobSelectionChanged, this,
                [&selections, id](const std::shared_ptr<type::VornJob>& job) {
                    QCOMPARE(job->numericId, id);
                    ++selections;
                });
        const auto select = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current;
        main->selectById(id, select, true);
        QTRY_COMPARE_WITH_TIMEOUT(selections, 1, kWaitMs);
        QCOMPARE(m_window->currentListDock(true), main);

        const auto* properties = m_window->findChild<QPlainTextEdit*>("jobPropertiesText");
        QVERIFY(properties);
        QTRY_VERIFY_WITH_TIMEOUT(properties->toPlainText().startsWith(
                                     QStringLiteral("Job ID: %1\nStatus: pending\n").arg(id)),
                                 kWaitMs);
        const auto* history = m_window->findChild<ui::widget::FixedWidthText*>("jobHistoryText");
        QVERIFY(history);
        QTRY_VERIFY_WITH_TIMEOUT(
            history->editor()->toPlainText().contains(QStringLiteral("]  %1 - ").arg(id)), kWaitMs);

        // The same job in the other list: that list becomes current, nothing is fetched again.
        m_custom->selectById(id, select, true);
        QCOMPARE(m_window->currentListDock(true), m_custom);
        // A notice would come from a 1 ms timer, which fires before one started after it.
        bool later = false;
        QTimer::singleShot(5, this, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, kWaitMs);
        QCOMPARE(selections, 1);

        // The list's own menu request opens the job menu on its selection.
        emit m_custom->treeView()->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = m_window->listMenu(true);
        QVERIFY(menu->isVisible());
        QStringList entries;
        for (const QAction* action : menu->actions())
            entries.append(action->text());
        QVERIFY2(entries.contains("Copy IDs to clipboard"), qPrintable(entries.join('|')));
        menu->hide();
    }

    void selectedWorkerFillsItsPane()
    {
        CustomModelViewDock* workers = m_window->mainListDock(false);
        QTRY_VERIFY_WITH_TIMEOUT(workers->items().size() == 1, kWaitMs);
        m_window->findChild<QDockWidget*>("hostPropertiesDock")->show();
        int selections = 0;
        connect(m_window.get(), &VornUIMainWindow::workerSelectionChanged, this,
                [&selections] { ++selections; });
        workers->selectById(QStringLiteral("localhost"),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current,
                            true);
        // The list reports a click as a selection and as a current row: one notice each.
        QTRY_VERIFY_WITH_TIMEOUT(selections >= 1, kWaitMs);
        QCOMPARE(m_window->currentListDock(false), workers);
        const auto* table = m_window->hostPropertiesWidget()->findChild<QTableWidget*>();
        QVERIFY(table);
        QVERIFY(!table->findItems(QStringLiteral("localhost"), Qt::MatchExactly).isEmpty());
    }

    void lostFeedShowsTheBannerAndTheReconnectReloads()
    {
        m_farm->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->bannerText(), VornUIMainWindow::proxyBannerTitle(),
                                  kWaitMs);

        QVERIFY(startFarm());
        // Every frame goes unsent: only a full reload can bring this job in.
        QVERIFY(m_farm->set(QStringLiteral("feed_drop_every"), QStringLiteral("1")));
        QCOMPARE(submit("while away").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->bannerText().isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(jobNames(m_custom).contains("while away"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(jobNames(m_window->mainListDock(true)).contains("while away"),
                                 kWaitMs);
    }
};

QTEST_MAIN(TestLiveFeed)
#include "tst_livefeed.moc"
