/*
 * Takes the database away from a running preference store and gives it back, by revoking and
 * restoring the login right of the store's role. The store must report the loss once, fall back to
 * local preferences, and return to central ones when a probe gets through. The inspector
 * connection logs in as another role, so it keeps working throughout.
 */
#include "../tsm/RecordingLogger.h"
#include "PreferenceStoreFixture.h"

#include "config/ICentralStore.h"
#include "database/ScopedSqlQuery.h"
#include "logging/LogManager.h"
#include "preference/CentralStore.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"

#include <QSignalSpy>
#include <QtTest>

using preference::PreferenceManager;

// The store of a process whose database goes away and comes back: central preferences switch to
// local ones while it is gone and back once a probe finds it again.
class TestPreferenceConnection : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::shared_ptr<RecordingLogger> m_logger = std::make_shared<RecordingLogger>();

    // PostgreSQL checks LOGIN only when a session starts, so a barred role shows up as a failure
    // at the store's next login.
    static void setLoginAllowed(bool allowed)
    {
        QVERIFY(testcluster::execDirect(allowed ? QStringLiteral("ALTER ROLE prefs LOGIN")
                                                : QStringLiteral("ALTER ROLE prefs NOLOGIN")));
    }

    // Null when no central store is registered or it is of another class, which initTestCase()
    // checks before the tests use it.
    static preference::CentralStore* store()
    {
        return qobject_cast<preference::CentralStore*>(config::ICentralStore::instance());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        QVERIFY(testcluster::inspector().isOpen());
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_logger);
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(store());
        // A short interval lets a probe run within the five seconds that the QTRY macros wait by
        // default.
        store()->setProbeInterval(50);
        QVERIFY(PreferenceManager::instance());
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
    }

    // The role's right outlives this process. A test that stops between revoking and restoring it
    // would otherwise leave later tests unable to log in.
    void cleanupTestCase() { setLoginAllowed(true); }

    void lostConnectionSwitchesToLocalAndBack()
    {
        QSignalSpy lost(store(), &config::ICentralStore::connectionLost);
        QSignalSpy restored(store(), &config::ICentralStore::connectionRestored);

        setLoginAllowed(false);
        QVERIFY(!PreferenceManager::addPreference(QStringLiteral("tstconn_key"), QString(),
                                                  QStringLiteral("text"), 1, 0));
        QCOMPARE(lost.count(), 1);
        // The signal is counted at once, but the switch may need the event loop, so this polls.
        QTRY_VERIFY(!config::InternalConfigManager::useCentralizedPreferences());
        QVERIFY(m_logger->messages().contains(
            QStringLiteral("Not using centralized preferences due to previous error.")));
        // Gone until it returns: a probe fails quietly.
        QVERIFY(!database::ScopedSqlQuery::probe());
        QCOMPARE(restored.count(), 0);
        QVERIFY(!config::InternalConfigManager::useCentralizedPreferences());

        setLoginAllowed(true);
        QTRY_COMPARE(restored.count(), 1);
        QTRY_VERIFY(config::InternalConfigManager::useCentralizedPreferences());
        QVERIFY(m_logger->messages().contains(QStringLiteral("Forcing centralized preferences.")));
        QVERIFY(PreferenceManager::addPreference(QStringLiteral("tstconn_key"), QString(),
                                                 QStringLiteral("text"), 1, 0));
        QVERIFY(PreferenceManager::removePreference(QStringLiteral("tstconn_key")));
    }
};

QTEST_MAIN(TestPreferenceConnection)
#include "tst_preferenceconnection.moc"
