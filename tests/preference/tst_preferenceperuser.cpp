#include "../tsm/RecordingLogger.h"
#include "PreferenceStoreFixture.h"

#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using preference::Preference;
using preference::PreferenceManager;

namespace {

const QString DATABASE = QStringLiteral("tsm_peruser");
const QString OTHER = QStringLiteral("vornui_test_bob");
const QString ADMINISTRATOR = QStringLiteral("vornui_test_boss");
const QString KEY = QStringLiteral("TSTPU_KEY");
const QString BARE_KEY = QStringLiteral("TSTPU_BARE");
const QString PIPELINE_KEY = QStringLiteral("TSTPU_PIPELINE");

QString passwordOf(const QString& account)
{
    return QStringLiteral("pw of %1 'x\" 5%").arg(account);
}

// A connection of the given account's own role to the per-user database.
QSqlDatabase loginAs(const QString& account)
{
    QSqlDatabase db = QSqlDatabase::contains(account)
                          ? QSqlDatabase::database(account, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), account);
    db.setHostName(testcluster::host());
    db.setPort(testcluster::port());
    db.setDatabaseName(DATABASE);
    db.setUserName(account);
    db.setPassword(passwordOf(account));
    if (db.open())
        QSqlQuery(db).exec(QStringLiteral("SET search_path TO prefs, public"));
    return db;
}

// Runs a statement; the rows it changed, or -1 when the database refused it.
int changed(QSqlDatabase db, const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() ? query.numRowsAffected() : -1;
}

} // namespace

