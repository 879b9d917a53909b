// The security browser: empty while privileges are off (the default), and on a real SQLite
// privilege store once a test switches them on. The fixture adds to the generated database:
//   bob    viewer in global
//   carol  lead   in lighting and in comp
//   alice  lead   in lighting
//   the role "nobody" has no users.
#include "ShippedThemes.h"
#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"
#include "ui/widget/SecurityWidget.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using ui::widget::SecurityWidget;

namespace {

// Returns the texts of the column the view displays, top to bottom. A view that has no model yet
// counts as empty, so callers need not tell the two cases apart.
QStringList shown(const QListView* list)
{
    QStringList values;
    if (!list->model())
        return values;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        values << list->model()->index(row, list->modelColumn()).data().toString();
    return values;
}

// Takes its list by value, so the caller's copy keeps its order. It is used where the order of
// rows is not part of the check.
QStringList sorted(QStringList values)
{
    values.sort();
    return values;
}

} // namespace

// The tests depend on their order, which Qt Test takes from the declarations:
// emptyWhileSwitchedOff needs the untouched default, browsesTheStore switches privileges on, and
// screenshots relies on them still being on.
class TestSecurityWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // Finds a list by its object name. The result is null when the widget has no such child, and
    // callers use it unchecked.
    static QListView* list(const SecurityWidget& widget, const char* name)
    {
        return widget.findChild<QListView*>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        const QString templatePath = qEnvironmentVariable("SECURITY_DATABASE_TEMPLATE");
        QVERIFY2(QFileInfo::exists(templatePath), qPrintable(templatePath));
        const QString path = m_folder.filePath("securityLib.sqlite");
        // The tests write to a copy, so the generated template stays as it was.
        QVERIFY(QFile::copy(templatePath, path));
        // QFile::copy carries the permissions over, so a read-only template would give a copy that
        // refuses the inserts below.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        {
            // The inner scope ends the life of the database handle and its queries before
            // removeDatabase runs; Qt warns that the connection is still in use if any of them is
            // left.
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "fixture");
            database.setDatabaseName(path);
            QVERIFY(database.open());
            // Ids are given explicitly because the last statement refers to them as user, team,
            // role: (3, 1, 7) makes carol a lead in lighting. Team 0 gets no row here;
            // browsesTheStore sees it as global.
            for (const char* statement :
                 {"INSERT INTO teams (id, name, power) VALUES (1, 'lighting', 50), (2, 'comp', 5)",
                  "INSERT INTO roles (id, name) VALUES (6, 'viewer'), (7, 'lead'), (8, 'nobody')",
                  "INSERT INTO users (id, username) VALUES (1, 'alice'), (2, 'bob'), "
                  "(3, 'carol')",
                  "INSERT INTO user_to_team_to_role (\"user\", team, role) VALUES "
                  "(2, 0, 6), (3, 1, 7), (3, 2, 7), (1, 1, 7)"}) {
                // Qt's SQLite driver runs one statement per exec, hence the loop instead of one
                // long script.
                QSqlQuery query(database);
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
            }
            database.close();
        }
        QSqlDatabase::removeDatabase("fixture");
        SecurityManager::setDatabasePath(path);
    }

    // browsesTheStore leaves the switch on for the screenshots, so it is put back only after the
    // last test.
    void cleanupTestCase() { config::InternalConfigManager::setSecurityEnabled(false); }

    // Switched off (the default): six titled groups over empty lists, an empty role box, and
    // the store is never opened.
    void emptyWhileSwitchedOff()
    {
        QVERIFY(!config::InternalConfigManager::isSecurityEnabled());
        SecurityWidget widget;
        QStringList titles;
        for (const char* name : {"assignedPrivilegesGroup", "membershipGroup", "privilegesGroup",
                                 "usersGroup", "teamsGroup", "rolesGroup"})
            titles << widget.findChild<QGroupBox*>(QLatin1String(name))->title();
        QCOMPARE(titles, (QStringList{"Assigned Privileges", "Membership", "Privileges", "Users",
                                      "Teams", "Roles"}));
        QCOMPARE(widget.roleCombo()->count(), 0);
        const QList<QListView*> lists = widget.findChildren<QListView*>();
        QCOMPARE(lists.size(), 6);
        // A list may have no model or a model without rows; both count as empty.
        for (const QListView* view : lists)
            QVERIFY2(!view->model() || view->model()->rowCount() == 0,
                     qPrintable(view->objectName()));
        widget.roleSelected("lead"); // selecting does nothing either
        // Qt keeps connections by name for the whole process, so this check only means something
        // before browsesTheStore has opened the store.
        QVERIFY(!QSqlDatabase::contains("SecurityDB"));
    }

    // Through the test switch, on the real store.
    void browsesTheStore()
    {
        // Switched on before the widget is built, because its role box and lists are read straight
        // after construction.
        config::InternalConfigManager::setSecurityEnabled(true);
        SecurityWidget widget;
        QStringList roles;
        for (int i = 0; i < widget.roleCombo()->count(); ++i)
            roles << widget.roleCombo()->itemText(i);
        QVERIFY(roles.contains("viewer") && roles.contains("lead") && roles.contains("nobody"));
        QVERIFY(!roles.contains("no_user"));
        // Looks for a run of names instead of an exact list, which leaves room for other users as
        // long as none sorts between alice and carol.
        QVERIFY(sorted(shown(list(widget, "usersList"))).join(",").contains("alice,bob,carol"));
        QVERIFY(shown(list(widget, "teamsList")).contains("lighting"));
        QVERIFY(!shown(list(widget, "privilegesList")).isEmpty());

        widget.roleCombo()->setCurrentText("lead");
        QListView* users = list(widget, "membershipUserList");
        QListView* teams = list(widget, "membershipTeamList");
        // carol holds the role in two teams but is listed once.
        QCOMPARE(sorted(shown(users)), (QStringList{"alice", "carol"}));
        QCOMPARE(shown(teams), QStringList());

        // The row is looked up by name because the order of the users is not fixed.
        const int carol = shown(users).indexOf("carol");
        users->setCurrentIndex(users->model()->index(carol, 0));
        QCOMPARE(sorted(shown(teams)), (QStringList{"comp", "lighting"}));

        // Another role empties the teams until one of its users is picked.
        widget.roleCombo()->setCurrentText("viewer");
        QCOMPARE(shown(users), QStringList{"bob"});
        QCOMPARE(shown(teams), QStringList());
        users->setCurrentIndex(users->model()->index(0, 0));
        QCOMPARE(shown(teams), QStringList{"global"});

        // A role without users must also clear the team that was left from bob.
        widget.roleCombo()->setCurrentText("nobody");
        QCOMPARE(shown(users), QStringList());
        QCOMPARE(shown(teams), QStringList());
    }

    void screenshots_data() { addShippedThemeRows(); }

    void screenshots()
    {
        QFETCH(QString, theme);
        // The theme is applied before the widget exists, so the widget is built under it.
        QVERIFY(applyShippedTheme(theme));
        SecurityWidget widget;
        widget.resize(900, 560);
        widget.roleCombo()->setCurrentText("lead");
        QListView* users = list(widget, "membershipUserList");
        // Picking a user fills the team list too, so the picture shows no empty membership box.
        users->setCurrentIndex(users->model()->index(0, 0));
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Lets events still queued after the window appears, such as layout and paint, run before
        // the grab.
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        // The theme is part of the file name, so one data row does not overwrite the picture of
        // another.
        QVERIFY(widget.grab().save(folder + "/security-" + theme + ".png"));
    }
};

QTEST_MAIN(TestSecurityWidget)
#include "tst_securitywidget.moc"
