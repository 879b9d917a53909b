// The pipeline dock of an administrator's window with central preferences (the test cluster):
// it is filled once, however often the window is shown.
#include "../preference/PreferenceStoreFixture.h"
#include "../tsm/StandInFarm.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/pack/MemoryConfig.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "ui/VornUIMainWindow.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QDockWidget>
#include <QListWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using preference::PreferenceManager;

class TestWindowPipeline : public QObject
{
    Q_OBJECT

private:
    // Serves as the home folder for the run and is deleted together with the test object.
    QTemporaryDir m_home;
    std::unique_ptr<vornfarm::Farm> m_farm;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Both variables are set before Python, the store and the window start, so that paths
        // derived from them lie in the temporary folder.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        python::PythonEnvironment::start();
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        // A list left behind by an interrupted run is deleted first, so the preference added below
        // starts out empty.
        QVERIFY(testcluster::removeKeys(QStringLiteral("tstwp_"), {VORN_PIPELINE_DEVELOPERS.key}));
        testcluster::pointStoreAt(m_home, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(PreferenceManager::instance());
        QVERIFY2(config::InternalConfigManager::useCentralizedPreferences(),
                 "the store cannot reach the test cluster");
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
        QVERIFY(PreferenceManager::addPreference(VORN_PIPELINE_DEVELOPERS.key, QString(),
                                                 TYPE_NAME_STRINGLIST, 1, 0));
        // These two names are the entries that filledOnce() counts later.
        QVERIFY(PreferenceManager::setPipelineDevelopers({"ann", "bob"}));
    }

    void cleanupTestCase()
    {
        // The cluster outlives the run, so the key is taken out again. Pooled tasks are then
        // awaited before Python and the farm they may be using go away.
        testcluster::removeKeys(QStringLiteral("tstwp_"), {VORN_PIPELINE_DEVELOPERS.key});
        QThreadPool::globalInstance()->waitForDone();
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    void filledOnce()
    {
        // Held in memory: nothing of it reaches the shared database.
        auto admin = std::make_shared<config::pack::MemoryConfig>(VORN_IS_ADMIN);
        admin->setValue(true, true);
        // Registered before the window is created, because the administrator's dock is expected as
        // soon as construct() returns.
        config::ConfigManager::add(admin);
        const auto window = std::make_unique<ui::VornUIMainWindow>();
        window->construct();
        auto* pipeline = window->findChild<QDockWidget*>(QStringLiteral("PipelineDock"));
        QVERIFY(pipeline);
        auto* developers = pipeline->findChild<QListWidget*>(QStringLiteral("developersList"));
        QVERIFY(developers);
        // Construction alone leaves the list empty; the names arrive when the window is first
        // shown.
        QCOMPARE(developers->count(), 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(developers->count(), 2);
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Filling again by appending on the second show would give 4 entries instead of 2.
        QCOMPARE(developers->count(), 2);
    }
};

QTEST_MAIN(TestWindowPipeline)
#include "tst_windowpipeline.moc"
