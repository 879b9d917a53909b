#include "TestSeal.h"

#include "config/ConfigManager.h"
#include "config/InternalConfigManager.h"
#include "preference/CentralStore.h"
#include "preference/PreferenceManager.h"
#include "util/SupervisorInformation.h"

#include "VnConfig.h"
#include "VnRequests.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Every address a farm, its proxy or the preference database answers on by default.
const QList<quint16> kDefaultPorts = {50001, 50002, 50011, 50055, 50555, 50556, 44444};
constexpr quint16 kSupervisorPort = 50001;

} // namespace

// A test that names no farm reaches none: with listeners on every default farm address (in a
// private network of the test's own, where those ports are surely free), the configuration
// manager's first use, the supervisor look-up and the preference store run as any test runs
// them, and nothing arrives. The last case shows that the listeners do see a contact.
class TestTestSeal : public QObject
{
    Q_OBJECT

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    QUdpSocket m_discovery;

    QTcpServer* server(quint16 port)
    {
        for (const auto& server : m_servers) {
            if (server->serverPort() == port)
                return server.get();
        }
        return nullptr;
    }

    // Connections wait in the listen queue whether or not the event loop ran.
    void verifyNothingArrived()
    {
        for (const auto& server : m_servers) {
            QVERIFY2(!server->hasPendingConnections() && !server->waitForNewConnection(0),
                     qPrintable(QStringLiteral("contacted on port %1").arg(server->serverPort())));
        }
        QVERIFY2(!m_discovery.hasPendingDatagrams(), "a datagram reached the discovery port");
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(qgetenv("VORNFARM_SANDBOX"), QByteArray("1"));
        for (quint16 port : kDefaultPorts) {
            auto server = std::make_unique<QTcpServer>();
            QVERIFY2(
                server->listen(QHostAddress::LocalHost, port),
                qPrintable(QStringLiteral("port %1: %2").arg(port).arg(server->errorString())));
            m_servers.push_back(std::move(server));
        }
        // Any address: a discovery broadcast loops back to lo in this network.
        QVERIFY(m_discovery.bind(QHostAddress::AnyIPv4, kSupervisorPort));
    }

    void settingsAndFoldersAreTheTestsOwn()
    {
        const QString folder = QString::fromLocal8Bit(testseal::folder());
        QVERIFY(!folder.isEmpty() && QDir(folder).exists());
        QVERIFY(testseal::closedPort() > 0 && !kDefaultPorts.contains(testseal::closedPort()));
        for (auto location : {QStandardPaths::HomeLocation, QStandardPaths::ConfigLocation,
                              QStandardPaths::GenericDataLocation, QStandardPaths::CacheLocation,
                              QStandardPaths::RuntimeLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            QVERIFY2(path.startsWith(folder + QLatin1Char('/')), qPrintable(path));
        }
        const QString settingsFile = config::InternalConfigManager::settings()->fileName();
        QVERIFY2(settingsFile.startsWith(folder + QLatin1Char('/')), qPrintable(settingsFile));
        const QString vnConf = QFile::decodeName(qgetenv("VN_CONFIG_DIR")) + "/vn.conf";
        QVERIFY2(vnConf.startsWith(folder + QLatin1Char('/')) && QFile::exists(vnConf),
                 qPrintable(vnConf));
        QVERIFY(qEnvironmentVariableIsEmpty("VN_DOMAIN"));
        // ctest sets this as a developer's shell might; the seal drops it.
        QVERIFY(qEnvironmentVariableIsEmpty("VORNUI_VORN_OVERRIDE_SUPERVISOR"));
    }

    void configurationManagerAsksNoFarm()
    {
        // The first use asks the supervisor for its flags; nobody answers, so nothing is off.
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        QVERIFY(!config::InternalConfigManager::centralizedDisabledBySupervisor());
        QVERIFY(!util::refreshSupervisorInformation());
        QVERIFY(config::InternalConfigManager::supervisorAddress().isEmpty());
        VnConfig supervisorConfig;
        QVERIFY(!vn_request_supervisor_config(supervisorConfig));
        verifyNothingArrived();
    }

    void preferenceStoreReachesNoServer()
    {
        // No supervisor answered, so the store has no host: libpq's default server is sealed too.
        preference::registerCentralStore();
        QVERIFY(preference::PreferenceManager::instance());
        QTRY_VERIFY_WITH_TIMEOUT(!config::InternalConfigManager::useCentralizedPreferences(),
                                 30000);
        config::ConfigManager::load();
        QVERIFY(!preference::PreferenceManager::preferenceExists(QStringLiteral("UI_FONT_SIZE")));
        verifyNothingArrived();
    }

    void loopbackSupervisorNamedByTheTestIsClosed()
    {
        // As the tests that name their supervisor "127.0.0.1" without starting a farm.
        QVERIFY(!util::setSupervisor(QStringLiteral("127.0.0.1")));
        VnString pingText;
        QVERIFY(!vn_ping_supervisor(pingText, VnString("127.0.0.1")));
        verifyNothingArrived();
    }

    void listenersSeeAContact_data()
    {
        QTest::addColumn<quint16>("port");
        for (quint16 port : kDefaultPorts)
            QTest::addRow("%d", port) << port;
    }

    void listenersSeeAContact()
    {
        QFETCH(quint16, port);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(10000));
        QVERIFY(server(port)->waitForNewConnection(10000));
        delete server(port)->nextPendingConnection();
    }

    void unsealedClientReachesTheDefaultSupervisor()
    {
        // What every test did before the seal: a client library left to its default port.
        QTemporaryDir configFolder;
        QVERIFY(configFolder.isValid());
        QFile file(configFolder.filePath(QStringLiteral("vn.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray sealedFolder = qgetenv("VN_CONFIG_DIR");
        qputenv("VN_CONFIG_DIR", QFile::encodeName(configFolder.path()));
        vn_set_supervisor_host_override(VnString());
        vn_set_thread_client_timeout(500);
        VnConfig supervisorConfig;
        vn_request_supervisor_config(supervisorConfig);
        vn_set_thread_client_timeout(0);
        qputenv("VN_CONFIG_DIR", sealedFolder);
        QVERIFY(server(kSupervisorPort)->waitForNewConnection(10000));

        QUdpSocket sender;
        QVERIFY(sender.writeDatagram("x", 1, QHostAddress::LocalHost, kSupervisorPort) == 1);
        QTRY_VERIFY(m_discovery.hasPendingDatagrams());
    }
};

// The test always runs in a private network (the farm tests' sandbox): the default ports may be
// taken on the machine, by a farm this test must not talk to either.
int main(int argc, char** argv)
{
    if (qgetenv("VORNFARM_SANDBOX") != "1") {
        char self[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            std::perror("cannot find this test's executable");
            return 1;
        }
        testseal::release();
        std::vector<char*> arguments = {const_cast<char*>("sh"),
                                        const_cast<char*>(VORNFARM_SANDBOX_SCRIPT),
                                        const_cast<char*>("/etc/hosts"), self};
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execvp("sh", arguments.data());
        std::perror("cannot start the network sandbox");
        return 1;
    }
    QApplication app(argc, argv);
    TestTestSeal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testseal.moc"
