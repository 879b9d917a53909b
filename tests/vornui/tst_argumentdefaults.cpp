// Saved defaults of submission arguments in the central preference store, and the
// administrator's level menu over them, against the test cluster.
#include "../preference/PreferenceStoreFixture.h"
#include "ArgumentFixture.h"
#include "ScriptTestSupport.h"

#include "ui/util/ModalDialogs.h"

#include "config/ConfigDefinitions.h"
#include "config/pack/CentralizedConfig.h"
#include "preference/PreferenceManager.h"
#include "python/PythonEnvironment.h"
#include "util/Constants.h"
#include "util/PythonModules.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using plugin::Argument;
using preference::PreferenceManager;

namespace {

// Keys built by argumentFor and the tests start with this prefix, and removeKeys gets the same
// prefix before and after the run. A new test that picks a key without it would leave its rows
// behind.
const QString PREFIX = QStringLiteral("tstargd_");

// The stored rows of a key: user, level name, mandate, comment, value.
QList<QVariantList> storedRows(const QString& key)
{
    // Reads the tables directly instead of going through PreferenceManager, so a test sees what
    // was really written. "user" is quoted because it is a reserved word in PostgreSQL. The fixed
    // order lets callers compare the whole result as a list, and a key without values gives an
    // empty list.
    return testcluster::rows(
        QStringLiteral("SELECT v.\"user\", l.name, v.mandate, v.comment, v.value "
                       "FROM preference_values v JOIN preferences p ON p.id = v.preference "
                       "JOIN levels l ON l.id = v.level WHERE p.key = ? "
                       "ORDER BY l.level_order, v.\"user\""),
        {key});
}

// The order of the items must match the columns selected in storedRows, because the two lists are
// compared position by position. The mandate is 0 or 1.
QVariantList row(const QString& user, const QString& level, int mandate, const QString& comment,
                 const QString& value)
{
    return {user, level, mandate, comment, value};
}

// A per-user database of this test's own, in which the account is no administrator.
const QString PER_USER_DATABASE = QStringLiteral("tsm_argdefaults");
// Only main looks for this argument. It must do so before QTest::qExec, which does not accept
// options it doesn't know.
const char* const PER_USER_CHILD = "--per-user-child";

// The spaces, both kinds of quote and the percent sign test the quoting along the whole way, from
// the password file through the setup script to the login. For an account ann the result is: pw of
// ann 'x" 5%. Parent and child both compute it here, so the password need not be handed to the
// child.
QString passwordOf(const QString& account)
{
    return QStringLiteral("pw of %1 'x\" 5%").arg(account);
}

// The value stands for what the user has entered in the field. "menu" gives the key tstargd_menu,
// and a second call with the same name gives another form of the same field that shares its stored
// default.
std::shared_ptr<Argument> argumentFor(const char* name, const QString& value)
{
    auto argument =
        probeArgument(QString::fromLatin1(name), {}, PREFIX + QString::fromLatin1(name));
    probeOf(argument)->value = value;
    return argument;
}

} // namespace

// The tests work on separate keys, so none depends on rows another has left. They share the one
// store connection that initTestCase sets up, and most check both sides of a save: the state of
// the argument or editor, and the rows in the database.
class TestArgumentDefaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // The user expected in rows at the user's own level; rows at studio and project level carry
    // ALL_USERS instead.
    const QString m_user = util::currentUserName();

