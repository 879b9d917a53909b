/*
 * Tests SecurityManager against a real SQLite file: opening it, looking up privileges, adding
 * users and showing its tables through Qt models. initTestCase() copies a template database into a
 * temporary folder, adds rows over a separate connection and switches the checks on; the first
 * test then points the store at that copy. QtTest runs the slots in declaration order and they
 * share this one database, so their order matters: the first test must meet an unopened store, and
 * the model tests near the end expect users added by earlier tests. Direct SQL on the store's own
 * connection confirms what the manager wrote.
 */
#include "config/InternalConfigManager.h"
#include "lib/Privilege.h"
#include "lib/SecurityManager.h"
#include "util/AssertionFailureError.h"

#include <QAbstractItemModelTester>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QtTest>

// The privilege store with the checks switched on, on a copy of the generated database to which
// the fixture adds users, teams and grants:
//   alice  artist  in global        VORN_SUBMIT_JOB, VORNUI_VIEW_JOB_LIST at Admin
//   bob    viewer  in global        VORNUI_VIEW_JOB_LIST at Basic
//   carol  lead    in lighting (50) VORNUI_VIEW_WORKER_LIST at Advanced
//          junior  in comp (5)      VORNUI_VIEW_WORKER_LIST at Admin
//   dave   admin   in global        VORN_ADMIN at Admin
//   ola    o'neil  in global        VORN_KILL_JOB at Basic
class TestSecurityManager : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk and removes it, with the database copy, when the test object is
    // destroyed.
    QTemporaryDir m_folder;
    QString m_databasePath;

    // Fetches by name the connection that SecurityManager registers, so it is usable only once the
    // first successful use has opened the store.
    static QSqlDatabase storeConnection() { return QSqlDatabase::database("SecurityDB"); }

    // Returns the first column of the first row as an int. A failed statement or an empty result
    // gives -1, which cannot be mistaken for a count of 0.
    static int scalar(const QString& statement, const QVariantList& values)
    {
        QSqlQuery query(storeConnection());
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    // Counts rows in the table itself instead of asking userExists(), so a duplicate would show up
    // as 2.
    static int usersNamed(const QString& name)
    {
        return scalar("SELECT count(*) FROM users WHERE username = ?", {name});
    }

    // Returns void because QVERIFY leaves the function with a plain return. The ids tie the
    // inserts together: user 3 has role 7 in team 1 and role 8 in team 2, and those roles grant
    // privilege 28 at levels 2 and 3, which read back as Advanced and Admin.
    static void addFixture(const QString& path)
    {
        // A connection name of its own keeps "SecurityDB" unregistered, as the first test
        // requires.
        const QString connection = QStringLiteral("fixture");
        {
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", connection);
            database.setDatabaseName(path);
            QVERIFY(database.open());
            const QStringList statements = {
                "INSERT INTO teams (id, name, power) VALUES (1, 'lighting', 50), (2, 'comp', 5)",
                "INSERT INTO roles (id, name) VALUES (6, 'viewer'), (7, 'lead'), (8, 'junior'), "
                "(9, 'o''neil')",
                "INSERT INTO users (id, username) VALUES (1, 'alice'), (2, 'bob'), (3, 'carol'), "
                "(4, 'dave'), (5, 'ola')",
                "INSERT INTO user_to_team_to_role (\"user\", team, role) VALUES "
                "(1, 0, 2), (2, 0, 6), (3, 1, 7), (3, 2, 8), (4, 0, 1), (5, 0, 9)",
                "INSERT INTO role_privileges (role, trackable, privilege, privilege_level) VALUES "
                "(6, 1, 27, 1), (7, 1, 28, 2), (8, 1, 28, 3), (9, 1, 8, 1)",
            };
            for (const QString& statement : statements) {
                QSqlQuery query(database);
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
            }
            database.close();
        }
        // Called after the inner block has ended, because Qt wants no QSqlDatabase or QSqlQuery
        // object to be using a connection when it is removed.
        QSqlDatabase::removeDatabase(connection);
    }

    // Finds the column by its header text and copies its values out in row order. An unknown
    // header leaves the index at -1, and each row then yields an empty string. Since the result
    // holds copies, the model may be a temporary.
    static QStringList column(QAbstractItemModel* model, const QString& name)
    {
        int index = -1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == name)
                index = c;
        }
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->index(row, index).data().toString();
        return values;
    }

    // Takes the list by value, so the caller's list keeps its order and can be compared with the
    // sorted copy.
    static QStringList sorted(QStringList values)
    {
        values.sort();
        return values;
    }

