#include "LoopbackSupervisor.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "util/Constants.h"
#include "util/StringConversion.h"
#include "util/SupervisorInformation.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>

Q_DECLARE_METATYPE(util::SupervisorCompatibility)

namespace {

const QByteArray kIntroText = "7.5-1 23286 Linux x86_64 cpus=8 mem=64 jobs=12 workers=40 up=3d";

std::shared_ptr<config::IConfig> information()
{
    return config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION);
}

// A port on loopback that nothing listens on.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

// The supervisor's description, kept from its ping, and the window title built from it. The
// supervisor is a loopback stand-in of the test's own.
class TestSupervisorInformation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_clientFolder;
    std::atomic<int> m_timeoutDuringPing{0};
    std::unique_ptr<LoopbackSupervisor> m_supervisor;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_clientFolder.isValid());
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
        m_supervisor = std::make_unique<LoopbackSupervisor>(
            [this](const VnMessage& request, VnMessage& reply) {
                if (request.tag() == VnTagPing) {
                    m_timeoutDuringPing = vn_client_timeout();
                    LoopbackSupervisor::answerPing(reply, kIntroText);
                }
            });
        QVERIFY(m_supervisor->port() > 0);
        QVERIFY(m_supervisor->writeClientConfig(m_clientFolder));
    }

    void parsesThePingText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected");

        const QVariantMap empty;
        QTest::newRow("no text: the host alone") << QString()
                                                 << QVariantMap{{"address", "farm01"},
                                                                {"macaddress", ""},
                                                                {"version", ""},
                                                                {"build", ""},
                                                                {"os", ""}};
        QTest::newRow("eleven fields separated by runs of white space")
            << "10.0.0.5  aa:bb:cc:dd:ee:ff\t7.5-1 23286   Linux a b c d e f"
            << QVariantMap{{"address", "10.0.0.5"},
                           {"macaddress", "aa:bb:cc:dd:ee:ff"},
                           {"version", "7.5-1"},
                           {"build", "23286"},
                           {"os", "Linux"}};
        QTest::newRow("ten fields are too few")
            << "10.0.0.5 mac 7.5-1 23286 Linux a b c d e" << empty;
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
        QVERIFY(!config::ConfigManager::contains(VORN_SUPERVISOR_INFORMATION));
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
        QSignalSpy changed(information().get(), &config::IConfig::valueChanged);
        QSignalSpy addressUpdated(config::InternalConfigManager::instance().get(),
                                  &config::InternalConfigManager::supervisorAddressUpdated);
        const int pingsBefore = m_supervisor->requestCount(VnTagPing);

        QVERIFY(util::refreshSupervisorInformation());

        QCOMPARE(m_supervisor->requestCount(VnTagPing), pingsBefore + 1);
        // Fetches tell a refresh by the 1 ms time-out; the time-out is restored afterwards.
        QCOMPARE(m_timeoutDuringPing.load(), 1);
        QCOMPARE(vn_client_timeout(), 4321);
        const QVariantMap kept = information()->value().toMap();
        QCOMPARE(kept.value("address"), QVariant("127.0.0.1"));
        QCOMPARE(kept.value("version"), QVariant("7.5-1"));
        QCOMPARE(kept.value("build"), QVariant("23286"));
        QCOMPARE(kept.value("os"), QVariant("Linux"));
        QVERIFY(!kept.value("macaddress").toString().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(addressUpdated.count(), 1);
        QCOMPARE(config::InternalConfigManager::supervisorAddress(), QStringLiteral("127.0.0.1"));
        vn_set_client_timeout(0);
    }

    void setSupervisorPointsTheLibraryAtTheAddress()
    {
        information()->setValue(QVariantMap());
        QVERIFY(util::setSupervisor(QStringLiteral("localhost")));
        QCOMPARE(util::fromVnString(vn_supervisor_host_override()), QStringLiteral("localhost"));
        // The address the supervisor reports replaces the one asked for.
        QCOMPARE(config::InternalConfigManager::supervisorAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(information()->value().toMap().value("version"), QVariant("7.5-1"));
    }

    void unansweredPingKeepsTheInformation()
    {
        const QVariantMap before{{"address", "127.0.0.1"}, {"version", "7.5-1"}};
        information()->setValue(before);
        QTemporaryDir otherClient;
        QVERIFY(otherClient.isValid());
        QFile conf(QDir(otherClient.path()).filePath("vn.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("supervisor_port = " + QByteArray::number(closedPort()) + "\n");
        conf.close();
        qputenv("VN_CONFIG_DIR", QFile::encodeName(otherClient.path()));
        vn_set_client_timeout(2500);

        QVERIFY(!util::setSupervisor(QStringLiteral("127.0.0.1")));

        QCOMPARE(information()->value().toMap(), before);
        QCOMPARE(vn_client_timeout(), 2500);
        vn_set_client_timeout(0);
        QVERIFY(m_supervisor->writeClientConfig(m_clientFolder));
    }

    void titleNamesTheSupervisorHost()
    {
        information()->setValue(QVariantMap{{"address", "localhost"}, {"version", "7.5-1"}});
        QSignalSpy changed(information().get(), &config::IConfig::valueChanged);

        QCOMPARE(util::windowTitle(), QStringLiteral("7.5-2-23286 [Supervisor 7.5-1: localhost]"));

        const QVariantMap kept = information()->value().toMap();
        QCOMPARE(kept.value("hostname"), QVariant("localhost"));
        QCOMPARE(kept.value("releaseString"), QVariant("7.5-2"));
        QCOMPARE(changed.count(), 0); // stored back without announcing
    }

    void aboutRows()
    {
        information()->setValue(QVariantMap{{"address", "10.0.0.5"}, {"version", "7.5-1"}});
        const QList<QPair<QString, QString>> expected = {{"Supervisor", "10.0.0.5"},
                                                         {"Supervisor Version", "7.5-1"}};
        QCOMPARE(util::supervisorAboutRows(), expected);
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
        QTest::newRow("7.10 is newer than 7.5") << "7.10-2" << C::Compatible;
        QTest::newRow("7.05 is 7.5") << "7.05-1" << C::Compatible;
        QTest::newRow("6.12-1 is too old") << "6.12-1" << C::Incompatible;
        QTest::newRow("1.0-0 is a supervisor, too old") << "1.0-0" << C::Incompatible;
        QTest::newRow("0.9-1 counts as none") << "0.9-1" << C::NotFound;
        QTest::newRow("bare 7.5 does not match") << "7.5" << C::NotFound;
        QTest::newRow("text before the number") << "v7.5-1" << C::NotFound;
        QTest::newRow("no version") << "" << C::NotFound;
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
