/*
 * Tests the process-wide configuration manager: its internal values, command line parsing, choice
 * of settings store, central preference question and fixed font. Tests that need a fresh manager,
 * or a program that ends on an error, start a copy of this executable with a probe variable set.
 * main looks for that variable before it builds any test, and the copy reports through stdout and
 * its exit code. The other tests share one process and one manager, so their order matters: the
 * test that switches central preferences starts from the state which the silent supervisor test
 * leaves behind.
 */
#include "RecordingLogger.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/InternalConfigManager.h"
#include "config/SupervisorQuestion.h"
#include "config/pack/MemoryConfig.h"
#include "logging/LogManager.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include "VnCompress.h"
#include "VnConfig.h"
#include "VnMessage.h"
#include "VnRequests.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstdio>
#include <future>
#include <thread>

namespace {

// Set in the environment of a copy of this program that parses its own arguments and prints
// which settings stores it gets.
const char* const kSettingsProbe = "VORNUI_TEST_SETTINGS_PROBE";

// Any format other than NativeFormat is reported as "json", so the number Qt gives a registered
// format need not be known here. A line looks like "json /tmp/x/prefs/mine.json" and is compared
// as a whole by settingsStoreFollowsTheOptions.
QString describe(const std::shared_ptr<QSettings>& store)
{
    const QString format = store->format() == QSettings::NativeFormat ? QStringLiteral("native")
                                                                      : QStringLiteral("json");
    return format + ' ' + store->fileName();
}

// Set in the environment of a copy that asks a loopback supervisor once; the value is the
// supervisor's "supervisor_flags" option, or "<none>" for a configuration without it.
const char* const kFlagsProbe = "VORNUI_TEST_FLAGS_PROBE";
// Makes a copy run runBatchProbe; main tests only whether the variable is set, so the "1" given to
// it has no meaning.
const char* const kBatchProbe = "VORNUI_TEST_BATCH_PROBE";
// Leaves the option out of the reply altogether, which is a different case from sending it with
// the value "0".
const QString kNoFlags = QStringLiteral("<none>");

// Points the client library at loopback supervisors only: a vn.conf naming the host once per
// attempt and the port, and a private temporary folder for its cache files.
void useLoopbackSupervisor(const QString& folder, quint16 port, int attempts = 1)
{
    // QFile::open creates no missing folders, so the folder for vn.conf has to exist before the
    // file is opened.
    QDir(folder).mkpath("vn-config");
    QDir(folder).mkpath("vn-tmp");
    QFile file(QDir(folder).filePath("vn-config/vn.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QStringList hosts;
    for (int attempt = 0; attempt < attempts; ++attempt)
        hosts.append("127.0.0.1");
    file.write(QStringLiteral("supervisor_host = %1\nsupervisor_port = %2\n")
                   .arg(hosts.join(','))
                   .arg(port)
                   .toUtf8());
    // Child processes inherit these variables too, since startProbe copies the environment of this
    // process.
    qputenv("VN_CONFIG_DIR", QDir(folder).filePath("vn-config").toUtf8());
    qputenv("TMPDIR", QDir(folder).filePath("vn-tmp").toUtf8());
    // A value inherited from the machine running the tests could name another supervisor than
    // vn.conf does.
    qunsetenv("VN_SUPERVISOR");
    qunsetenv("VN_DOMAIN");
}

// TCP may deliver the bytes in pieces, so this loops until length bytes are in. It waits only when
// nothing is buffered, and the ten seconds apply to each wait, not to the whole read. On a
// time-out, a closed connection or a read error it returns false, with the buffer possibly filled
// in part.
bool readExactly(QTcpSocket& socket, char* bytes, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
            return false;
        const qint64 got = socket.read(bytes + done, length - done);
        if (got < 0)
            return false;
        done += got;
    }
    return true;
}

// Answers one configuration request with a configuration holding the given flags.
void answerOneConfigRequest(QTcpServer& server, const QString& flags)
{
    // The supervisor thread runs no event loop, so every socket step in this function uses the
    // blocking waitFor calls.
    if (!server.waitForNewConnection(10000))
        return;
    // The server is the socket's Qt parent. Deleting the socket here, while the server still
    // exists, removes it from the server's children, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    char header[9];
    if (!readExactly(*socket, header, sizeof header))
        return;
    // The request's length stands big-endian in bytes 1 to 4 of its header. The body is read to
    // its end but not looked at: whatever is asked, the answer is the same configuration.
    QByteArray request(qFromBigEndian<qint32>(header + 1), Qt::Uninitialized);
    if (!readExactly(*socket, request.data(), request.size()))
        return;

    VnConfig config;
    if (flags != kNoFlags)
        config.setOption("supervisor_flags", VnString(flags.toUtf8().constData()));
    // With kNoFlags this is the only option set here, so the configuration is not left without
    // one.
    config.setOption("name", "loopback");
    VnMessage reply(VnTagConfig);
    reply.setContent(&config);
    reply.encode();
    int32_t compressedLength = 0;
    const auto compressed = vn_compress(reply.data(), reply.size(), compressedLength);
    // The message points at a configuration on the stack. The encoded bytes are already compressed
    // at this point, so the pointer can be taken out before the message is destroyed.
    reply.setContent(nullptr);

    // Nine bytes: a leading 2, the compressed length, then the length after unpacking, both
    // big-endian. A 300 byte reply packed into 120 bytes has 00 00 00 78 in bytes 1 to 4 and 00 00
    // 01 2C in bytes 5 to 8.
    char frameHeader[9];
    frameHeader[0] = char(2);
    qToBigEndian<qint32>(compressedLength, frameHeader + 1);
    qToBigEndian<qint32>(reply.size(), frameHeader + 5);
    socket->write(frameHeader, sizeof frameHeader);
    socket->write(compressed.get(), compressedLength);
    // write() only fills Qt's buffer; without an event loop the bytes leave during this wait.
    socket->waitForBytesWritten(10000);
    // Keeps the connection open until the client closes it or ten seconds pass, so that the
    // socket's destructor does not cut off a client that is still reading.
    socket->waitForDisconnected(10000);
}

// Plays both sides in one process: a thread serves a single request while the main thread asks the
// manager. The port travels from the thread through a promise, because vn.conf cannot be written
// before the port is known.
int runFlagsProbe(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::promise<quint16> portPromise;
    std::future<quint16> port = portPromise.get_future();
    const QString flags = qEnvironmentVariable(kFlagsProbe);
    // The server is created inside the thread because Qt sockets must be used in the thread they
    // belong to. The promise is captured by reference, which holds because the thread is joined
    // before this function returns.
    std::thread supervisor([&portPromise, flags] {
        QTcpServer server;
        // Port 0 lets the system pick a free one, so test runs side by side do not collide.
        server.listen(QHostAddress::LocalHost, 0);
        portPromise.set_value(server.serverPort());
        answerOneConfigRequest(server, flags);
    });
    QTemporaryDir folder;
    // get() blocks until the thread has called listen, so the client never finds the port still
    // closed.
    useLoopbackSupervisor(folder.path(), port.get());

    using Manager = config::InternalConfigManager;
    // The first call puts the question to the supervisor; the reason is read after it, when the
    // answer is in.
    const bool central = Manager::useCentralizedPreferences();
    const bool disabled = Manager::centralizedDisabledBySupervisor();
    // Destroying a thread that was not joined would terminate the program. If no request arrives,
    // the thread gives up after ten seconds, so the join still ends.
    supervisor.join();
    std::printf("%s %s\n", central ? "on" : "off", disabled ? "disabled" : "enabled");
    return 0;
}

// Handles the real arguments of the copy, prints the store given without and then with the force
// argument, and saves one value so that the parent can look at the file afterwards. For a bad
// option the parent expects exit code 1 and no report at all.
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
    // The settings class rewrites the file when it saves a value.
    const auto store = config::InternalConfigManager::settings();
    store->setValue(QStringLiteral("TSM_VORN_PREFERENCES_PASSWORD"), QStringLiteral("secret"));
    store->sync();
    // 3 tells a failed save apart from the 1 expected for a bad command line.
    return store->status() == QSettings::NoError ? 0 : 3;
}

// Values set during a settings batch reach the file once, when the batch ends; each problem is
// a line on stdout and the exit code.
int runBatchProbe(int argc, char** argv)
{
    QApplication app(argc, argv);
    config::InternalConfigManager::processArguments(QApplication::arguments());
    // The path is taken from the store itself, so the checks below read the very file the manager
    // writes.
    const QString path = config::InternalConfigManager::settings()->fileName();
    // Reads the disk directly, past anything a settings object holds in memory. A missing file
    // gives an empty text: "not written yet" then holds, and "written" fails.
    const auto fileText = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QStringList problems;
    {
        // The batch ends when this object is destroyed at the closing brace, so the checks for
        // written values have to stay outside the block.
        config::InternalConfigManager::SettingsBatch batch;
        // Holding the first store keeps its address in use, so an equal pointer below really means
        // the same object and not a new one in the same place.
        const auto first = config::InternalConfigManager::settings();
        for (int i = 0; i < 3; ++i)
            config::InternalConfigManager::settings()->setValue(QStringLiteral("batched%1").arg(i),
                                                                i);
        if (config::InternalConfigManager::settings() != first)
            problems << "a batch hands out more than one store";
        // Reading through a separate settings() call shows that a value is visible within the
        // batch before it is on disk.
        if (config::InternalConfigManager::settings()->value("batched2").toInt() != 2)
            problems << "a batched value does not read back";
        if (fileText().contains("batched"))
            problems << "written before the batch ended";
    }
    for (int i = 0; i < 3; ++i) {
        if (!fileText().contains(QStringLiteral("batched%1").arg(i)))
            problems << QStringLiteral("batched%1 not written at the end").arg(i);
    }
    // Outside a batch a value is written as it is set.
    config::InternalConfigManager::settings()->setValue(QStringLiteral("single"), 1);
    if (!fileText().contains("single"))
        problems << "a value set outside a batch is not written";
    std::fputs(problems.join('\n').toUtf8().constData(), stdout);
    // The parent prints the collected lines as its failure message when the code is not 0.
    return problems.isEmpty() ? 0 : 4;
}

} // namespace

