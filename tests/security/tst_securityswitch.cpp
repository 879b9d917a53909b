#include "config/InternalConfigManager.h"
#include "lib/SecurityManager.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

// With the checks switched off (the default) the store answers yes without being opened: it
// points at a file that does not exist, which the first real use would report.
class TestSecuritySwitch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(!config::InternalConfigManager::isSecurityEnabled());
        SecurityManager::setDatabasePath(m_folder.filePath("missing.sqlite"));
    }

    void answersYesWithoutOpeningTheStore_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("privilege");
        QTest::addColumn<QString>("level");
        QTest::newRow("admin") << "anyone"
                               << "VORN_ADMIN"
                               << "Admin";
        QTest::newRow("unknown level") << "anyone"
                                       << "VORNUI_VIEW_JOB_LIST"
                                       << "Superuser";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void answersYesWithoutOpeningTheStore()
    {
        QFETCH(QString, user);
        QFETCH(QString, privilege);
        QFETCH(QString, level);
        QVERIFY(SecurityManager::userExists(user));
        QVERIFY(SecurityManager::hasPrivilege(privilege, level, user));
        QVERIFY(!QSqlDatabase::contains("SecurityDB"));
        QVERIFY(!QFile::exists(m_folder.filePath("missing.sqlite")));
    }
};

QTEST_MAIN(TestSecuritySwitch)
#include "tst_securityswitch.moc"
