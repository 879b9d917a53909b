// The factory defaults that the set-up script of the preference database writes are the
// program's own: every key the program asks the central store for, with its type and default.
// With VORN_UPDATE_PREFERENCE_DEFAULTS=1 the test writes the file instead of comparing it
// (cmake --build build --target preference-defaults-sql).
#include "StandInFarm.h"

#include "config/ConfigManager.h"
#include "config/ICentralStore.h"
#include "config/InternalConfigManager.h"
#include "util/StringConversion.h"
#include "util/StringHelpers.h"

#include <QFile>
#include <QMap>
#include <QtTest>

namespace {

const QString DEFAULTS_FILE =
    QStringLiteral(VORNUI_SOURCE_DIR "/resources/sql/preference-defaults.sql");

struct KeyDefault
{
    QString description;
    QString typeName;
    QVariant value;
};

// Answers like a database in which no key is listed yet, so that every value the program makes
// lists its key and then reads its default.
class RecordingStore : public config::ICentralStore
{
public:
    QMap<QString, KeyDefault> keys;

    std::optional<config::CentralValue> value(const QString& key, const QString&,
                                              const QVariant& defaultValue) override
    {
        if (!keys.contains(key))
            return std::nullopt;
        keys[key].value = defaultValue;
        return config::CentralValue{defaultValue, keys[key].typeName,
                                    QStringLiteral("Factory Defaults"), QString(), false};
    }
    bool addKey(const QString& key, const QString& description, const QString& typeName) override
    {
        keys.insert(key, {description, typeName, QVariant()});
        return true;
    }
    bool storeUserValue(const QString&, const QString&, const QVariant&) override { return true; }
    bool storeLevelValue(const QString&, const QString&, const QVariant&, bool,
                         const QString&) override
    {
        return true;
    }
    bool hasUserValue(const QString&, const QString&) override { return false; }
    bool removeUserValue(const QString&, const QString&) override { return true; }
};

QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The statements, stored value text as the preference store writes it.
QString defaultsSql(const QMap<QString, KeyDefault>& keys)
{
    QStringList keyRows;
    QStringList valueRows;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        keyRows << QStringLiteral("    (%1, %2, %3)")
                       .arg(literal(it.key()), literal(it.value().description),
                            literal(it.value().typeName));
        valueRows << QStringLiteral("    (%1, %2)")
                         .arg(literal(it.key()),
                              literal(util::encodeQuotes(util::variantToString(it.value().value))));
    }
    return QStringLiteral(
               "-- Every key of the program with its factory default, for the set-up script of "
               "the\n-- preference database (scripts/setup-preference-db.sh). Generated from the "
               "program's\n-- definitions: cmake --build build --target preference-defaults-sql. "
               "Do not edit.\n-- Adds what is missing; existing keys and values stay as they "
               "are.\n\nSET client_min_messages = warning;\nBEGIN;\nSET LOCAL search_path TO "
               "prefs, public;\n\nCREATE TEMPORARY TABLE program_defaults (key text, description "
               "text, type text, value text)\n    ON COMMIT DROP;\nINSERT INTO program_defaults "
               "(key, description, type) VALUES\n%1;\nUPDATE program_defaults d SET value = "
               "v.value "
               "FROM (VALUES\n%2\n) AS v (key, value) WHERE v.key = d.key;\n\n"
               "INSERT INTO preferences (key, description, type, \"availableInPreferences\", "
               "pipeline)\n    SELECT d.key, d.description, COALESCE(t.id, 0), 1, 0\n"
               "    FROM program_defaults d LEFT JOIN types t ON t.name = d.type\n"
               "    ON CONFLICT (key) DO NOTHING;\n\n"
               "INSERT INTO preference_values (preference, level, \"user\", version, value, "
               "mandate)\n    SELECT p.id, 0, '!all', 0, d.value, 0\n"
               "    FROM program_defaults d JOIN preferences p ON p.key = d.key\n"
               "    WHERE NOT EXISTS (SELECT 1 FROM preference_values v WHERE v.preference = p.id\n"
               "                      AND v.level = 0 AND v.\"user\" = '!all');\n\nCOMMIT;\n")
        .arg(keyRows.join(QStringLiteral(",\n")), valueRows.join(QStringLiteral(",\n")));
}

} // namespace

class TestPreferenceDefaults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vornfarm::Farm> m_farm;
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->set("supervisor_flags", "0"));
    }

    void setUpScriptHasEveryDefault()
    {
        const auto store = std::make_shared<RecordingStore>();
        config::ICentralStore::registerStore(store);
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        config::ConfigManager::load();
        config::ConfigManager::attachSyncValues();
        config::ICentralStore::registerStore(nullptr);
        // The values the program cannot run without are among them.
        for (const char* key : {"UI_FONT_SIZE", "VORN_PIPELINE_DEVELOPERS",
                                "ADDITIONAL_PLUGIN_PATHS", "UI_ENABLED_PANEL_PLUGINS"})
            QVERIFY2(store->keys.contains(key), key);
        for (auto it = store->keys.cbegin(); it != store->keys.cend(); ++it)
            QVERIFY2(it.value().value.isValid(), qPrintable(it.key()));

        const QByteArray wanted = defaultsSql(store->keys).toUtf8();
        QFile file(DEFAULTS_FILE);
        if (qEnvironmentVariableIntValue("VORN_UPDATE_PREFERENCE_DEFAULTS") == 1) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(wanted), wanted.size());
            return;
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(DEFAULTS_FILE));
        QVERIFY2(file.readAll() == wanted, "resources/sql/preference-defaults.sql is out of date: "
                                           "cmake --build build --target preference-defaults-sql");
    }
};

QTEST_MAIN(TestPreferenceDefaults)
#include "tst_preferencedefaults.moc"