// Qt Test runs the private slots in the order declared here, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the rows for the slot of the same name and is
// not a test itself.
class TestInternalConfigManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Declared first so that it sees the default before another test parses arguments or sets
    // internal values.
    void logPathRightAfterConstruction();
    void internalValues();
    void commandLineValues();
    void anySubmitOptionIsFixedByItsFirstAnswer();
    void supervisorAddressIsAnnounced();
    // Has to stay ahead of the other test that asks for central preferences in this process: the
    // waiting time it measures occurs only while the question is still open.
    void firstUseQuestionHasItsOwnShortTimeout();
    void switchingCentralPreferencesWarnsOncePerChange();
    void supervisorFlagsDecideCentralPreferences_data();
    void supervisorFlagsDecideCentralPreferences();
    void settingsStoreFollowsTheOptions_data();
    void settingsStoreFollowsTheOptions();
    void settingsFileIsTheOwnersOnly_data();
    void settingsFileIsTheOwnersOnly();
    void fontSizeReachesTheFixedFont();
    void batchWritesTheFileOnce();
    void commandLineErrorsEndTheProgram_data();
    void commandLineErrorsEndTheProgram();

private:
    // The returned process belongs to the test object and is deleted with it. It has only been
    // started, so the caller must wait for it before reading its exit code or output.
    QProcess* startProbe(const QStringList& arguments,
                         const QPair<QString, QString>& mode = {kSettingsProbe, "1"});

    // Working folder and configuration home of all copies. Files left by one copy are still there
    // for the next.
    QTemporaryDir m_folder;
    // Shared with the log manager. Messages pile up across tests, so a test that compares them
    // clears the list first.
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();
};

