#include "../preference/PreferenceStoreFixture.h"
#include "StandInFarm.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/CentralizedConfig.h"
#include "config/pack/MemoryConfig.h"
#include "config/pack/SynchedConfig.h"
#include "preference/PreferenceManager.h"
#include "util/AssertionFailureError.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

#include "VnRequests.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using config::ConfigManager;
using config::IConfig;

namespace {

// Passing an invalid QVariant as value gives a definition without a default, which get() refuses
// for an unregistered key instead of creating a value.
ConfigDefinition testDefinition(const QString& area, const QString& key, const QVariant& value)
{
    return ConfigDefinition{
        area, QStringLiteral("Tests"), key, QStringLiteral("Label"), QString(), value, 0, true};
}

// Every built-in preference that load() registers through the chosen kind.
QList<ConfigDefinition> loadedDefinitions()
{
    // The list is kept by hand: a preference that load() registers but that is missing here is not
    // covered by checkKinds().
    QList<ConfigDefinition> definitions = {UI_FONT_SIZE,
                                           UI_JOB_LIMIT_LAST_UPDATE,
                                           UI_JOB_LIMIT_N_JOBS,
                                           UI_JOB_LIMIT_N_DAYS,
                                           VORN_AUTO_REFRESH_LOGS,
                                           VORN_AUTO_REFRESH_LOG_INTERVAL,
                                           UI_EXCLUDE_JOB_COLUMNS,
                                           UI_JOB_COLUMN_FILTERS,
                                           UI_OUTPUT_REGEXES,
                                           UI_OUTPUT_REGEXES_IGNORE,
                                           UI_STATUS_BUTTONS_USE_THEME_HUE,
                                           UI_STATUS_BUTTON_ICON_SIZE,
                                           UI_STATUS_BUTTON_SHOW_LABELS,
                                           UI_STATUS_BUTTON_SHOW_ICONS,
                                           UI_JOB_LIST_AS_TREE,
                                           UI_MINIUI_SHORTCUT,
                                           UI_FILTER_TERM_SEPARATOR,
                                           UI_FILTER_COLUMN_EQUAL_TO,
                                           UI_FILTER_COLUMN_EXACT_EQUAL_TO,
                                           UI_FILTER_COLUMN_GREATER_THAN,
                                           UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO,
                                           UI_FILTER_COLUMN_LESS_THAN,
                                           UI_FILTER_COLUMN_LESS_OR_EQUAL_TO,
                                           UI_SUBMISSION_REMEMBER_LAST_JOB,
                                           VORN_SUPERVISOR_TIMEOUT,
                                           UI_EXTERNAL_VIEWERS,
                                           UI_VIEWER_PATH_REMAPPING,
                                           SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS,
                                           UI_PANEL_TAB_POSITION,
                                           ADDITIONAL_PLUGIN_PATHS,
                                           SUBMISSION_ADDITIONAL_PLUGIN_PATHS,
                                           VORN_PIPELINE_DEVELOPERS};
    definitions << PLUGIN_ENABLE_DEFINITIONS;
    return definitions;
}

// Makes a failed assertion comparable as text. A call that passes yields a marker instead of an
// empty string, so a missing assertion shows up clearly in the failed comparison. Exceptions of
// other types are not caught and end the slot.
QString assertionMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const exception::AssertionFailureError& error) {
        return error.message();
    }
    return QStringLiteral("<no assertion failed>");
}

// Gives null if the registered value is of another kind, and callers dereference the result
// directly. It looks the value up on each call, which matters once a switch of the preference
// source has replaced the registered objects.
std::shared_ptr<config::pack::SynchedConfig> synched(const ConfigDefinition& definition)
{
    return std::dynamic_pointer_cast<config::pack::SynchedConfig>(ConfigManager::get(definition));
}

} // namespace

// The registry of configuration values, with the central preference database of the test
// cluster and the stand-in farm as the supervisor.
class TestConfigManager : public QObject
{
    Q_OBJECT

private:
    // Has to live as long as the slots run, because QTemporaryDir deletes its folder on
    // destruction.
    QTemporaryDir m_folder;
    // Stays up across all slots; they change its answers with set(), and a setting that is not
    // reset carries over into the next slot.
    std::unique_ptr<vornfarm::Farm> m_farm;

