#include "../preference/PreferenceStoreFixture.h"

#include "config/ICentralStore.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/CentralizedConfig.h"
#include "config/pack/SynchedConfig.h"
#include "database/ScopedSqlQuery.h"
#include "preference/Preference.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using config::IConfig;
using config::pack::CentralizedConfig;
using config::pack::SynchedConfig;
using preference::Preference;
using preference::PreferenceManager;

namespace {

const QString PREFIX = QStringLiteral("tstcc_");
// Short, so that a refresh is a matter of moments, long enough to tell "not yet" from "now".
constexpr qint64 REFRESH_INTERVAL_MS = 400;

ConfigDefinition definition(const char* name, const QVariant& defaultValue)
{
    const QString key = PREFIX + QString::fromLatin1(name);
    return ConfigDefinition{CONFIG_AREA_UI,
                            QStringLiteral("Tests"),
                            key,
                            QStringLiteral("Label of %1").arg(key),
                            QStringLiteral("Description"),
                            defaultValue,
                            0,
                            true};
}

// Stored values of a key: level id, user, value text, mandate, comment; ordered.
QList<QVariantList> storedRows(const QString& key)
{
    return testcluster::rows(
        QStringLiteral("SELECT v.level, v.\"user\", v.value, v.mandate, v.comment "
                       "FROM preference_values v JOIN preferences p ON p.id = v.preference "
                       "WHERE p.key = ? ORDER BY v.level, v.\"user\""),
        {key});
}

// A value for everybody at the studio level, written behind the values' backs.
void saveStudioValue(const QString& key, const QVariant& value, bool mandated)
{
    auto studio = std::make_shared<Preference>(
        key, QStringLiteral("integer"), LEVEL_STUDIO_DEFAULTS, value, QString(), 0, mandated, 0);
    QVERIFY(PreferenceManager::savePreference(studio));
}

} // namespace