// Until the silent supervisor test writes its own port, vn.conf names port 1 on loopback.
void TestInternalConfigManager::initTestCase()
{
    QVERIFY(m_folder.isValid());
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    // No request of this test may leave loopback, whatever the machine's farm configuration.
    useLoopbackSupervisor(m_folder.path(), 1);
}

void TestInternalConfigManager::cleanupTestCase()
{
    // The test object, and with it the recorder and the folder, is destroyed at the end of main;
    // logging is off before that.
    logging::LogManager::setDisabled(true);
}

void TestInternalConfigManager::logPathRightAfterConstruction()
{
    QCOMPARE(config::InternalConfigManager::internalValue(LOG_PATH_INTERNAL_NAME),
             QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/vornUI.log");
}

void TestInternalConfigManager::internalValues()
{
    // An unset name is expected to throw instead of giving an empty text. This must come before
    // the value is set, as nothing here unsets it again.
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
    // A relative path is expected to be resolved against the working folder at the time of
    // parsing. The folder is switched back before the checks, so "jobs/job.pkl" must already be
    // stored as an absolute path under the test folder, while "/srv/job.json" stays as given.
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

// The second parse drops job.json and leaves submitJSON() empty, yet isAnySubmitOptionSet() still
// says true, because the call after the first parse settled the answer. Without that call in
// between, the last check would not show this.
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
    // The spy must be connected before the address is set, or the single signal would be missed.
    QSignalSpy announced(config::InternalConfigManager::instance().get(),
                         &config::InternalConfigManager::supervisorAddressUpdated);
    config::InternalConfigManager::setSupervisorAddress("127.0.0.1");
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(config::InternalConfigManager::supervisorAddress(), QStringLiteral("127.0.0.1"));
}

void TestInternalConfigManager::firstUseQuestionHasItsOwnShortTimeout()
{
    // Listens but never answers: each attempt of the request waits for its own time-out.
    QTcpServer silentSupervisor;
    // Nobody accepts here, but the system completes connections to a listening port by itself. The
    // client therefore connects at once and spends its time waiting for a reply.
    QVERIFY(silentSupervisor.listen(QHostAddress::LocalHost, 0));
    useLoopbackSupervisor(m_folder.path(), silentSupervisor.serverPort(), 3);
    // Zero is expected to bring back the library's 600000, not to switch the time-out off. That
    // gives the checks below a known value to compare with.
    vn_set_client_timeout(0);
    const int32_t processTimeout = vn_client_timeout();
    QCOMPARE(processTimeout, 600000);

    // Watches the wait while the question runs: once the box is up, the process's own
    // time-out must still stand.
    bool boxShown = false;
    int32_t timeoutSeenMeanwhile = 0;
    QTimer watcher;
    // The timer can fire only if the question keeps the event loop running while it waits. If it
    // blocked the thread instead, boxShown would stay false.
    connect(&watcher, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Only the first sight of the box is recorded, so later ticks cannot replace the
            // time-out seen then.
            if (!boxShown && box && box->isVisible() &&
                box->windowTitle() == QStringLiteral("Trying to connect to supervisor...")) {
                boxShown = true;
                timeoutSeenMeanwhile = vn_client_timeout();
            }
        }
    });
    watcher.start(20);

    QElapsedTimer timer;
    timer.start();
    // No supervisor answers, and the result is still true: central preferences stay on unless they
    // are turned off.
    QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
    const qint64 elapsed = timer.elapsed();
    watcher.stop();

    // The box comes after a second of waiting; three attempts of the short question end well
    // before the process's own time-out would.
    QVERIFY2(elapsed >= 1000 && elapsed < 20000, qPrintable(QString::number(elapsed)));
    QVERIFY(boxShown);
    QCOMPARE(timeoutSeenMeanwhile, processTimeout);
    QCOMPARE(vn_client_timeout(), processTimeout);
    // The box has to be gone once the question returns; visible widgets of other kinds do not
    // matter.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox*>(widget) || !widget->isVisible());
    // Silence must not be taken for a supervisor that forbids central preferences.
    QVERIFY(!config::InternalConfigManager::centralizedDisabledBySupervisor());
    QVERIFY(!config::InternalConfigManager::isSecurityEnabled());
}