    // A failed check returns from this helper only: the calling slot carries on, but is still
    // reported as failed.
    void checkKinds(const QString& expectedKind)
    {
        for (const ConfigDefinition& definition : loadedDefinitions()) {
            // contains() has to come first, because get() creates a local value for an unknown key
            // with a default. With CONFIG_TYPE_LOCAL expected, an unregistered preference would
            // otherwise pass.
            QVERIFY2(ConfigManager::contains(definition), qPrintable(definition.key));
            QCOMPARE(ConfigManager::get(definition)->configType(), expectedKind);
        }
        // These four keep their kind whichever source is chosen, so they are compared with fixed
        // kinds and not with expectedKind.
        QCOMPARE(ConfigManager::get(VORN_OVERRIDE_SUPERVISOR)->configType(), CONFIG_TYPE_LOCAL);
        QCOMPARE(ConfigManager::get(UI_LOGFILE_COUNT)->configType(), CONFIG_TYPE_SYNCHED);
        QCOMPARE(ConfigManager::get(UI_MAX_LOGFILE_SIZE)->configType(), CONFIG_TYPE_SYNCHED);
        QCOMPARE(ConfigManager::get(VORN_SUPERVISOR_INFORMATION)->configType(), CONFIG_TYPE_MEMORY);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        // The stand-in has no preference database of its own and says so by default; this
        // farm's preferences are the test cluster's.
        QVERIFY(m_farm->set("supervisor_flags", "0"));
    }

    // supervisorTimeoutReachesTheLibrary sets the time-out while central preferences are in use,
    // so its last value could otherwise carry over to another user of the same cluster. Only the
    // level 3 values go; the key's own row in preferences stays.
    void cleanupTestCase()
    {
        testcluster::exec(
            QStringLiteral("DELETE FROM preference_values WHERE level = 3 AND preference IN "
                           "(SELECT id FROM preferences WHERE key = ?)"),
            {VORN_SUPERVISOR_TIMEOUT.key});
    }

    // Has to run before load(). UI_FONT_SIZE is only probed with contains(), since get() would
    // register a local value for it and so change what load() starts from.
    void builtinsExistBeforeLoad()
    {
        QVERIFY(ConfigManager::contains(VORN_OVERRIDE_SUPERVISOR));
        QVERIFY(ConfigManager::contains(UI_LOGFILE_COUNT));
        QVERIFY(ConfigManager::contains(UI_MAX_LOGFILE_SIZE));
        QVERIFY(!ConfigManager::contains(UI_FONT_SIZE));
        QVERIFY(!ConfigManager::hasLoaded());
        QCOMPARE(ConfigManager::get(VORN_OVERRIDE_SUPERVISOR)->configType(), CONFIG_TYPE_LOCAL);
        QCOMPARE(ConfigManager::get(UI_LOGFILE_COUNT)->configType(), CONFIG_TYPE_SYNCHED);
        QVERIFY(ConfigManager::get(UI_LOGFILE_COUNT)->isVisible());
    }

    // A key that is not registered but has a valid default is created as a local value and entered
    // under its area, so the next get() finds it there.
    void getMakesLocalValuesOnDemand()
    {
        const ConfigDefinition onDemand =
            testDefinition(QStringLiteral("Tests"), QStringLiteral("ON_DEMAND"), 5);
        const auto settings = config::InternalConfigManager::settings();
        // The store holds 8 before the value object exists, while the default is 5. Reading 8
        // afterwards shows that creation does not overwrite a stored value. The settings key is
        // the bare definition key, without the area.
        settings->setValue(onDemand.key, 8);
        settings->sync();

        const auto created = ConfigManager::get(onDemand);
        QCOMPARE(created->configType(), CONFIG_TYPE_LOCAL);
        QCOMPARE(created->value().toInt(), 8); // a stored local value survives
        QVERIFY(ConfigManager::contains(onDemand));
        // Comparing the shared pointers proves that both ways lead to the same object and not just
        // to an equal one.
        QVERIFY(ConfigManager::areas().value("Tests").value(onDemand.key) == created);
        QVERIFY(ConfigManager::get(onDemand) == created); // never replaced
    }