// Configuration values kept in the central preference database of the test cluster.
class TestCentralizedConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    const QString m_user = util::currentUserName();

    // The program's role may write values, or the database refuses every value it writes.
    static void setWritesAllowed(bool allowed)
    {
        const QString statement =
            allowed
                ? QStringLiteral("GRANT INSERT, UPDATE, DELETE ON preference_values TO prefs")
                : QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON preference_values FROM prefs");
        QVERIFY(testcluster::execDirect(statement));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        QVERIFY(testcluster::inspector().isOpen());
        // Map texts are read by the interpreter, as in the program.
        python::PythonEnvironment::start();
        QVERIFY(testcluster::exec(QStringLiteral("DELETE FROM preferences WHERE key LIKE ?"),
                                  {PREFIX + QLatin1Char('%')}));
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(PreferenceManager::instance());
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        CentralizedConfig::setRefreshInterval(REFRESH_INTERVAL_MS);
    }

    void cleanupTestCase()
    {
        setWritesAllowed(true);
        testcluster::exec(QStringLiteral("DELETE FROM preferences WHERE key LIKE ?"),
                          {PREFIX + QLatin1Char('%')});
    }

    void newKeyIsAddedWithItsDefault()
    {
        const ConfigDefinition own = definition("new_key", 7);
        CentralizedConfig value(own);
        QVERIFY(value.isAvailable());
        QVERIFY(!value.isReadOnly());
        QCOMPARE(value.value(), QVariant(7));
        QCOMPARE(value.configType(), CONFIG_TYPE_CENTRALIZED);
        QCOMPARE(value.typeName(), QStringLiteral("integer"));
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT p.description, t.name FROM preferences p "
                                                  "JOIN types t ON t.id = p.type WHERE p.key = ?"),
                                   {own.key}),
                 (QList<QVariantList>{{own.label, "integer"}}));
        QCOMPARE(storedRows(own.key), (QList<QVariantList>{{0, ALL_USERS, "7", 0, QString()}}));
    }

    void storeWritesTheUsersValue()
    {
        const ConfigDefinition own = definition("user_value", 1);
        CentralizedConfig value(own);
        QSignalSpy changed(&value, &IConfig::valueChanged);
        value.setValue(5);
        QCOMPARE(changed.count(), 1);
        QVERIFY(value.hasUserValue());
        const QList<QVariantList> rows = storedRows(own.key);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last(), (QVariantList{3, m_user, "5", 0, QString()}));

        // Another value of the key reads the user's value.
        CentralizedConfig other(own);
        QCOMPARE(other.value(), QVariant(5));

        value.removeUserValue();
        QVERIFY(!value.hasUserValue());
        QCOMPARE(storedRows(own.key).size(), 1);

        value.resetToDefault();
        QCOMPARE(storedRows(own.key).last(), (QVariantList{3, m_user, "1", 0, QString()}));
    }

    // A mandated value is read-only: a change stays in memory until the next refresh brings the
    // mandated value back; reads in between never query the database.
    void mandatedValueComesBackAfterTheRefresh()
    {
        const ConfigDefinition own = definition("mandated", 1);
        QVERIFY(
            PreferenceManager::addPreference(own.key, own.label, QStringLiteral("integer"), 1, 0));
        saveStudioValue(own.key, 42, true);

        auto value = std::make_shared<CentralizedConfig>(own);
        QCOMPARE(value->value(), QVariant(42));
        QVERIFY(value->isReadOnly());
        QSignalSpy changed(value.get(), &IConfig::valueChanged);
        QSignalSpy readOnly(value.get(), &IConfig::readOnlySet);

        value->setValue(7);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(value->value(), QVariant(7));
        QCOMPARE(storedRows(own.key), (QList<QVariantList>{{1, ALL_USERS, "42", 1, QString()}}));

        // Changed behind its back: the value read before stands until the interval has passed.
        saveStudioValue(own.key, 43, true);
        QCOMPARE(value->value(), QVariant(7));
        QTRY_COMPARE_WITH_TIMEOUT(value->value(), QVariant(43), int(REFRESH_INTERVAL_MS) + 5000);
        QVERIFY(value->isReadOnly());
        QVERIFY(readOnly.count() >= 1);
    }

    void setMandateSavesAtTheLevel()
    {
        const ConfigDefinition own = definition("set_mandate", 1);
        CentralizedConfig value(own);
        value.setMandate(LEVEL_STUDIO_DEFAULTS, true);
        QVERIFY(storedRows(own.key).contains(
            QVariantList{1, ALL_USERS, "1", 1, QStringLiteral("Mandated in Studio Defaults")}));
        value.setMandate(LEVEL_STUDIO_DEFAULTS, false);
        QVERIFY(storedRows(own.key).contains(
            QVariantList{1, ALL_USERS, "1", 0, QStringLiteral("Default set in Studio Defaults")}));
        QCOMPARE(value.toolTip(), QStringLiteral("Default set in Studio Defaults"));
    }

    // The central partner's value wins at attachment; later changes reach both sides.
    void synchedValueMirrorsIntoTheDatabase()
    {
        const ConfigDefinition own = definition("synched", 3);
        ConfigDefinition mirror = own;
        mirror.key = own.key + QStringLiteral("_SYNC");
        QVERIFY(PreferenceManager::addPreference(mirror.key, mirror.label, "integer", 1, 0));
        QVERIFY(PreferenceManager::savePreference(std::make_shared<Preference>(
            mirror.key, "integer", LEVEL_USER_DEFAULTS, 8, m_user, 0, false, 0)));

        SynchedConfig synched(own);
        QCOMPARE(synched.value(), QVariant(3));
        synched.setCentralizedPartner(std::make_shared<CentralizedConfig>(mirror));
        QCOMPARE(synched.value(), QVariant(8));
        QCOMPARE(config::InternalConfigManager::settings()->value(own.key).toInt(), 8);

        synched.setValue(9);
        QCOMPARE(storedRows(mirror.key).last().at(2), QVariant("9"));
        QVERIFY(synched.hasUserValue());

        synched.resetToDefault();
        QCOMPARE(storedRows(mirror.key).last().at(2), QVariant("3"));
        QCOMPARE(config::InternalConfigManager::settings()->value(own.key).toInt(), 3);

        synched.removeUserValue();
        QVERIFY(!synched.hasUserValue());
    }

    // A refused write leaves the stored value, and what other holders read, as it was; the
    // holder and the store's followers hear of it once, central preferences stay on, refreshes
    // keep the value set, and a refresh once the store takes writes again saves it.
    void refusedWriteIsReportedAndRetried()
    {
        const ConfigDefinition own = definition("refused", 1);
        CentralizedConfig value(own);
        QSignalSpy failed(&value, &IConfig::storeFailed);
        QSignalSpy shown(config::ICentralStore::instance(), &config::ICentralStore::writeFailed);
        QSignalSpy retried(config::ICentralStore::instance(), &config::ICentralStore::writeRetried);

        setWritesAllowed(false);
        value.setValue(5);
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.at(0).at(0).toString().contains(own.key));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0), failed.at(0).at(0));
        QCOMPARE(storedRows(own.key), (QList<QVariantList>{{0, ALL_USERS, "1", 0, QString()}}));
        QCoreApplication::processEvents();
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        QCOMPARE(CentralizedConfig(own).value(), QVariant(1));
        QVERIFY(!value.hasUserValue());

        CentralizedConfig::setRefreshInterval(-1); // every read asks the store
        QCOMPARE(value.value(), QVariant(5));
        QVERIFY(value.hasUnsavedValue());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(retried.count(), 0);

        setWritesAllowed(true);
        QCOMPARE(value.value(), QVariant(5));
        CentralizedConfig::setRefreshInterval(REFRESH_INTERVAL_MS);
        QVERIFY(!value.hasUnsavedValue());
        QCOMPARE(retried.count(), 1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(storedRows(own.key).last(), (QVariantList{3, m_user, "5", 0, QString()}));
        QCOMPARE(CentralizedConfig(own).value(), QVariant(5));
    }

    // Only the user's own row is "my value": a value for everybody is neither reported as one
    // nor removed with it.
    void userValueIsTheUsersOwnRowOnly()
    {
        const ConfigDefinition own = definition("studio_only", 1);
        QVERIFY(
            PreferenceManager::addPreference(own.key, own.label, QStringLiteral("integer"), 1, 0));
        saveStudioValue(own.key, 30, false);

        CentralizedConfig value(own);
        QCOMPARE(value.value(), QVariant(30));
        QVERIFY(!value.hasUserValue());
        value.removeUserValue();
        QCOMPARE(storedRows(own.key), (QList<QVariantList>{{1, ALL_USERS, "30", 0, QString()}}));

        value.setValue(31);
        QVERIFY(value.hasUserValue());
        value.removeUserValue();
        QVERIFY(!value.hasUserValue());
        QCOMPARE(storedRows(own.key), (QList<QVariantList>{{1, ALL_USERS, "30", 0, QString()}}));
    }

    void stringMapSurvivesARefresh_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::newRow("plain") << QVariantMap{{"Viewer", "true%SEPARATOR%/bin/x"}};
        QTest::newRow("several") << QVariantMap{{"a", "1"}, {"b", "two"}, {"c", ""}};
        QTest::newRow("double quotes")
            << QVariantMap{{"Kept", "true%SEPARATOR%/bin/k%SEPARATOR%\"{FRAME_PATH}\""}};
        QTest::newRow("single quotes") << QVariantMap{{"it's", "don't 'x'"}};
        QTest::newRow("both quotes") << QVariantMap{{"say \"hi\"", "it's \"so\""}};
        QTest::newRow("colons, commas, braces")
            << QVariantMap{{"a:b, c", "{x: 1}, [y]"}, {"}", "{"}};
        QTest::newRow("backslashes") << QVariantMap{{"C:\\dir", "\\\\server\\share\\"}};
        // The external viewers keep their argument quotes as the store's own tokens.
        QTest::newRow("quote tokens")
            << QVariantMap{{"Damaged", "true%SEPARATOR%/bin/x"},
                           {"Kept", "true%SEPARATOR%/bin/k%SEPARATOR%||INVERTED_COMMAS||"
                                    "{FRAME_PATH}||INVERTED_COMMAS|| ||INVERTED_COMMA||x"
                                    "||INVERTED_COMMA||"}};
        QTest::newRow("token parts at the ends") << QVariantMap{
            {"||INVERTED_COMMAS", "INVERTED_COMMA||"}, {"|INVERTED_COMMAS||", "||INVERTED_COMMA"}};
        QTest::newRow("empty key and value") << QVariantMap{{"", ""}};
        QTest::newRow("empty") << QVariantMap();
    }

    // What the store writes reads back the same once the value is read from the database again.
    void stringMapSurvivesARefresh()
    {
        QFETCH(QVariantMap, map);
        const ConfigDefinition own = definition("stringmap", QVariantMap{{"default", "d"}});
        CentralizedConfig value(own);
        QCOMPARE(value.typeName(), QStringLiteral("stringmap"));
        value.setValue(map);
        QCOMPARE(value.value().toMap(), map);

        CentralizedConfig::setRefreshInterval(-1); // every read asks the store
        const QVariantMap refreshed = value.value().toMap();
        CentralizedConfig fresh(own);
        const QVariantMap readAnew = fresh.value().toMap();
        CentralizedConfig::setRefreshInterval(REFRESH_INTERVAL_MS);
        QCOMPARE(refreshed, map);
        QCOMPARE(readAnew, map);
    }

    // A read on a pool thread never touches the GUI thread's connection: it answers from what
    // the last read on the GUI thread found.
    void readOnAPoolThreadUsesNoConnection()
    {
        const ConfigDefinition own = definition("pool_read", 6);
        CentralizedConfig value(own);
        value.setValue(12);
        CentralizedConfig::setRefreshInterval(-1); // every read asks the store
        QVariant read;
        int statements = -1;
        // A thread of its own: a future waited for may run its task on the waiting thread.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            read = value.value();
            statements = database::ScopedSqlQuery::statementsOfThisThread();
        }));
        thread->start();
        QVERIFY(thread->wait(30000));
        CentralizedConfig::setRefreshInterval(REFRESH_INTERVAL_MS);
        QCOMPARE(read, QVariant(12));
        QCOMPARE(statements, 0);
    }

    // Last: switches the central store off for this process.
    void valueWithoutADatabaseLivesInMemory()
    {
        config::InternalConfigManager::setUseCentralizedPreferences(false);
        const ConfigDefinition own = definition("unavailable", 2);
        CentralizedConfig value(own);
        QVERIFY(!value.isAvailable());
        QVERIFY(!value.value().isValid());
        QVERIFY(value.toolTip().isEmpty());
        value.setValue(4);
        QCOMPARE(value.value(), QVariant(4));
        QCOMPARE(value.typeName(), QStringLiteral("int"));
        QVERIFY(!value.hasUserValue());
        value.removeUserValue();
        value.setMandate(LEVEL_STUDIO_DEFAULTS, true);
        QVERIFY(storedRows(own.key).isEmpty());
        config::InternalConfigManager::setUseCentralizedPreferences(true);
    }
};

QTEST_MAIN(TestCentralizedConfig)
#include "tst_centralizedconfig.moc"