void TestInternalConfigManager::switchingCentralPreferencesWarnsOncePerChange()
{
    using Manager = config::InternalConfigManager;
    // Relies on central preferences being on, as the earlier question left them. The list is then
    // cleared of the warnings logged up to here.
    QVERIFY(Manager::useCentralizedPreferences());
    m_warnings->clear();

    // Setting the state already held logs nothing, and switching off twice logs one warning, so
    // only a real change counts.
    Manager::setUseCentralizedPreferences(true);
    QCOMPARE(m_warnings->messages(), QStringList());
    Manager::setUseCentralizedPreferences(false);
    Manager::setUseCentralizedPreferences(false);
    QCOMPARE(m_warnings->messages(),
             QStringList{"Not using centralized preferences due to previous error."});
    QVERIFY(!Manager::useCentralizedPreferences());
    // Switching off in the program must not be reported as the supervisor's decision.
    QVERIFY(!Manager::centralizedDisabledBySupervisor());

    Manager::setUseCentralizedPreferences(true);
    QCOMPARE(m_warnings->messages().last(), QStringLiteral("Forcing centralized preferences."));
    QCOMPARE(m_warnings->messages().size(), 2);
}

void TestInternalConfigManager::supervisorFlagsDecideCentralPreferences_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("answer");

    // 262144 is 2 to the power 18, a single bit. 262145 adds bit 0 and must still switch off,
    // while 262143 has bits 0 to 17 set but not bit 18, so central preferences stay on.
    QTest::newRow("the bit alone") << "262144"
                                   << "off disabled";
    QTest::newRow("the bit with another") << "262145"
                                          << "off disabled";
    QTest::newRow("all lower bits") << "262143"
                                    << "on enabled";
    QTest::newRow("zero") << "0"
                          << "on enabled";
    // A text that is no decimal number counts as no flags. That includes "0x40000" below, although
    // it is 262144 written in hexadecimal.
    QTest::newRow("not a number") << "disable_central_prefs"
                                  << "on enabled";
    QTest::newRow("hexadecimal is not decimal") << "0x40000"
                                                << "on enabled";
    QTest::newRow("no flags option") << kNoFlags << "on enabled";
}