    // The call column is an index into the calls array of checksOfGetAndAdd(), so rows and array
    // have to change together; "invalid value", for example, runs calls[5].
    void checksOfGetAndAdd_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown area, no default")
            << 0 << "ConfigManager does not contain config area 'Nowhere'";
        QTest::newRow("unknown key, no default")
            << 1 << "ConfigManager config area 'Vorn' does not contain config 'NO_SUCH_KEY'";
        QTest::newRow("null value") << 2 << "Trying to add an invalid config";
        QTest::newRow("empty key") << 3 << "Trying to add a config with an empty key";
        QTest::newRow("empty area") << 4 << "Trying to add a config to an empty area";
        QTest::newRow("invalid value")
            << 5 << "Trying to add a config with an invalid value (Tests::INVALID)";
    }

    void checksOfGetAndAdd()
    {
        QFETCH(int, call);
        QFETCH(QString, message);
        // Wrapped in functions so that only the row's own call runs, inside the try block of
        // assertionMessage(). The area is checked before the key, so the second call needs an area
        // that is already registered to reach the message about the key.
        const std::function<void()> calls[] = {
            [] { ConfigManager::get(testDefinition("Nowhere", "NO_DEFAULT", QVariant())); },
            [] { ConfigManager::get(testDefinition(CONFIG_AREA_VORN, "NO_SUCH_KEY", QVariant())); },
            [] { ConfigManager::add(nullptr); },
            [] {
                // The value object itself accepts the incomplete definition, so the assertion
                // comes from add(). The same holds for the two calls below.
                ConfigManager::add(std::make_shared<config::pack::MemoryConfig>(
                    testDefinition("Tests", QString(), 1)));
            },
            [] {
                ConfigManager::add(std::make_shared<config::pack::MemoryConfig>(
                    testDefinition(QString(), "NO_AREA", 1)));
            },
            [] {
                ConfigManager::add(std::make_shared<config::pack::MemoryConfig>(
                    testDefinition("Tests", "INVALID", QVariant())));
            },
        };
        QCOMPARE(assertionMessage(calls[call]), message);
    }

    // Two clients start after a release added a key: the other one lists it after this one read
    // the key ids. The load goes on, with every value central.
    void loadMakesCentralValues()
    {
        // Sets up the race in three steps: the key is deleted, refresh() reads the key list
        // without it, and the insert adds it again without telling PreferenceManager. load() then
        // meets a key it believes to be new but that the database already has. Without refresh()
        // the manager could still know the key and the conflict would not arise.
        QVERIFY(testcluster::exec(QStringLiteral("DELETE FROM preferences WHERE key = ?"),
                                  {UI_JOB_LIMIT_N_JOBS.key}));
        preference::PreferenceManager::refresh();
        QVERIFY(!preference::PreferenceManager::preferenceExists(UI_JOB_LIMIT_N_JOBS.key));
        QVERIFY(
            testcluster::exec(QStringLiteral("INSERT INTO preferences (key, type) VALUES (?, 1)"),
                              {UI_JOB_LIMIT_N_JOBS.key}));

        ConfigManager::load();
        // A lost database connection is reported through the event queue. Only after the queue has
        // run does the next check show that load() did not fall back to local values.
        QCoreApplication::processEvents();
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        QCOMPARE(ConfigManager::get(UI_JOB_LIMIT_N_JOBS)->value(),
                 UI_JOB_LIMIT_N_JOBS.defaultValue);
        QVERIFY(ConfigManager::hasLoaded());
        checkKinds(CONFIG_TYPE_CENTRALIZED);

        QCOMPARE(ConfigManager::get(UI_JOB_COLUMN_FILTERS)->attribute("columnCount"), QVariant(3));
        for (const ConfigDefinition& paths :
             {ADDITIONAL_PLUGIN_PATHS, SUBMISSION_ADDITIONAL_PLUGIN_PATHS})
            QCOMPARE(ConfigManager::get(paths)->attribute("list_type"), QVariant("directory"));
        // A value can be registered and readable and still be closed to editing; visibility,
        // editability and the environment override are separate settings.
        QVERIFY(!ConfigManager::get(UI_PANEL_TAB_POSITION)->isEditable());
        for (const ConfigDefinition& fixed :
             {SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS, VORN_PIPELINE_DEVELOPERS,
              VORN_SUPERVISOR_INFORMATION})
            QVERIFY(!ConfigManager::get(fixed)->isEnvironmentOverrideEnabled());
        QVERIFY(ConfigManager::get(UI_FONT_SIZE)->isVisible());
        QVERIFY(!ConfigManager::get(UI_MINIUI_SHORTCUT)->isVisible());
        // The central store now lists the keys.
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT count(*) FROM preferences WHERE key = ?"),
                                   {UI_FONT_SIZE.key}),
                 (QList<QVariantList>{{1}}));

        // The rotation values get their central mirrors shortly after loading.
        QVERIFY(!synched(UI_LOGFILE_COUNT)->centralizedPartner());
        // QTRY_VERIFY runs the event loop until the partner appears. The check for no partner has
        // to stay ahead of it, because it holds only until the delayed attachment has run.
        QTRY_VERIFY(synched(UI_LOGFILE_COUNT)->centralizedPartner());
        QTRY_VERIFY(synched(UI_MAX_LOGFILE_SIZE)->centralizedPartner());
        const auto partner = synched(UI_LOGFILE_COUNT)->centralizedPartner();
        QCOMPARE(partner->configType(), CONFIG_TYPE_CENTRALIZED);
        // The mirror's key is the local key with _SYNC appended, so the central entry does not
        // share a name with the local one.
        QCOMPARE(partner->definition().key, QStringLiteral("UI_LOGFILE_COUNT_SYNC"));
        QCOMPARE(synched(UI_MAX_LOGFILE_SIZE)->centralizedPartner()->definition().key,
                 QStringLiteral("UI_MAX_LOGFILE_SIZE_SYNC"));
        // The mirror is not registered under its area; it is reached only through the value it
        // belongs to.
        QVERIFY(!ConfigManager::areas().value(CONFIG_AREA_UI).contains("UI_LOGFILE_COUNT_SYNC"));
    }

    // Seconds become whole milliseconds by cutting, not rounding: 1.0009 s is 1000.9 ms and gives
    // 1000, and 0.0005 s is 0.5 ms and gives 0, which counts as no override.
    void supervisorTimeoutReachesTheLibrary_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("overrideMs");
        QTest::newRow("2.5 s") << 2.5 << 2500;
        QTest::newRow("fractions are cut") << 1.0009 << 1000;
        QTest::newRow("0.0005 s is 0") << 0.0005 << 0;
    }

    void supervisorTimeoutReachesTheLibrary()
    {
        QFETCH(double, seconds);
        QFETCH(int, overrideMs);
        // Clearing the override first reveals the configured time-out. The 777 set afterwards is a
        // marker: if setValue() did not reach the library, the result would be 777 and match none
        // of the rows, including the one that expects the configured time-out.
        vn_set_client_timeout(0);
        const int configuredMs = vn_client_timeout();
        vn_set_client_timeout(777);
        ConfigManager::get(VORN_SUPERVISOR_TIMEOUT)->setValue(seconds);
        // An override of 0 leaves the configured time-out.
        QCOMPARE(vn_client_timeout(), overrideMs > 0 ? overrideMs : configuredMs);
    }

    // Whether the supervisor was asked is read off VORN_SUPERVISOR_INFORMATION: it is emptied
    // first, and a version in it can then only come from an answer of the farm.
    void supervisorOverrideSwitchesTheSupervisor()
    {
        const auto supervisorOverride = ConfigManager::get(VORN_OVERRIDE_SUPERVISOR);
        const auto information = ConfigManager::get(VORN_SUPERVISOR_INFORMATION);
        information->setValue(QVariantMap());
        QVERIFY(m_farm->set("version_text", "7.6-1"));

        // A choice made in the settings waits for the next start: no ping.
        supervisorOverride->setValue(QVariant::fromValue(ChoiceValue({"127.0.0.1"}, "127.0.0.1")));
        // A list holding one empty string names no host, so it does not lead to a ping either.
        supervisorOverride->setValue(QStringList{QString()});
        QVERIFY(information->value().toMap().isEmpty());

        // Unlike the ChoiceValue above, a plain string list takes effect at once: its first entry
        // becomes the host override and the farm's version arrives. Both are checked without
        // running the event loop, so the work is done inside setValue().
        supervisorOverride->setValue(QStringList{"localhost", "10.0.0.9"});
        QCOMPARE(util::fromVnString(vn_supervisor_host_override()), QStringLiteral("localhost"));
        QCOMPARE(information->value().toMap().value("version"), QVariant("7.6-1"));
        // The second argument suppresses valueChanged, so the stored value returns to its default
        // without announcing another change.
        supervisorOverride->setValue(VORN_OVERRIDE_SUPERVISOR.defaultValue, true);
        m_farm->set("version_text", QString());
    }

    // The first question goes out without holding the caller (the farm answers after 2 s); the
    // value announces the answer once, and the answer stands for the rest of the process.
    void administratorValueAsksWithoutBlocking()
    {
        // The delay separates asking from answering: a value() that waited for the farm could not
        // return false below.
        QVERIFY(m_farm->set("delay_ms.117", "2000"));
        ConfigManager::addIsAdminConfig();

        const auto isAdmin = ConfigManager::get(VORN_IS_ADMIN);
        QCOMPARE(isAdmin->configType(), CONFIG_TYPE_FUNCTION);
        QVERIFY(!isAdmin->isVisible());
        QVERIFY(!isAdmin->isEnvironmentOverrideEnabled());
        QCOMPARE(isAdmin->value(), QVariant(false)); // not answered yet
        // The spy can be attached after the first read because the farm holds its answer back for
        // 2000 ms.
        QSignalSpy changed(isAdmin.get(), &IConfig::valueChanged);

        // The farm counts the account running it, this test's, as an administrator.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 15000);
        QCOMPARE(changed.at(0).at(0), QVariant(true));
        // Reading the answered value again returns the kept answer and announces nothing, so the
        // signal count stays at 1.
        QCOMPARE(isAdmin->value(), QVariant(true));
        QCOMPARE(isAdmin->value(), QVariant(true));
        QCOMPARE(changed.count(), 1);
        m_farm->set("delay_ms.117", QString());
        // Asked again, the supervisor would say no now.
        QVERIFY(m_farm->set("is_admin", "0"));
    }

    // The old values are held here for the whole slot. That keeps their addresses from being
    // reused, so a differing pointer really means a new object.
    void switchingThePreferenceSourceRebuildsEveryValue()
    {
        const auto centralFontSize = ConfigManager::get(UI_FONT_SIZE);
        const auto centralCount = ConfigManager::get(UI_LOGFILE_COUNT);

        // The rebuild happens within this call: checkKinds() follows directly, with no event loop
        // in between.
        config::InternalConfigManager::setUseCentralizedPreferences(false);
        checkKinds(CONFIG_TYPE_LOCAL);
        QVERIFY(ConfigManager::get(UI_FONT_SIZE) != centralFontSize);
        QVERIFY(ConfigManager::get(UI_LOGFILE_COUNT) != centralCount);
        // The registry has dropped this object, but the shared pointer keeps it alive and it still
        // reads its value, here the default 9.
        QCOMPARE(centralFontSize->value(), QVariant(9)); // still works for its holder
        // Without central preferences the rotation values get no mirror.
        ConfigManager::attachSyncValues();
        // synched() fetches the rebuilt value; centralCount still points to the one that was
        // replaced.
        QVERIFY(!synched(UI_LOGFILE_COUNT)->centralizedPartner());
        // The administrator answer stays registered and is not asked again.
        QCOMPARE(ConfigManager::get(VORN_IS_ADMIN)->configType(), CONFIG_TYPE_FUNCTION);
        // The farm has been set to answer "0" since the previous slot, so true can only be the
        // answer kept from the first question.
        QCOMPARE(ConfigManager::get(VORN_IS_ADMIN)->value(), QVariant(true));

        const auto localFontSize = ConfigManager::get(UI_FONT_SIZE);
        config::InternalConfigManager::setUseCentralizedPreferences(true);
        checkKinds(CONFIG_TYPE_CENTRALIZED);
        QVERIFY(ConfigManager::get(UI_FONT_SIZE) != localFontSize);
        // As after load(), the mirrors are attached with a delay, so this has to wait and not
        // check at once.
        QTRY_VERIFY(synched(UI_LOGFILE_COUNT)->centralizedPartner());
        QCOMPARE(ConfigManager::get(VORN_IS_ADMIN)->value(), QVariant(true));
    }
};

// Generates main(). The class carries Q_OBJECT inside a .cpp file, so its moc output has to be
// included after the class definition.
QTEST_MAIN(TestConfigManager)
#include "tst_configmanager.moc"
