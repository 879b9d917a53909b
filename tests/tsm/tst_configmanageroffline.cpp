/*
 * Checks that ConfigManager ends up with local values when the central store cannot be reached,
 * and that it logs a warning about it. The set-up prepares the store address, the farm and a
 * recording logger; the one test then loads, waits for the switch and inspects the rebuilt
 * registry. The logger has to be registered before load(), or the warning would be missed.
 */
#include "../preference/PreferenceStoreFixture.h"
#include "RecordingLogger.h"
#include "StandInFarm.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/SynchedConfig.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QtTest>

using config::ConfigManager;

// A process whose central preference database cannot be opened although the supervisor leaves
// central preferences on: the database address names a socket folder with no server in it.
class TestConfigManagerOffline : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<vornfarm::Farm> m_farm;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
        testcluster::pointStoreAt(m_folder, m_folder.path(), QStringLiteral("offline"));
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->set("supervisor_flags", "0"));
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
    }

    void unreachableDatabaseGivesLocalValues()
    {
        ConfigManager::load();
        // The lost connection is reported queued: the switch and the reload come after the load.
        QTRY_VERIFY(!config::InternalConfigManager::useCentralizedPreferences());
        QVERIFY(m_warnings->messages().contains(
            QStringLiteral("Not using centralized preferences due to previous error.")));
        for (const ConfigDefinition& definition :
             {UI_FONT_SIZE, UI_JOB_LIMIT_N_JOBS, VORN_SUPERVISOR_TIMEOUT, UI_PANEL_TAB_POSITION,
              UI_VIEWER_PATH_REMAPPING, VORN_PIPELINE_DEVELOPERS}) {
            // Checked before get(), which would create a missing value locally and so hide that
            // the reload never registered it.
            QVERIFY2(ConfigManager::contains(definition), qPrintable(definition.key));
            QCOMPARE(ConfigManager::get(definition)->configType(), CONFIG_TYPE_LOCAL);
        }
        // This value lives in memory under either source, so the fallback leaves its kind alone.
        QCOMPARE(ConfigManager::get(VORN_SUPERVISOR_INFORMATION)->configType(), CONFIG_TYPE_MEMORY);
        // Asking for the mirrors outright shows that they are missing because central preferences
        // are off, not because a delayed attachment is still to come.
        ConfigManager::attachSyncValues();
        const auto count = std::dynamic_pointer_cast<config::pack::SynchedConfig>(
            ConfigManager::get(UI_LOGFILE_COUNT));
        QVERIFY(count && !count->centralizedPartner());
    }
};

QTEST_MAIN(TestConfigManagerOffline)
#include "tst_configmanageroffline.moc"