// The per-user database: every account logs in as its own role and writes only its own rows at
// the user level; an administrator writes every level. Both the roles themselves and the program
// logging in as the account are tried against the test cluster.
class TestPreferencePerUser : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    const QString m_user = util::currentUserName();
    std::shared_ptr<RecordingLogger> m_logger = std::make_shared<RecordingLogger>();

    // The administrator's set-up script on the per-user database, with the accounts given.
    static void setUp(const QStringList& accounts)
    {
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"),
                           testcluster::environment("PG_TEST_PASSWORD"));
        setup.setProcessEnvironment(environment);
        setup.start(QStringLiteral("bash"),
                    QStringList{QStringLiteral(VORNUI_SOURCE_DIR "/scripts/setup-preference-db.sh"),
                                "--per-user", "-h", testcluster::host(), "-p",
                                QString::number(testcluster::port()), "-U", "postgres", "-d",
                                DATABASE} +
                        accounts);
        QVERIFY(setup.waitForFinished(120000));
        QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        QVERIFY(m_folder.isValid());
        QFile passwords(m_folder.filePath(QStringLiteral("passwords")));
        QVERIFY(passwords.open(QIODevice::WriteOnly));
        for (const QString& account : {m_user, OTHER, ADMINISTRATOR})
            passwords.write((account + ' ' + passwordOf(account) + '\n').toUtf8());
        passwords.close();

        setUp({"-u", m_user, "-u", OTHER, "-a", ADMINISTRATOR, "-P", passwords.fileName()});

        const QSqlDatabase boss = loginAs(ADMINISTRATOR);
        QVERIFY2(boss.isOpen(), qPrintable(boss.lastError().text()));
        for (const QString& key : {KEY, BARE_KEY, PIPELINE_KEY})
            QVERIFY(changed(boss, QStringLiteral("DELETE FROM preferences WHERE key = ?"), {key}) >=
                    0);
        QVERIFY(changed(boss, QStringLiteral("DELETE FROM tree_model_level_functions")) >= 0);
    }

    // A user may not plant a level function among another user's, nor change or remove theirs.
    void rolesWriteOnlyTheirOwnRows()
    {
        const QSqlDatabase bob = loginAs(OTHER);
        QVERIFY2(bob.isOpen(), qPrintable(bob.lastError().text()));
        const QSqlDatabase boss = loginAs(ADMINISTRATOR);
        const QString insertFunction =
            QStringLiteral("INSERT INTO tree_model_level_functions (name, type, username, python) "
                           "VALUES ('level', 'job', ?, 'cHJpbnQoMSk=')");

        QCOMPARE(changed(boss, insertFunction, {m_user}), 1);
        QCOMPARE(changed(bob, insertFunction, {m_user}), -1);
        QCOMPARE(changed(bob,
                         QStringLiteral("UPDATE tree_model_level_functions SET python = 'x' "
                                        "WHERE username = ?"),
                         {m_user}),
                 0);
        QCOMPARE(changed(bob,
                         QStringLiteral("DELETE FROM tree_model_level_functions "
                                        "WHERE username = ?"),
                         {m_user}),
                 0);
        QCOMPARE(changed(bob, insertFunction, {OTHER}), 1);

        // Keys are the administrator's: a key a user listed, with a factory value of their
        // choosing, would reach every other user.
        const QString insertKey =
            QStringLiteral("INSERT INTO preferences (key, type, pipeline) VALUES (?, 1, ?)");
        QCOMPARE(changed(bob, insertKey, {KEY, 0}), -1);
        QCOMPARE(changed(boss, insertKey, {KEY, 0}), 1);
        // Values: bob's own at the user level only; everybody's levels are the administrator's.
        const QString insertValue = QStringLiteral(
            "INSERT INTO preference_values (preference, level, \"user\", version, value, mandate) "
            "VALUES ((SELECT id FROM preferences WHERE key = ?), ?, ?, 0, '5', ?)");
        QCOMPARE(changed(bob, insertValue, {KEY, 3, OTHER, 0}), 1);
        QCOMPARE(changed(bob, insertValue, {KEY, 3, m_user, 0}), -1);
        QCOMPARE(changed(bob, insertValue, {KEY, 1, "!all", 1}), -1);
        QCOMPARE(changed(bob, insertValue, {KEY, 0, "!all", 1}), -1); // a mandated default
        QCOMPARE(changed(bob, insertValue, {KEY, 0, "!all", 0}), -1); // any factory default
        QCOMPARE(changed(boss, insertValue, {KEY, 0, "!all", 0}), 1);
        QCOMPARE(changed(bob, QStringLiteral("DELETE FROM preferences WHERE key = ?"), {KEY}), 0);
        QCOMPARE(changed(boss, insertValue, {KEY, 1, "!all", 0}), 1);
        QCOMPARE(changed(boss, insertValue, {KEY, 3, m_user, 0}), 1);
    }

    // The program logs in as the account's own role when its settings say so: its own values
    // and level functions are stored, another user's level functions and a studio value are
    // refused, and the store stays central.
    void programLogsInAsTheAccount()
    {
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_logger);
        testcluster::pointStoreAt(m_folder, testcluster::host(), passwordOf(m_user),
                                  {{"TSM_VORN_PREFERENCES_LOGIN", "account"},
                                   {"TSM_VORN_PREFERENCES_DATABASE", DATABASE}});
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        QVERIFY(PreferenceManager::instance());
        QVERIFY(PreferenceManager::preferenceExists(KEY));

        const auto own = std::make_shared<Preference>(KEY, QStringLiteral("integer"),
                                                      LEVEL_USER_DEFAULTS, 8, m_user, 0, false, 0);
        QVERIFY(PreferenceManager::savePreference(own));
        QCOMPARE(PreferenceManager::preference(KEY, 1)->value(), QVariant(8));

        const auto studio = std::make_shared<Preference>(
            KEY, QStringLiteral("integer"), LEVEL_STUDIO_DEFAULTS, 9, QString(), 0, true, 0);
        QVERIFY(!PreferenceManager::savePreference(studio));

        preference::TreeModelLevelFunction function{QStringLiteral("mine"), QStringLiteral("job"),
                                                    m_user, QStringLiteral("print(2)")};
        QVERIFY(PreferenceManager::setTreeModelLevelFunctions(m_user, {function}));
        QCOMPARE(PreferenceManager::treeModelLevelFunctions(m_user, "job").size(), 1);
        function.username = OTHER;
        QVERIFY(!PreferenceManager::addTreeModelLevelFunction(OTHER, function));
        QCOMPARE(changed(loginAs(ADMINISTRATOR),
                         QStringLiteral("SELECT 1 FROM tree_model_level_functions "
                                        "WHERE username = ? AND name = 'mine'"),
                         {OTHER}),
                 0);

        QCoreApplication::processEvents();
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        for (const QString& message : m_logger->messages())
            QVERIFY2(!message.contains(passwordOf(m_user)), qPrintable(message));
    }

    // The set-up script lists every key of the program with its factory default, which the
    // program reads as everybody's.
    void setUpListsEveryKeyWithItsDefault()
    {
        QCOMPARE(
            changed(loginAs(ADMINISTRATOR),
                    QStringLiteral("SELECT 1 FROM v_all_preferences WHERE key = 'UI_FONT_SIZE' "
                                   "AND level = 'Factory Defaults' AND \"user\" = '!all' "
                                   "AND value = '9'")),
            1);
        const auto fontSize = PreferenceManager::preference(QStringLiteral("UI_FONT_SIZE"), 12);
        QVERIFY(fontSize);
        QCOMPARE(fontSize->value(), QVariant(9));
        QCOMPARE(fontSize->level(), LEVEL_FACTORY_DEFAULTS);

        // A release that adds keys: the script run again, without accounts, lists what is
        // missing and leaves what the administrators changed.
        const QSqlDatabase boss = loginAs(ADMINISTRATOR);
        QCOMPARE(changed(boss, QStringLiteral("DELETE FROM preferences WHERE key = ?"),
                         {QStringLiteral("UI_JOB_LIST_AS_TREE")}),
                 1);
        const QString factoryFontSize = QStringLiteral(
            "UPDATE preference_values SET value = ? WHERE level = 0 AND preference = "
            "(SELECT id FROM preferences WHERE key = 'UI_FONT_SIZE')");
        QCOMPARE(changed(boss, factoryFontSize, {"11"}), 1);
        setUp({});
        QCOMPARE(changed(boss,
                         QStringLiteral("SELECT 1 FROM v_all_preferences WHERE key = ? "
                                        "AND level = 'Factory Defaults' AND value = ?"),
                         {QStringLiteral("UI_JOB_LIST_AS_TREE"), QStringLiteral("false")}),
                 1);
        QCOMPARE(changed(boss, QStringLiteral("SELECT 1 FROM v_all_preferences WHERE key = "
                                              "'UI_FONT_SIZE' AND level = 'Factory Defaults' "
                                              "AND value = '11'")),
                 1);
        QCOMPARE(changed(boss, factoryFontSize, {"9"}), 1);
    }

    // A listed key without any value: the program takes the built-in default and writes
    // nothing; a key nobody listed stays unlisted.
    void builtInDefaultIsNeverWritten()
    {
        const QSqlDatabase boss = loginAs(ADMINISTRATOR);
        QCOMPARE(changed(boss, QStringLiteral("INSERT INTO preferences (key, type) VALUES (?, 1)"),
                         {BARE_KEY}),
                 1);
        PreferenceManager::refresh();
        const auto bare = PreferenceManager::preference(BARE_KEY, 7);
        QVERIFY(bare);
        QCOMPARE(bare->value(), QVariant(7));
        QCOMPARE(bare->level(), LEVEL_FACTORY_DEFAULTS);
        const QString valuesOf = QStringLiteral("SELECT 1 FROM v_all_preferences WHERE key = ?");
        QCOMPARE(changed(boss, valuesOf, {BARE_KEY}), 0);

        QVERIFY(!PreferenceManager::addPreference(QStringLiteral("TSTPU_UNLISTED"), QString(),
                                                  QStringLiteral("integer"), 1, 0));
        QVERIFY(!PreferenceManager::preference(QStringLiteral("TSTPU_UNLISTED"), 7));
        QCOMPARE(changed(boss, QStringLiteral("SELECT 1 FROM preferences WHERE key = ?"),
                         {QStringLiteral("TSTPU_UNLISTED")}),
                 0);
    }

    // Pipeline variables are the studio's: another user's own row on a pipeline key changes
    // nothing for anybody.
    void pipelineVariablesAreEverybodys()
    {
        const QSqlDatabase boss = loginAs(ADMINISTRATOR);
        const QSqlDatabase bob = loginAs(OTHER);
        QCOMPARE(changed(boss,
                         QStringLiteral("INSERT INTO preferences (key, type, pipeline) "
                                        "VALUES (?, 0, 1)"),
                         {PIPELINE_KEY}),
                 1);
        const QString insertValue = QStringLiteral(
            "INSERT INTO preference_values (preference, level, \"user\", version, value, mandate) "
            "VALUES ((SELECT id FROM preferences WHERE key = ?), ?, ?, 0, ?, 0)");
        QCOMPARE(changed(boss, insertValue, {PIPELINE_KEY, 1, "!all", "/studio/tools"}), 1);
        QCOMPARE(changed(bob, insertValue, {PIPELINE_KEY, 3, OTHER, "/home/bob/tools"}), 1);
        QCOMPARE(changed(bob, insertValue, {PIPELINE_KEY, 1, "!all", "/home/bob/tools"}), -1);

        const preference::PreferenceMap pipeline = PreferenceManager::pipelinePreferences();
        QVERIFY(pipeline.contains(PIPELINE_KEY));
        QCOMPARE(pipeline.value(PIPELINE_KEY)->value().toString(), QStringLiteral("/studio/tools"));
        QCOMPARE(pipeline.value(PIPELINE_KEY)->user(), QStringLiteral("!all"));
    }
};

QTEST_MAIN(TestPreferencePerUser)
#include "tst_preferenceperuser.moc"