private slots:
    void initTestCase()
    {
        python::PythonEnvironment::start();
        // When initTestCase fails, Qt Test runs none of the test functions, so an incomplete
        // environment is reported once, with its reason.
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        // Rows left by an aborted run would break the exact list comparisons below.
        QVERIFY(testcluster::removeKeys(PREFIX));
        // Must come before the first use of PreferenceManager, so that the store starts out with
        // the cluster's settings.
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(PreferenceManager::instance());
        // The argument false only looks the connection up without opening it. Comparing the port
        // makes sure that the tests don't write to some other database.
        QCOMPARE(QSqlDatabase::database(QStringLiteral("PreferencesDB"), false).port(),
                 testcluster::port());
        QVERIFY2(config::InternalConfigManager::useCentralizedPreferences(),
                 "the store cannot reach the test cluster");
        // Makes the interface offer the administrator's level menu, which the menu tests below
        // expect.
        memoryPreference(VORN_IS_ADMIN, true);
    }

    // With per-user logins the database, not the menu, decides who writes which level.
    void perUserDatabaseRefusesNonAdministrators()
    {
        const QString account = util::currentUserName();
        QFile passwords(m_folder.filePath(QStringLiteral("passwords")));
        QVERIFY(passwords.open(QIODevice::WriteOnly));
        // One line per account: the name, a space, then the password, which itself contains
        // spaces.
        passwords.write((account + ' ' + passwordOf(account) + '\n').toUtf8());
        // Closing flushes the buffered line to disk before the script reads the file.
        passwords.close();
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The PostgreSQL client programs take the password from this variable, which keeps it off
        // the command line. Only the script's copy of the environment is changed.
        environment.insert(QStringLiteral("PGPASSWORD"),
                           testcluster::environment("PG_TEST_PASSWORD"));
        setup.setProcessEnvironment(environment);
        setup.start(QStringLiteral("bash"),
                    {qEnvironmentVariable("VORNUI_RESOURCES") +
                         QStringLiteral("/../scripts/setup-preference-db.sh"),
                     "--per-user", "-h", testcluster::host(), "-p",
                     QString::number(testcluster::port()), "-U", "postgres", "-d",
                     PER_USER_DATABASE, "-u", account, "-P", passwords.fileName()});
        // False on a timeout of two minutes and also when bash could not be started. The exit code
        // and error output are read only after this.
        QVERIFY(setup.waitForFinished(120000));
        QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());

        // A separate process, because the store in this one is already set up with the login from
        // initTestCase.
        QProcess child;
        // Lets the child's warnings, which name the failed expectations, appear in this test's own
        // output.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(PER_USER_CHILD)});
        QVERIFY(child.waitForFinished(120000));
        // Checked first, because the exit code means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // The child returns the number of its failed expectations.
        QCOMPARE(child.exitCode(), 0);
    }

    // Qt Test calls this after the last test, wherever it is declared.
    void cleanupTestCase()
    {
        testcluster::removeKeys(PREFIX);
        python::PythonEnvironment::shutdown();
    }

    void levelMenu()
    {
        auto argument = argumentFor("menu", QStringLiteral("v"));
        const std::unique_ptr<QMenu> menu = probeOf(argument)->contextMenu();
        QVERIFY(menu);
        // One call of arg fills all three places of %1 below, so each level is expected to offer
        // the same two entries.
        const QString levelEntries = QStringLiteral("[Overridable, Mandated]");
        QCOMPARE(menuOutline(menu.get()),
                 (QStringList{QStringLiteral("Save default > [Project Defaults > %1, Studio "
                                             "Defaults > %1, User > %1]")
                                  .arg(levelEntries),
                              "Reset"}));
    }

    void userDefaultIsTheAccountsOwn()
    {
        auto argument = argumentFor("user", QStringLiteral("mine"));
        // Saved under the level LEVEL_USER_DEFAULTS, the row is stored at LEVEL_USER for this
        // account, while its comment still says "User Defaults".
        QVERIFY(argument->saveDefault(LEVEL_USER_DEFAULTS, false));
        QCOMPARE(storedRows(PREFIX + "user"),
                 QList<QVariantList>{
                     row(m_user, LEVEL_USER, 0, "Default set in User Defaults", "mine")});

        // The menu's level "User" is the administrator's own value too, not one for everybody.
        auto viaMenu = argumentFor("usermenu", QStringLiteral("own"));
        const std::unique_ptr<QMenu> menu = probeOf(viaMenu)->contextMenu();
        menuEntry(menu.get(), {"Save default", "User", "Overridable"})->trigger();
        QCOMPARE(
            storedRows(PREFIX + "usermenu"),
            QList<QVariantList>{row(m_user, LEVEL_USER, 0, "Default set in User Defaults", "own")});
    }

    void mandatedStudioDefault()
    {
        auto argument = argumentFor("studio", QStringLiteral("house"));
        {
            const std::unique_ptr<QMenu> menu = probeOf(argument)->contextMenu();
            menuEntry(menu.get(), {"Save default", "Studio Defaults", "Mandated"})->trigger();
        }
        // Mandating a default also locks the very argument it was saved from.
        QVERIFY(argument->isReadOnly());
        QVERIFY(!argument->widget()->isEnabled());
        QCOMPARE(storedRows(PREFIX + "studio"),
                 QList<QVariantList>{row(ALL_USERS, LEVEL_STUDIO_DEFAULTS, 1,
                                         "Mandated in Studio Defaults", "house")});

        // Another form of the same field loads it locked.
        PreferenceManager::refresh();
        auto next = argumentFor("studio", QStringLiteral("typed"));
        // The spy has to be connected before loadDefault, or it would miss the signal.
        QSignalSpy readOnly(next.get(), &Argument::readOnlySet);
        next->loadDefault();
        // The mandated "house" has replaced the "typed" that the new form started with.
        QCOMPARE(next->valueText(), QStringLiteral("house"));
        QVERIFY(next->isReadOnly());
        QCOMPARE(readOnly.count(), 1);
        QCOMPARE(readOnly.first().first().toBool(), true);
        QCOMPARE(next->defaultOrigin(), QStringLiteral("Mandated in Studio Defaults"));
        QVERIFY(!next->widget()->isEnabled());

        // Locked, it offers only to clear the mandate; clearing it really lifts it.
        const std::unique_ptr<QMenu> menu = probeOf(next)->contextMenu();
        QCOMPARE(menuOutline(menu.get()), QStringList{"Clear mandated default"});
        menuEntry(menu.get(), {"Clear mandated default"})->trigger();
        QVERIFY(!next->isReadOnly());
        QVERIFY(next->widget()->isEnabled());
        QCOMPARE(storedRows(PREFIX + "studio"), QList<QVariantList>());
        PreferenceManager::refresh();
        // With no row left, loading changes nothing: the field stays editable and keeps "free".
        auto third = argumentFor("studio", QStringLiteral("free"));
        third->loadDefault();
        QVERIFY(!third->isReadOnly());
        QCOMPARE(third->valueText(), QStringLiteral("free"));
    }

    void overridableProjectDefault()
    {
        auto argument = argumentFor("project", QStringLiteral("p1"));
        // An overridable save stores mandate 0 for all users and leaves the field open.
        probeOf(argument)->saveDefaults(QStringLiteral("Project Defaults"), false);
        QVERIFY(!argument->isReadOnly());
        QCOMPARE(storedRows(PREFIX + "project"),
                 QList<QVariantList>{row(ALL_USERS, QStringLiteral("Project Defaults"), 0,
                                         "Default set in Project Defaults", "p1")});
    }

    // A form's save at the user's own level leaves a field that another level mandates locked
    // and its rows as they were; an overridable save at that level, or over a mandate of the
    // user's own level, lifts the mandate.
    void formSaveKeepsAnotherLevelsMandate()
    {
        const QString key = PREFIX + QStringLiteral("formsave");
        auto argument = argumentFor("formsave", QStringLiteral("house"));
        QVERIFY(argument->saveFormDefault(LEVEL_STUDIO_DEFAULTS, true));
        QVERIFY(argument->isReadOnly());
        PreferenceManager::refresh();
        auto form = argumentFor("formsave", QStringLiteral("typed"));
        form->loadDefault();
        QVERIFY(form->isReadOnly());
        const QList<QVariantList> studio{
            row(ALL_USERS, LEVEL_STUDIO_DEFAULTS, 1, "Mandated in Studio Defaults", "house")};
        QCOMPARE(storedRows(key), studio);
        // Both names of the user's own level must be refused. Comparing with the unchanged list
        // also shows that no user row was added beside the studio row.
        for (const QString& level : {LEVEL_USER_DEFAULTS, LEVEL_USER}) {
            QVERIFY(!form->saveFormDefault(level, false));
            QVERIFY(form->isReadOnly());
            QVERIFY(!form->widget()->isEnabled());
            QCOMPARE(form->valueText(), QStringLiteral("house"));
            QCOMPARE(storedRows(key), studio);
        }
        // Same level as the mandate, so the row is overwritten: mandate 1 becomes 0. The value
        // remains "house", since loading had already replaced "typed" in the form.
        QVERIFY(form->saveFormDefault(LEVEL_STUDIO_DEFAULTS, false));
        QVERIFY(!form->isReadOnly());
        QVERIFY(form->widget()->isEnabled());
        QCOMPARE(storedRows(key),
                 QList<QVariantList>{row(ALL_USERS, LEVEL_STUDIO_DEFAULTS, 0,
                                         "Default set in Studio Defaults", "house")});

        auto own = argumentFor("formown", QStringLiteral("mine"));
        // Here the mandate is the user's own, so the second save may replace it, and a single row
        // with mandate 0 remains.
        QVERIFY(own->saveFormDefault(LEVEL_USER, true));
        QVERIFY(own->isReadOnly());
        QVERIFY(own->saveFormDefault(LEVEL_USER, false));
        QVERIFY(!own->isReadOnly());
        QCOMPARE(storedRows(PREFIX + QStringLiteral("formown")),
                 QList<QVariantList>{
                     row(m_user, LEVEL_USER, 0, "Default set in User Defaults", "mine")});
    }

    // A settings editor bound to a central preference offers the same levels, acting on it.
    void centralPreferenceEditor()
    {
        const ConfigDefinition definition{CONFIG_AREA_VORN,
                                          QStringLiteral("Test"),
                                          PREFIX + QStringLiteral("config"),
                                          QString(),
                                          QString(),
                                          QStringLiteral("first"),
                                          0,
                                          false};
        auto preference = std::make_shared<config::pack::CentralizedConfig>(definition);
        // Nothing is stored for the key yet, so the definition's default "first" applies.
        QCOMPARE(preference->value(), QVariant(QStringLiteral("first")));
        QWidget form;
        // The form owns the editor as its child and deletes it.
        auto* editor = new ui::widget::Widget(&form);
        editor->setConfig(preference);
        const std::unique_ptr<QMenu> menu = editor->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menuOutline(menu.get()).size(), 2);
        QVERIFY(menuOutline(menu.get()).first().startsWith("Save default > [Project Defaults"));
        menuEntry(menu.get(), {"Save default", "Studio Defaults", "Mandated"})->trigger();
        QVERIFY(preference->isReadOnly());
        QVERIFY(!editor->isEnabled());
        // The lock reaches the parent widget as well, not just the editor.
        QVERIFY(!form.isEnabled());
        // Beside the factory default the store lists for a new key.
        QVERIFY(storedRows(definition.key)
                    .contains(row(ALL_USERS, LEVEL_STUDIO_DEFAULTS, 1,
                                  "Mandated in Studio Defaults", "first")));
        // Without a value of the user's own there is nothing of theirs to clear.
        QCOMPARE(menuOutline(editor->contextMenu().get()), QStringList());
    }

    // The database refusing a value is shown, and the editor is not locked as if it were taken.
    void refusedSaveIsShown()
    {
        // 88 characters, 96 with the prefix: the test relies on the database refusing so long a
        // key.
        const QString longName = QStringLiteral("refused_") + QString(80, QLatin1Char('x'));
        auto argument = probeArgument(longName, {}, PREFIX + longName);
        probeOf(argument)->value = QStringLiteral("v");
        QList<ui::util::MessageRequest> shown;
        {
            // Answers the message box in the user's place; a modal box would otherwise wait for a
            // click and block the run. The requests are collected in a list declared outside the
            // scope, so they can be checked after the handler is gone.
            ui::util::ScopedModalAnswers answers([&shown](const ui::util::MessageRequest& request) {
                shown << request;
                return QMessageBox::Ok;
            });
            probeOf(argument)->saveDefaults(LEVEL_STUDIO_DEFAULTS, true);
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("Save default"));
        QVERIFY(shown.first().text.contains("could not be saved in Studio Defaults"));
        QVERIFY(!argument->isReadOnly());
        QVERIFY(argument->widget()->isEnabled());
    }
};