void TestInternalConfigManager::supervisorFlagsDecideCentralPreferences()
{
    QFETCH(QString, flags);
    QFETCH(QString, answer);
    // Each row needs a new process, since the question is settled once in each.
    QProcess* probe = startProbe({}, {kFlagsProbe, flags});
    // Leaves room for the supervisor thread's own waits of ten seconds each.
    QVERIFY(probe->waitForFinished(30000));
    QCOMPARE(probe->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(probe->readAllStandardOutput()).trimmed(), answer);
}

QProcess* TestInternalConfigManager::startProbe(const QStringList& arguments,
                                                const QPair<QString, QString>& mode)
{
    auto* probe = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(mode.first, mode.second);
    // Moves the per-user settings below the test folder, so the copies do not touch the settings
    // of whoever runs the tests.
    environment.insert("XDG_CONFIG_HOME", m_folder.filePath("config-home"));
    probe->setProcessEnvironment(environment);
    // Relative arguments resolve from here: "prefs/mine.json" becomes {folder}/prefs/mine.json.
    probe->setWorkingDirectory(m_folder.path());
    probe->start(QCoreApplication::applicationFilePath(), arguments);
    return probe;
}

void TestInternalConfigManager::settingsStoreFollowsTheOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("withoutForce");
    QTest::addColumn<QString>("withForce");

    // A given file wins in both columns, with or without --nostate. Without one, --nostate leads
    // to the native store unless the caller forces the per-user file.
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
    // The report has one line for settings() and one for settings(true), in this order.
    const QString expected =
        QString(withoutForce + '\n' + withForce + '\n').replace("{folder}", m_folder.path());
    QCOMPARE(QString::fromUtf8(probe->readAllStandardOutput()), expected);
}

