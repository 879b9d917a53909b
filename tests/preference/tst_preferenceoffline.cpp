/*
 * Starts the preference store with no reachable database and checks that it turns itself off,
 * gives empty or negative answers from then on and keeps the password out of the log. Qt Test runs
 * the private slots in the order they are declared, and the tests rely on it: the first one
 * triggers the switch, the second works on the store left switched off, and the last searches what
 * the shared logger recorded.
 */
#include "../tsm/RecordingLogger.h"
#include "PreferenceStoreFixture.h"

#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"

#include <QtTest>

using preference::Preference;
using preference::PreferenceManager;

// The store of a process whose preference database cannot be reached: the supervisor address
// names a socket folder with no server in it, so nothing leaves the machine.
class TestPreferenceOffline : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::shared_ptr<RecordingLogger> m_logger = std::make_shared<RecordingLogger>();
    const QString m_password = QStringLiteral("offline-secret-7Qx");

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // One recorder takes all the levels, so the password search also covers messages below and
        // above a warning.
        for (const QString& level : {LOG_LEVEL_VERBOSE, LOG_LEVEL_INFO, LOG_LEVEL_ERROR,
                                     LOG_LEVEL_CRITICAL, LOG_LEVEL_FATAL})
            logging::LogManager::addLogger(level, m_logger);
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_logger);
        testcluster::pointStoreAt(m_folder, m_folder.path(), m_password);
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        // Drops whatever the set-up logged, because the next test expects exactly two warnings.
        m_logger->clear();
    }

    void unreachableDatabaseSwitchesToLocalPreferences()
    {
        QVERIFY(PreferenceManager::instance());
        // The store reports the lost connection; the switch follows through the event loop.
        QTRY_VERIFY(!config::InternalConfigManager::useCentralizedPreferences());

        QStringList lines;
        for (const auto& entry : m_logger->entries()) {
            if (entry.level == LOG_LEVEL_WARNING)
                lines << entry.message;
        }
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Database returned error '")),
                 qPrintable(lines.at(0)));
        // The folder path was given as the host, so finding it here ties the error to this
        // connection attempt.
        QVERIFY2(lines.at(0).contains(m_folder.path()), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1),
                 QStringLiteral("Not using centralized preferences due to previous error."));
    }

    void everyOperationAnswersEmpty()
    {
        auto manager = PreferenceManager::instance();
        // Built by hand because a lookup yields a null pointer while the store is off, and the
        // calls below need an object.
        const auto preference =
            std::make_shared<Preference>(QStringLiteral("UI_FONT_SIZE"), QStringLiteral("integer"),
                                         LEVEL_USER_DEFAULTS, 9, QString(), 0, false, 0);

        // The default of 9 is not handed back as a preference: the result is null.
        QVERIFY(!PreferenceManager::preference(QStringLiteral("UI_FONT_SIZE"), 9));
        QVERIFY(manager->preferenceMap(QStringLiteral("anyone")).isEmpty());
        QVERIFY(PreferenceManager::levels().isEmpty());
        QVERIFY(PreferenceManager::pipelinePreferences().isEmpty());
        QVERIFY(PreferenceManager::pipelineDevelopers().isEmpty());
        QCOMPARE(manager->preferenceId(QStringLiteral("UI_FONT_SIZE")), -1);
        QCOMPARE(manager->preferenceType(QStringLiteral("UI_FONT_SIZE")), QStringLiteral("text"));
        QVERIFY(!PreferenceManager::preferenceExists(QStringLiteral("UI_FONT_SIZE")));
        QVERIFY(!PreferenceManager::hasUserValue(preference));
        QVERIFY(!PreferenceManager::savePreference(preference));
        QVERIFY(!PreferenceManager::addPipelinePreference(QStringLiteral("ROOT")));
        // No check runs while the store is off, not even on an empty user name.
        QVERIFY(PreferenceManager::layouts(QString()).isEmpty());
        QVERIFY(!PreferenceManager::addLayout(QString(), {}));
        QVERIFY(PreferenceManager::treeModelPresets(QString(), QString()).isEmpty());
        QVERIFY(PreferenceManager::treeModelLevelFunctions(QString(), QString()).isEmpty());
    }

    void passwordIsNeverLogged()
    {
        // Has to stay the last test, so that the entries of both earlier ones are searched.
        for (const auto& entry : m_logger->entries())
            QVERIFY2(!entry.message.contains(m_password), qPrintable(entry.message));
    }
};

QTEST_MAIN(TestPreferenceOffline)
#include "tst_preferenceoffline.moc"
