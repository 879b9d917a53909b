#include "StandInFarm.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "util/Constants.h"
#include "util/StringConversion.h"
#include "util/SupervisorInformation.h"

#include "VnRequests.h"

#include <QSignalSpy>
#include <QtTest>

// Lets the enum travel through QVariant, which the QFETCH column of versionCheck needs. The macro
// has to stand outside the namespaces.
Q_DECLARE_METATYPE(util::SupervisorCompatibility)

namespace {

std::shared_ptr<config::IConfig> information()
{
    return config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION);
}

} // namespace

// The supervisor's description, kept from its ping, and the window title built from it. The
// supervisor is the stand-in farm.
class TestSupervisorInformation : public QObject
{
    Q_OBJECT

private:
    // Declared before the farm, so it is destroyed after it: members go in reverse order.
    QTemporaryDir m_folder;
    std::unique_ptr<vornfarm::Farm> m_farm;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Directs the settings to a file in the temporary folder before the farm starts and the
        // slots use the configuration.
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
    }

    void cleanup()
    {
        // Runs after failed slots as well, so a delay, fault or version set for one ping cannot
        // spoil the next test.
        for (const char* key : {"delay_ms.400", "fault.400", "version_text"})
            m_farm->set(key, QString());
        // Zero means no override, as refreshLeavesNoOverrideBehind shows.
        vn_set_client_timeout(0);
    }

    void parsesThePingText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected");

        const QVariantMap empty;
        // The host passed to the parser stands in for the address; the other four keys exist but
        // are empty.
        QTest::newRow("no text: the host alone") << QString()
                                                 << QVariantMap{{"address", "farm01"},
                                                                {"macaddress", ""},
                                                                {"version", ""},
                                                                {"build", ""},
                                                                {"os", ""}};
        // A double blank, a tab and a triple blank each separate just one pair of fields. The
        // first five fields are kept, and the address in the text wins over the host argument.
        QTest::newRow("eleven fields separated by runs of white space")
            << "10.0.0.5  aa:bb:cc:dd:ee:ff\t7.5-1 23286   Linux a b c d e f"
            << QVariantMap{{"address", "10.0.0.5"},
                           {"macaddress", "aa:bb:cc:dd:ee:ff"},
                           {"version", "7.5-1"},
                           {"build", "23286"},
                           {"os", "Linux"}};
        // One field short of eleven, the whole text is rejected: the result is an empty map, not a
        // partly filled one.
        QTest::newRow("ten fields are too few")
            << "10.0.0.5 mac 7.5-1 23286 Linux a b c d e" << empty;
        // The same ten words as above, but the empty field before the blank brings the count to
        // eleven. The text is therefore accepted, with every value one key further on: the address
        // is empty and the build lands under "os".
        QTest::newRow("leading blank counts as an empty field")
            << " 10.0.0.5 mac 7.5-1 23286 Linux a b c d e"
            << QVariantMap{{"address", ""},
                           {"macaddress", "10.0.0.5"},
                           {"version", "mac"},
                           {"build", "7.5-1"},
                           {"os", "23286"}};
    }

    void parsesThePingText()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        QCOMPARE(util::parseSupervisorInformation(QStringLiteral("farm01"), text), expected);
    }

    void titleWithoutInformation()
    {
        // Holds only while nothing has stored information yet, so this slot must stay ahead of
        // those that set a supervisor.
        QVERIFY(!config::ConfigManager::contains(VORN_SUPERVISOR_INFORMATION));
        // Version and address are both missing, which leaves the blank before the colon and the
        // one after it.
        QCOMPARE(util::windowTitle(), QStringLiteral("7.5-2-23286 [Supervisor : ]"));
        QVERIFY(util::supervisorAboutRows().isEmpty());
        // Kept in memory only, whatever the environment says.
        QCOMPARE(information()->configType(), CONFIG_TYPE_MEMORY);
        QVERIFY(!information()->isEnvironmentOverrideEnabled());
    }

    void refreshKeepsWhatTheSupervisorReports()
    {
        util::setSupervisor(QStringLiteral("127.0.0.1"));
        vn_set_client_timeout(4321);
        // The spies start after setSupervisor, which pings and stores on its own account, so the
        // counts below belong to the refresh alone.
        QSignalSpy changed(information().get(), &config::IConfig::valueChanged);
        QSignalSpy addressUpdated(config::InternalConfigManager::instance().get(),
                                  &config::InternalConfigManager::supervisorAddressUpdated);

        QVERIFY(util::refreshSupervisorInformation());

        QCOMPARE(vn_client_timeout(), 4321); // restored
        const QVariantMap kept = information()->value().toMap();
        QCOMPARE(kept.value("address"), QVariant("127.0.0.1"));
        QCOMPARE(kept.value("version"), QVariant("7.5-1"));
        QCOMPARE(kept.value("build"), QVariant("100"));
        QCOMPARE(kept.value("os"), QVariant("Linux"));
        QVERIFY(!kept.value("macaddress").toString().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(addressUpdated.count(), 1);
        QCOMPARE(config::InternalConfigManager::supervisorAddress(), QStringLiteral("127.0.0.1"));
    }

    // Without an override the refresh leaves none behind: the configured time-out stays live.
    void refreshLeavesNoOverrideBehind()
    {
        util::setSupervisor(QStringLiteral("127.0.0.1"));
        vn_set_client_timeout(0);
        QVERIFY(util::refreshSupervisorInformation());
        // Looks at the override itself, not the effective time-out. Putting back the effective
        // value after the ping would pin it as an override, and later changes to the configured
        // one would have no effect.
        QCOMPARE(vn_client_timeout_override(), 0);
    }

    // While the ping is out the client library waits 1 ms for the connection and 1000 ms per
    // step (which also tells job fetches to stand aside), whatever its own time-out is.
    void pingRunsUnderTheShortTimeOut()
    {
        const QVariantMap before{{"address", "127.0.0.1"}, {"version", "7.5-1"}};
        information()->setValue(before);
        vn_set_client_timeout(30000);
        // The answer takes 1500 ms: longer than the 1000 ms step, far shorter than the 30000 ms
        // set above. The refresh can therefore fail only if the short time-out really is in force.
        QVERIFY(m_farm->set("delay_ms.400", "1500"));

        QVERIFY(!util::refreshSupervisorInformation());

        QCOMPARE(vn_client_timeout(), 30000);
        // A failed ping must not wipe or partly overwrite what an earlier one reported.
        QCOMPARE(information()->value().toMap(), before);
    }

    void setSupervisorPointsTheLibraryAtTheAddress()
    {
        // Emptied first, so the version read below can only come from the ping that setSupervisor
        // sends.
        information()->setValue(QVariantMap());
        QVERIFY(m_farm->set("version_text", "7.10-2"));
        QVERIFY(util::setSupervisor(QStringLiteral("localhost")));
        // The library keeps the name as it was asked for, while the configuration takes the
        // reported address.
        QCOMPARE(util::fromVnString(vn_supervisor_host_override()), QStringLiteral("localhost"));
        // The address the supervisor reports replaces the one asked for.
        QCOMPARE(config::InternalConfigManager::supervisorAddress(), QStringLiteral("127.0.0.1"));
        const QString version = information()->value().toMap().value("version").toString();
        QCOMPARE(version, QStringLiteral("7.10-2"));
        QCOMPARE(util::supervisorCompatibility(version), util::SupervisorCompatibility::Compatible);
    }

    void unansweredPingKeepsTheInformation()
    {
        const QVariantMap before{{"address", "127.0.0.1"}, {"version", "7.5-1"}};
        information()->setValue(before);
        QVERIFY(m_farm->set("fault.400", "close"));
        vn_set_client_timeout(2500);

        QVERIFY(!util::setSupervisor(QStringLiteral("127.0.0.1")));

        QCOMPARE(information()->value().toMap(), before);
        // The time-out must be restored on the failure path too.
        QCOMPARE(vn_client_timeout(), 2500);
    }

    void titleNamesTheSupervisorHost()
    {
        // Neither "hostname" nor "releaseString" is given; building the title works them out and
        // adds them to the entry.
        information()->setValue(QVariantMap{{"address", "localhost"}, {"version", "7.5-1"}});
        QSignalSpy changed(information().get(), &config::IConfig::valueChanged);

        QCOMPARE(util::windowTitle(), QStringLiteral("7.5-2-23286 [Supervisor 7.5-1: localhost]"));

        const QVariantMap kept = information()->value().toMap();
        QCOMPARE(kept.value("hostname"), QVariant("localhost"));
        QCOMPARE(kept.value("releaseString"), QVariant("7.5-2"));
        // Code that rebuilds the title on valueChanged would otherwise set itself off again.
        QCOMPARE(changed.count(), 0); // stored back without announcing
    }

    void aboutRows()
    {
        information()->setValue(QVariantMap{{"address", "10.0.0.5"}, {"version", "7.5-1"}});
        const QList<QPair<QString, QString>> expected = {{"Supervisor", "10.0.0.5"},
                                                         {"Supervisor Version", "7.5-1"}};
        QCOMPARE(util::supervisorAboutRows(), expected);
        // Without an address its row is left out, not shown empty.
        information()->setValue(QVariantMap{{"version", "7.5-1"}});
        QCOMPARE(util::supervisorAboutRows(),
                 (QList<QPair<QString, QString>>{{"Supervisor Version", "7.5-1"}}));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<util::SupervisorCompatibility>("expected");
        using C = util::SupervisorCompatibility;
        QTest::newRow("7.5-1 passes") << "7.5-1" << C::Compatible;
        QTest::newRow("7.4-9 is too old") << "7.4-9" << C::Incompatible;
        QTest::newRow("8.0-0 passes") << "8.0-0" << C::Compatible;
        // The parts are compared as numbers, 10 against 5; compared as text, "7.10" would sort
        // before "7.5".
        QTest::newRow("7.10 is newer than 7.5") << "7.10-2" << C::Compatible;
        QTest::newRow("7.05 is 7.5") << "7.05-1" << C::Compatible;
        QTest::newRow("6.12-1 is too old") << "6.12-1" << C::Incompatible;
        QTest::newRow("1.0-0 is a supervisor, too old") << "1.0-0" << C::Incompatible;
        // A major number of 0 is treated as no supervisor at all, whereas 1.0-0 above is a real
        // but outdated one.
        QTest::newRow("0.9-1 counts as none") << "0.9-1" << C::NotFound;
        // The part after the hyphen is required, even though the minimum itself is written without
        // it.
        QTest::newRow("bare 7.5 does not match") << "7.5" << C::NotFound;
        QTest::newRow("text before the number") << "v7.5-1" << C::NotFound;
        QTest::newRow("no version") << "" << C::NotFound;
        // The first number does not fit a 32-bit int. It must end as NotFound and not wrap round
        // to some other version.
        QTest::newRow("out of range") << "99999999999.5-1" << C::NotFound;
    }

    void versionCheck()
    {
        QFETCH(QString, version);
        QFETCH(util::SupervisorCompatibility, expected);
        QCOMPARE(util::supervisorCompatibility(version), expected);
    }

    void minimumVersionText()
    {
        QCOMPARE(util::minimumSupervisorVersionText(), QStringLiteral("7.5"));
    }

    void localSupervisorProgram()
    {
        QCOMPARE(util::localSupervisorExecutablePath(),
                 QStringLiteral("/usr/local/tsm/vorn/sbin/supervisor"));
    }
};

QTEST_MAIN(TestSupervisorInformation)
#include "tst_supervisorinformation.moc"