// Run in a child process against the per-user database: the interface offers the administrator's
// menu, the database refuses what only administrators may write, and the user sees that.
int perUserChild(int argc, char** argv)
{
    QApplication application(argc, argv);
    python::PythonEnvironment::start();
    QTemporaryDir folder;
    // Logs in with the account's own name and the password that the parent gave to the setup
    // script, on the database that script created.
    testcluster::pointStoreAt(folder, testcluster::host(), passwordOf(util::currentUserName()),
                              {{"TSM_VORN_PREFERENCES_LOGIN", "account"},
                               {"TSM_VORN_PREFERENCES_DATABASE", PER_USER_DATABASE}});
    // The interface now treats the account as an administrator, so a refusal can only come from
    // the database.
    memoryPreference(VORN_IS_ADMIN, true);
    int failures = 0;
    // Counts failures instead of returning at the first, so that the remaining checks and the
    // Python shutdown still run.
    const auto expect = [&failures](bool condition, const char* what) {
        if (!condition) {
            qWarning("per-user child: %s", what);
            ++failures;
        }
    };
    expect(config::InternalConfigManager::useCentralizedPreferences(), "central preferences");
    auto argument = argumentFor("peruser", QStringLiteral("v"));
    QList<ui::util::MessageRequest> shown;
    {
        ui::util::ScopedModalAnswers answers([&shown](const ui::util::MessageRequest& request) {
            shown << request;
            return QMessageBox::Ok;
        });
        probeOf(argument)->saveDefaults(LEVEL_STUDIO_DEFAULTS, true);
        expect(shown.size() == 1, "the refused studio value is shown");
        expect(!argument->isReadOnly(), "a refused mandate does not lock the field");
        // Only an administrator lists a key: until one does, the user's own default is refused
        // too, and said so.
        probeOf(argument)->saveDefault();
        // The list keeps growing, so 2 means one further message after the refused studio value.
        expect(shown.size() == 2, "the unlisted key's user default is refused and shown");
    }
    expect(storedRows(PREFIX + "peruser").isEmpty(), "nothing stored in the shared database");
    python::PythonEnvironment::shutdown();
    return failures;
}

int main(int argc, char** argv)
{
    // Decided before any QApplication exists, because perUserChild creates its own and a process
    // may have only one.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], PER_USER_CHILD) == 0)
            return perUserChild(argc, argv);
    }
    QApplication application(argc, argv);
    TestArgumentDefaults test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_argumentdefaults.moc"