// The settings file holds the database password: made for its owner only, a looser one is
// tightened, and saving a value keeps it so.
void TestInternalConfigManager::settingsFileIsTheOwnersOnly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("existsLoose");
    QTest::newRow("new per-user file")
        << QStringList() << "config-home/Tesmar/vornui.json" << false;
    QTest::newRow("new given file")
        << QStringList{"-c", "owned/new.json"} << "owned/new.json" << false;
    QTest::newRow("loose given file")
        << QStringList{"-c", "owned/loose.json"} << "owned/loose.json" << true;
}

void TestInternalConfigManager::settingsFileIsTheOwnersOnly()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(bool, existsLoose);
    const QString path = m_folder.filePath(file);
    // Other copies share the same configuration home and may have left vornui.json behind; the
    // "new" rows need it gone.
    QFile::remove(path);
    if (existsLoose) {
        // Only the loose case prepares the folder. For "owned/new.json", whose row runs earlier,
        // the program has to create "owned" itself.
        QVERIFY(QDir(m_folder.path()).mkpath(QFileInfo(path).path()));
        QFile loose(path);
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.write("{}");
        loose.close();
        // Mode 0644: the owner reads and writes, everybody else reads.
        QVERIFY(loose.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther));
    }

    QProcess* probe = startProbe(arguments);
    QVERIFY(probe->waitForFinished(30000));
    QCOMPARE(probe->exitCode(), 0);
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFileInfo::exists(path));
    // No group or other bit may remain: 0600 passes, while 0644 would leave the two read bits and
    // fail.
    QCOMPARE(QFile(path).permissions() & others, QFileDevice::Permissions());
    QVERIFY(QFile(path).permissions() & QFile::ReadOwner);
}

void TestInternalConfigManager::fontSizeReachesTheFixedFont()
{
    using Manager = config::InternalConfigManager;
    // In memory, so that nothing of this test reaches a settings file.
    auto fontSize = std::make_shared<config::pack::MemoryConfig>(UI_FONT_SIZE);
    config::ConfigManager::add(fontSize);
    QFont font = Manager::fixedFont();
    // Starts from 9 so that the 14 below is a change whatever the default size is.
    font.setPointSize(9);
    Manager::setFixedFont(font);

    fontSize->setValue(14);
    Manager::applyFontSize();
    QCOMPARE(Manager::fixedFont().pointSize(), 14);
    // Only the size may follow the setting; the family has to survive.
    QCOMPARE(Manager::fixedFont().family(), font.family());

    fontSize->setValue(0); // no size: the font stays
    Manager::applyFontSize();
    QCOMPARE(Manager::fixedFont().pointSize(), 14);
}

void TestInternalConfigManager::commandLineErrorsEndTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The unknown option is named without its dashes, the missing value with the dash as typed.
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
    // An empty stdout shows that the program ended while parsing, before the probe printed its
    // report.
    QVERIFY(probe->readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromUtf8(probe->readAllStandardError()).contains(message));
}

void TestInternalConfigManager::batchWritesTheFileOnce()
{
    QProcess* probe = startProbe({"-c", "batched/settings.json"}, {kBatchProbe, "1"});
    QVERIFY(probe->waitForFinished(30000));
    QVERIFY2(probe->exitCode() == 0, probe->readAllStandardOutput().constData());
    // Also shows that the relative path led into the test folder, and that its missing subfolder
    // was created.
    QVERIFY(QFileInfo::exists(m_folder.filePath("batched/settings.json")));
}

// The probe variables are checked before any QApplication exists, because each probe builds its
// own and Qt allows one at a time. They are set only in the environment of the copies, so a copy
// does not run the tests and start further copies.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kBatchProbe))
        return runBatchProbe(argc, argv);
    if (qEnvironmentVariableIsSet(kSettingsProbe))
        return runSettingsProbe(argc, argv);
    if (qEnvironmentVariableIsSet(kFlagsProbe))
        return runFlagsProbe(argc, argv);
    QApplication app(argc, argv);
    TestInternalConfigManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_internalconfigmanager.moc"
