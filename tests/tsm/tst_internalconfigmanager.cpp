#include "RecordingLogger.h"
#include "config/InternalConfigManager.h"
#include "config/SupervisorQuestion.h"
#include "logging/LogManager.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// Set in the environment of a copy of this program that parses its own arguments and prints
// which settings stores it gets.
const char* const kSettingsProbe = "VORNUI_TEST_SETTINGS_PROBE";

QString describe(const std::shared_ptr<QSettings>& store)
{
    const QString format = store->format() == QSettings::NativeFormat ? QStringLiteral("native")
                                                                      : QStringLiteral("json");
    return format + ' ' + store->fileName();
}

int runSettingsProbe(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the program names itself at start-up; the native store is found by these names.
    QApplication::setApplicationName(config::APPLICATION_NAME);
    QApplication::setOrganizationName(config::ORGANIZATION_NAME);
    config::InternalConfigManager::processArguments(QApplication::arguments());
    const QString report = describe(config::InternalConfigManager::settings()) + '\n' +
                           describe(config::InternalConfigManager::settings(true)) + '\n';
    std::fputs(report.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class TestInternalConfigManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void logPathRightAfterConstruction();
    void internalValues();
    void commandLineValues();
    void anySubmitOptionIsFixedByItsFirstAnswer();
    void supervisorAddressIsAnnounced();
    void centralPreferencesStayOnWithoutAnAnswer();
    void switchingCentralPreferencesWarnsOncePerChange();
    void supervisorFlags_data();
    void supervisorFlags();
    void settingsStoreFollowsTheOptions_data();
    void settingsStoreFollowsTheOptions();
    void commandLineErrorsEndTheProgram_data();
    void commandLineErrorsEndTheProgram();

private:
    QProcess* startProbe(const QStringList& arguments);

    QTemporaryDir m_folder;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();
};

void TestInternalConfigManager::initTestCase()
{
    QVERIFY(m_folder.isValid());
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
}

void TestInternalConfigManager::cleanupTestCase()
{
    logging::LogManager::setDisabled(true);
}

void TestInternalConfigManager::logPathRightAfterConstruction()
{
    QCOMPARE(config::InternalConfigManager::internalValue(LOG_PATH_INTERNAL_NAME),
             QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/vornUI.log");
}

void TestInternalConfigManager::internalValues()
{
    QVERIFY_EXCEPTION_THROWN(
        config::InternalConfigManager::internalValue(config::VORN_DEFAULT_LOG_PATH_INTERNAL_NAME),
        exception::AssertionFailureError);
    config::InternalConfigManager::setInternalValue(config::VORN_DEFAULT_LOG_PATH_INTERNAL_NAME,
                                                    "/etc/vorn");
    QCOMPARE(
        config::InternalConfigManager::internalValue(config::VORN_DEFAULT_LOG_PATH_INTERNAL_NAME),
        QStringLiteral("/etc/vorn"));
}

void TestInternalConfigManager::commandLineValues()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folder.path()));
    config::InternalConfigManager::processArguments({"vornui", "-p", "jobs/job.pkl", "--submitJSON",
                                                     "/srv/job.json", "-j", "maya", "--submitDict",
                                                     "{'name': 'a b'}"});
    QVERIFY(QDir::setCurrent(before));

    using Manager = config::InternalConfigManager;
    QVERIFY(Manager::isSubmitPklSet());
    QCOMPARE(Manager::submitPkl(), QDir(m_folder.path()).filePath("jobs/job.pkl"));
    QCOMPARE(Manager::submitJSON(), QStringLiteral("/srv/job.json"));
    QCOMPARE(Manager::submitJobtype(), QStringLiteral("maya"));
    QCOMPARE(Manager::submitDict(), QStringLiteral("{'name': 'a b'}"));
    QVERIFY(!Manager::isNoStateSet());
}

void TestInternalConfigManager::anySubmitOptionIsFixedByItsFirstAnswer()
{
    using Manager = config::InternalConfigManager;
    Manager::processArguments({"vornui", "-f", "job.json"});
    QVERIFY(Manager::isAnySubmitOptionSet());
    Manager::processArguments({"vornui", "--nostate"});
    QVERIFY(!Manager::isSubmitJSONSet());
    QCOMPARE(Manager::submitJSON(), QString());
    QVERIFY(Manager::isNoStateSet());
    QVERIFY(Manager::isAnySubmitOptionSet());
}