private slots:
    void initTestCase()
    {
        const QString templatePath = qEnvironmentVariable("SECURITY_DATABASE_TEMPLATE");
        QVERIFY2(QFileInfo::exists(templatePath), qPrintable(templatePath));
        QVERIFY(m_folder.isValid());
        m_databasePath = m_folder.filePath("securityLib.sqlite");
        QVERIFY(QFile::copy(templatePath, m_databasePath));
        // QFile::copy carries the template's permissions over, so a read-only template would give
        // a copy that the inserts below cannot change.
        QVERIFY(QFile::setPermissions(m_databasePath, QFile::ReadOwner | QFile::WriteOwner));
        addFixture(m_databasePath);
        config::InternalConfigManager::setSecurityEnabled(true);
    }

    // The switch is static and outlives this object, so it is set back to off.
    void cleanupTestCase() { config::InternalConfigManager::setSecurityEnabled(false); }

    // Runs first: the store is not open yet, so it can still be pointed elsewhere.
    void missingDatabaseFailsTheFirstUse()
    {
        const QString missing = m_folder.filePath("absent/securityLib.sqlite");
        // Setting a path that does not exist raises nothing here; the error comes from the first
        // call that needs the store.
        SecurityManager::setDatabasePath(missing);
        try {
            SecurityManager::userExists("alice");
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(), QString("Database file '%1' does not exist").arg(missing));
        }
        // The failed attempt must leave no connection registered, so that the next use can open
        // the store from a corrected path.
        QVERIFY(!QSqlDatabase::contains("SecurityDB"));

        // From here on the store stays on the fixture copy, which the following tests rely on.
        SecurityManager::setDatabasePath(m_databasePath);
        QVERIFY(SecurityManager::userExists("alice"));
        QVERIFY(QSqlDatabase::contains("SecurityDB"));
        QVERIFY(storeConnection().isOpen());
        // With the store open, a change of path is refused with an exception.
        QVERIFY_EXCEPTION_THROWN(SecurityManager::setDatabasePath(missing),
                                 exception::AssertionFailureError);
    }

    // The ":/" prefix names a Qt resource, so this looks for a database built into the binary, not
    // for the copy on disk.
    void builtInCopyIsRegistered() { QVERIFY(QFile::exists(":/data/securityLib.sqlite")); }

    void privilegeLevelsByPower()
    {
        QCOMPARE(SecurityManager::privilegeLevels(), QStringList({"Admin", "Advanced", "Basic"}));
    }

    // Each row asks whether the user holds the privilege at the given level or a stronger one.
    // Admin covers Advanced, which covers Basic, so alice's single Admin grant satisfies all three
    // levels.
    void hasPrivilege_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("privilege");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("expected");

        QTest::newRow("held level") << "alice"
                                    << "VORN_SUBMIT_JOB"
                                    << "Admin" << true;
        QTest::newRow("Admin covers Advanced") << "alice"
                                               << "VORN_SUBMIT_JOB"
                                               << "Advanced" << true;
        QTest::newRow("Admin covers Basic") << "alice"
                                            << "VORN_SUBMIT_JOB"
                                            << "Basic" << true;
        QTest::newRow("user name case ignored") << "ALICE"
                                                << "VORNUI_VIEW_JOB_LIST"
                                                << "Basic" << true;
        // User names match in any letter case, but privilege keys and level names must match
        // exactly.
        QTest::newRow("privilege key case counts") << "alice"
                                                   << "vorn_submit_job"
                                                   << "Basic" << false;
        QTest::newRow("not granted") << "alice"
                                     << "VORN_ADMIN"
                                     << "Basic" << false;
        QTest::newRow("Basic held") << "bob"
                                    << "VORNUI_VIEW_JOB_LIST"
                                    << "Basic" << true;
        QTest::newRow("Basic not Advanced") << "bob"
                                            << "VORNUI_VIEW_JOB_LIST"
                                            << "Advanced" << false;
        QTest::newRow("Basic not Admin") << "bob"
                                         << "VORNUI_VIEW_JOB_LIST"
                                         << "Admin" << false;
        QTest::newRow("admin role") << "dave"
                                    << "VORN_ADMIN"
                                    << "Admin" << true;
        // carol holds this privilege through two teams. lighting has power 50 and comp 5, so the
        // lighting grant at Advanced decides.
        QTest::newRow("stronger team's grant") << "carol"
                                               << "VORNUI_VIEW_WORKER_LIST"
                                               << "Advanced" << true;
        // The comp grant is at Admin, but it is not merged in: team power is weighed before level,
        // so the answer stays Advanced and a request for Admin fails.
        QTest::newRow("weaker team's grant ignored") << "carol"
                                                     << "VORNUI_VIEW_WORKER_LIST"
                                                     << "Admin" << false;
        // A level name that is not in the store is refused, even for a user who holds the
        // privilege at Admin.
        QTest::newRow("unknown level") << "alice"
                                       << "VORN_SUBMIT_JOB"
                                       << "Superuser" << false;
        QTest::newRow("level name case counts") << "alice"
                                                << "VORN_SUBMIT_JOB"
                                                << "admin" << false;
        QTest::newRow("empty level") << "alice"
                                     << "VORN_SUBMIT_JOB"
                                     << "" << false;
        QTest::newRow("unknown user") << "erin"
                                      << "VORN_ADMIN"
                                      << "Basic" << false;
        // Pasted into a statement, this name would turn the condition into one that holds for all
        // users, dave and his VORN_ADMIN included. The expected false shows that it is compared as
        // a plain value.
        QTest::newRow("user name as SQL") << "x' OR '1'='1"
                                          << "VORN_ADMIN"
                                          << "Basic" << false;
        // The role is called o'neil, so its quote must not break the lookup of the role's grants.
        QTest::newRow("quote in role name") << "ola"
                                            << "VORN_KILL_JOB"
                                            << "Basic" << true;
    }

    void hasPrivilege()
    {
        QFETCH(QString, user);
        QFETCH(QString, privilege);
        QFETCH(QString, level);
        QFETCH(bool, expected);
        // The call takes privilege, level, user, while the data columns run user, privilege,
        // level. All three are strings, so a swap would still compile.
        QCOMPARE(SecurityManager::hasPrivilege(privilege, level, user), expected);
    }

    void userPrivilegesCarryTheWinningRow()
    {
        // The result is keyed by level name. Only the winning lighting row is present, with no
        // "Admin" entry from comp, and the user name comes back in its stored spelling although
        // "Carol" was asked for.
        const auto held = SecurityManager::userPrivileges("VORNUI_VIEW_WORKER_LIST", "Carol");
        QCOMPARE(held.keys(), QStringList({"Advanced"}));
        const auto row = held.value("Advanced");
        QCOMPARE(row->trackable(), QString("VornUI"));
        QCOMPARE(row->privilege(), QString("VORNUI_VIEW_WORKER_LIST"));
        QCOMPARE(row->privilegeLevel(), QString("Advanced"));
        QCOMPARE(row->userName(), QString("carol"));
        QCOMPARE(row->team(), QString("lighting"));
        QCOMPARE(row->role(), QString("lead"));
    }

    void userExists_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("expected");
        QTest::newRow("known") << "bob" << true;
        QTest::newRow("case ignored") << "Bob" << true;
        QTest::newRow("unknown") << "erin" << false;
        QTest::newRow("empty") << "" << false;
        // The whole name has to match; "bo" does not find bob.
        QTest::newRow("prefix only") << "bo" << false;
        QTest::newRow("name as SQL") << "x' OR '1'='1" << false;
    }

    void userExists()
    {
        QFETCH(QString, user);
        QFETCH(bool, expected);
        QCOMPARE(SecurityManager::userExists(user), expected);
    }

    // A new user gets exactly one membership, the role user in the team global. The first count
    // checks that this row exists, the second that there is no other. frank stays in the store for
    // the model tests.
    void addUserJoinsGlobalAsUser()
    {
        QVERIFY(!SecurityManager::userExists("frank"));
        SecurityManager::addUser("frank");
        QVERIFY(SecurityManager::userExists("frank"));
        QCOMPARE(usersNamed("frank"), 1);
        QCOMPARE(scalar("SELECT count(*) FROM v_user_roles "
                        "WHERE username = ? AND role = 'user' AND team = 'global'",
                        {"frank"}),
                 1);
        QCOMPARE(scalar("SELECT count(*) FROM v_user_roles WHERE username = ?", {"frank"}), 1);
        QVERIFY(!SecurityManager::hasPrivilege("VORN_SUBMIT_JOB", "Basic", "frank"));
    }

    // The second call must throw and leave both the user row and the membership row at a count of
    // one.
    void addingAUserTwiceChangesNothing()
    {
        SecurityManager::addUser("grace");
        QVERIFY_EXCEPTION_THROWN(SecurityManager::addUser("grace"),
                                 exception::AssertionFailureError);
        QCOMPARE(usersNamed("grace"), 1);
        QCOMPARE(scalar("SELECT count(*) FROM v_user_roles WHERE username = ?", {"grace"}), 1);
        // The store is still usable afterwards: no transaction was left open.
        SecurityManager::addUser("heidi");
        QCOMPARE(usersNamed("heidi"), 1);
    }

    // Adding a user writes a user row and then a membership row. When the second insert fails, the
    // first must be undone too.
    void failedMembershipLeavesNoUser()
    {
        QSqlQuery rename(storeConnection());
        // Renaming the role makes the membership insert fail because it cannot find "user".
        // Existing memberships refer to roles by id, so they are unaffected.
        QVERIFY(rename.exec("UPDATE roles SET name = 'user_renamed' WHERE name = 'user'"));
        try {
            SecurityManager::addUser("ivan");
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            QVERIFY2(error.message().startsWith("Security database error: "),
                     qPrintable(error.message()));
            QVERIFY(error.message().contains("INSERT INTO user_to_team_to_role"));
        }
        // The name has to be put back because later tests look the role up as "user".
        QVERIFY(rename.exec("UPDATE roles SET name = 'user' WHERE name = 'user_renamed'"));
        QCOMPARE(usersNamed("ivan"), 0);
        QVERIFY(!SecurityManager::userExists("ivan"));
    }

    void tableModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("sortColumn");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        // The fixture adds no privileges, so all 26 rows come from the template.
        QTest::newRow("privileges")
            << "privileges"
            << "name" << QStringList({"id", "key", "name", "description"}) << 26 << "Block Job"
            << "VornUI View Worker List";
        // Four of the eight roles come from the fixture, so adding a role there changes this
        // count.
        QTest::newRow("roles") << "roles"
                               << "name" << QStringList({"id", "name"}) << 8 << "admin"
                               << "wrangler";
        // In name order the three teams are comp, global and lighting.
        QTest::newRow("teams") << "teams"
                               << "name" << QStringList({"id", "name", "type", "power"}) << 3
                               << "comp"
                               << "lighting";
    }

    void tableModels()
    {
        QFETCH(QString, model);
        QFETCH(QString, sortColumn);
        QFETCH(QStringList, headers);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, last);

        const std::shared_ptr<QSqlTableModel> table =
            model == "privileges" ? SecurityManager::privilegesModel()
            : model == "roles"    ? SecurityManager::rolesModel()
                                  : SecurityManager::teamsModel();
        // Runs Qt's own consistency checks on the model and reports a violation as a test failure.
        QAbstractItemModelTester tester(table.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList actualHeaders;
        for (int c = 0; c < table->columnCount(); ++c)
            actualHeaders << table->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(actualHeaders, headers);
        QCOMPARE(table->rowCount(), rows);
        // Reached only when the row count matched, so first() and last() below never see an empty
        // list.
        const QStringList sortedColumn = column(table.get(), sortColumn);
        QCOMPARE(sortedColumn.first(), first);
        QCOMPARE(sortedColumn.last(), last);
        QCOMPARE(sortedColumn, sorted(sortedColumn));
    }

    void rolesModelHidesNoUser()
    {
        QVERIFY(!column(SecurityManager::rolesModel().get(), "name").contains("no_user"));
    }

    // With OnManualSubmit, edits are held until submitAll() is called; with OnRowChange, they are
    // written once the user moves to another row.
    void editStrategies()
    {
        QCOMPARE(SecurityManager::privilegesModel()->editStrategy(),
                 QSqlTableModel::OnManualSubmit);
        QCOMPARE(SecurityManager::rolesModel()->editStrategy(), QSqlTableModel::OnManualSubmit);
        QCOMPARE(SecurityManager::rolePrivilegesModel()->editStrategy(),
                 QSqlTableModel::OnManualSubmit);
        QCOMPARE(SecurityManager::usersModel()->editStrategy(), QSqlTableModel::OnRowChange);
        QCOMPARE(SecurityManager::teamsModel()->editStrategy(), QSqlTableModel::OnRowChange);
    }

    void usersModelSeesAddedUsers()
    {
        const auto users = SecurityManager::usersModel();
        QAbstractItemModelTester tester(users.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Runs the query again to pick up the added users. The expected order is by name, not by
        // id: ola has id 5 but comes after the later frank, grace and heidi. ivan is absent
        // because adding him was undone.
        QVERIFY(users->select());
        QCOMPARE(column(users.get(), "username"),
                 QStringList({"alice", "bob", "carol", "dave", "frank", "grace", "heidi", "ola"}));
    }

    // The three models are fetched once and then follow setRole() and setUser() without a select()
    // from the test. The role decides which grants and users are listed; role and user together
    // decide the teams.
    void roleModelsFollowTheCurrentRoleAndUser()
    {
        const auto rolePrivileges = SecurityManager::rolePrivilegesModel();
        const auto roleUsers = SecurityManager::roleUsersModel();
        const auto userTeams = SecurityManager::userTeamsModel();
        QAbstractItemModelTester privilegesTester(
            rolePrivileges.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester usersTester(
            roleUsers.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester teamsTester(
            userTeams.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Before a role or user has been chosen, the models are empty rather than unfiltered.
        QCOMPARE(rolePrivileges->rowCount(), 0);
        QCOMPARE(roleUsers->rowCount(), 0);
        QCOMPARE(userTeams->rowCount(), 0);

        SecurityManager::setRole("artist");
        // "VORNUI..." sorts before "VORN_..." because U has a lower character code than the
        // underscore.
        QCOMPARE(sorted(column(rolePrivileges.get(), "privilege")),
                 QStringList({"VORNUI_VIEW_JOB_LIST", "VORN_SUBMIT_JOB"}));
        QCOMPARE(column(rolePrivileges.get(), "role"), QStringList({"artist", "artist"}));
        // The model shows role and level by name, although the table stores their ids.
        QCOMPARE(column(rolePrivileges.get(), "privilege_level"), QStringList({"Admin", "Admin"}));
        QCOMPARE(column(roleUsers.get(), "username"), QStringList({"alice"}));
        // Choosing a role alone is not enough to list teams; a user is needed as well.
        QCOMPARE(userTeams->rowCount(), 0);

        SecurityManager::setRole("junior");
        QCOMPARE(column(roleUsers.get(), "username"), QStringList({"carol"}));
        SecurityManager::setUser("carol");
        // carol is also in lighting, but as lead, so under junior only comp is listed.
        QCOMPARE(column(userTeams.get(), "team"), QStringList({"comp"}));
        SecurityManager::setUser("alice");
        // alice has no membership as junior, so the team list becomes empty again.
        QCOMPARE(userTeams->rowCount(), 0);

        SecurityManager::setRole("o'neil");
        QCOMPARE(column(rolePrivileges.get(), "privilege"), QStringList({"VORN_KILL_JOB"}));
        QCOMPARE(column(roleUsers.get(), "username"), QStringList({"ola"}));
        SecurityManager::setUser("ola");
        QCOMPARE(column(userTeams.get(), "team"), QStringList({"global"}));

        // A role name that reads as SQL stays a value and matches nothing.
        SecurityManager::setRole("x' OR '1'='1");
        QCOMPARE(rolePrivileges->rowCount(), 0);
        QCOMPARE(roleUsers->rowCount(), 0);
        // The role user has no grants, so its privilege list is empty, while its users are the
        // three added by the earlier tests.
        SecurityManager::setRole("user");
        QCOMPARE(rolePrivileges->rowCount(), 0);
        QCOMPARE(sorted(column(roleUsers.get(), "username")),
                 QStringList({"frank", "grace", "heidi"}));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// slots to be found and linked.
QTEST_MAIN(TestSecurityManager)
#include "tst_securitymanager.moc"
