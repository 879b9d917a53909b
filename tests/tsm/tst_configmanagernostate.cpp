#include "StandInFarm.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "util/Constants.h"

#include <QtTest>

using config::ConfigManager;

// A process started with "nostate": preferences are neither loaded nor saved, so every value is
// local and reads its default, whatever the central store would say.
class TestConfigManagerNoState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_configHome;
    std::unique_ptr<vornfarm::Farm> m_farm;

private slots:
    void initTestCase()
    {
        QVERIFY(m_configHome.isValid());
        // The native store that "nostate" writes to stays in the test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--nostate")});
        QVERIFY(config::InternalConfigManager::isNoStateSet());
        // The supervisor leaves central preferences on.
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->set("supervisor_flags", "0"));
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
    }

    void everyValueIsLocalAndReadsItsDefault()
    {
        ConfigManager::load();
        // The central store was never asked (a failed attempt would have switched it off).
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        for (const ConfigDefinition& definition :
             {UI_FONT_SIZE, UI_JOB_LIMIT_N_JOBS, VORN_SUPERVISOR_TIMEOUT, UI_PANEL_TAB_POSITION,
              VORN_PIPELINE_DEVELOPERS, UI_ENABLED_PANEL_PLUGINS}) {
            const auto value = ConfigManager::get(definition);
            QCOMPARE(value->configType(), CONFIG_TYPE_LOCAL);
            QCOMPARE(value->value(), definition.defaultValue);
        }

        const auto fontSize = ConfigManager::get(UI_FONT_SIZE);
        fontSize->setValue(14);
        QCOMPARE(fontSize->value(), QVariant(9));
        QVERIFY(!config::InternalConfigManager::settings()->fileName().startsWith(
            QDir::homePath() + QStringLiteral("/.config")));
    }
};

QTEST_MAIN(TestConfigManagerNoState)
#include "tst_configmanagernostate.moc"