void TestInternalConfigManager::supervisorAddressIsAnnounced()
{
    QSignalSpy announced(config::InternalConfigManager::instance().get(),
                         &config::InternalConfigManager::supervisorAddressUpdated);
    config::InternalConfigManager::setSupervisorAddress("127.0.0.1");
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(config::InternalConfigManager::supervisorAddress(), QStringLiteral("127.0.0.1"));
}

void TestInternalConfigManager::centralPreferencesStayOnWithoutAnAnswer()
{
    QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
    QVERIFY(!config::InternalConfigManager::centralizedDisabledBySupervisor());
    QVERIFY(!config::InternalConfigManager::isSecurityEnabled());
}

void TestInternalConfigManager::switchingCentralPreferencesWarnsOncePerChange()
{
    using Manager = config::InternalConfigManager;
    QVERIFY(Manager::useCentralizedPreferences());
    m_warnings->clear();

    Manager::setUseCentralizedPreferences(true);
    QCOMPARE(m_warnings->messages(), QStringList());
    Manager::setUseCentralizedPreferences(false);
    Manager::setUseCentralizedPreferences(false);
    QCOMPARE(m_warnings->messages(),
             QStringList{"Not using centralized preferences due to previous error."});
    QVERIFY(!Manager::useCentralizedPreferences());
    QVERIFY(!Manager::centralizedDisabledBySupervisor());

    Manager::setUseCentralizedPreferences(true);
    QCOMPARE(m_warnings->messages().last(), QStringLiteral("Forcing centralized preferences."));
    QCOMPARE(m_warnings->messages().size(), 2);
}

void TestInternalConfigManager::supervisorFlags_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("disabled");

    QTest::newRow("the bit alone") << "262144" << true;
    QTest::newRow("the bit with another") << "262145" << true;
    QTest::newRow("all lower bits") << "262143" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("higher bit only") << "524288" << false;
    QTest::newRow("not a number") << "disable_central_prefs" << false;
    QTest::newRow("hexadecimal is not decimal") << "0x40000" << false;
    QTest::newRow("empty") << "" << false;
}

void TestInternalConfigManager::supervisorFlags()
{
    QFETCH(QString, flags);
    QFETCH(bool, disabled);
    QCOMPARE(config::centralPreferencesDisabledByFlags(flags), disabled);
}

QProcess* TestInternalConfigManager::startProbe(const QStringList& arguments)
{
    auto* probe = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kSettingsProbe, "1");
    environment.insert("XDG_CONFIG_HOME", m_folder.filePath("config-home"));
    probe->setProcessEnvironment(environment);
    probe->setWorkingDirectory(m_folder.path());
    probe->start(QCoreApplication::applicationFilePath(), arguments);
    return probe;
}

void TestInternalConfigManager::settingsStoreFollowsTheOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("withoutForce");
    QTest::addColumn<QString>("withForce");

    const QString perUser = "json {folder}/config-home/Tesmar/vornui.json";
    const QString given = "json {folder}/prefs/mine.json";
    QTest::newRow("no options") << QStringList() << perUser << perUser;
    QTest::newRow("nostate") << QStringList{"--nostate"}
                             << "native {folder}/config-home/Tesmar/Vorn.conf" << perUser;
    QTest::newRow("relative config") << QStringList{"-c", "prefs/mine.json"} << given << given;
    QTest::newRow("config and nostate")
        << QStringList{"-n", "--config", "prefs/mine.json"} << given << given;
}

void TestInternalConfigManager::settingsStoreFollowsTheOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, withoutForce);
    QFETCH(QString, withForce);

    QProcess* probe = startProbe(arguments);
    QVERIFY(probe->waitForFinished(30000));
    QCOMPARE(probe->exitCode(), 0);
    const QString expected =
        QString(withoutForce + '\n' + withForce + '\n').replace("{folder}", m_folder.path());
    QCOMPARE(QString::fromUtf8(probe->readAllStandardOutput()), expected);
}

void TestInternalConfigManager::commandLineErrorsEndTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("missing value") << QStringList{"-p"} << "Missing value after '-p'.";
}

void TestInternalConfigManager::commandLineErrorsEndTheProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QProcess* probe = startProbe(arguments);
    QVERIFY(probe->waitForFinished(30000));
    QCOMPARE(probe->exitCode(), 1);
    QVERIFY(probe->readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromUtf8(probe->readAllStandardError()).contains(message));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kSettingsProbe))
        return runSettingsProbe(argc, argv);
    QApplication app(argc, argv);
    TestInternalConfigManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_internalconfigmanager.moc"
