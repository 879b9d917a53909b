// The program as its own process, against the stand-in farm started as its own process on free
// loopback ports. Modal boxes are dismissed by the program's test hook; it ends by itself.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "JobFileFixtures.h"

namespace {

struct RunResult
{
    int exitCode = -1;
    QString errorOutput;
    QString output;
    QJsonObject report;
    QString logText;
};

class ProgramFixture
{
public:
    QTemporaryDir state;
    QTemporaryDir home;
    QProcess farm;
    QProcess program;
    // The settings folder of a farm another fixture started; this one's own when empty.
    QString farmState;

    ~ProgramFixture()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
        if (farm.state() != QProcess::NotRunning) {
            farm.terminate();
            if (!farm.waitForFinished(10000))
                farm.kill();
        }
    }

    // The ports of the farm's live feed, when it was started with one.
    QString feedPort;
    QString recoveryPort;

    bool startFarm(const QStringList& extra = {}, bool feed = false)
    {
        farm.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList feedPorts = feed
                                          ? QStringList{"--proxy-port", "0", "--recovery-port", "0"}
                                          : QStringList{"--proxy-port", "-1"};
        farm.start(qEnvironmentVariable("VORNFARM_BIN"),
                   QStringList{"--demo", "--port", "0", "--worker-port", "0", "--state-dir",
                               state.path(), "--reset"} +
                       feedPorts + extra);
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("ready") && waited.elapsed() < 60000) {
            if (!farm.waitForReadyRead(1000) && farm.state() == QProcess::NotRunning)
                return false;
            output += farm.readAll();
        }
        const QRegularExpressionMatch ports =
            QRegularExpression("proxy=ws://[^:]+:(\\d+)/ recovery=[^:]+:(\\d+)").match(output);
        if (ports.hasMatch()) {
            feedPort = ports.captured(1);
            recoveryPort = ports.captured(2);
        }
        return output.contains("ready") && (!feed || ports.hasMatch());
    }

    QString probeName() const { return home.filePath("probe.sock"); }

    // Starts the program and leaves it running, its widgets open to the test probe.
    bool launch(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("VN_CONFIG_DIR", state.path());
        // No dismissing hook: the form is a dialog of its own and would go with it.
        environment.insert("VORN_TEST_PROBE", probeName());
        environment.remove("VN_SUPERVISOR");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(qEnvironmentVariable("VORNUI_BIN"), arguments);
        return program.waitForStarted(30000);
    }

    // One query to the running program's probe; an empty answer when it cannot be asked.
    QJsonObject ask(const QJsonObject& query)
    {
        if (probe.state() != QLocalSocket::ConnectedState) {
            probe.abort();
            probe.connectToServer(probeName());
            if (!probe.waitForConnected(2000))
                return {};
        }
        probe.write(QJsonDocument(query).toJson(QJsonDocument::Compact) + '\n');
        probe.flush();
        QElapsedTimer waited;
        waited.start();
        while (!probe.canReadLine() && waited.elapsed() < 30000) {
            if (!probe.waitForReadyRead(1000) && probe.state() != QLocalSocket::ConnectedState)
                return {};
        }
        return probe.canReadLine() ? QJsonDocument::fromJson(probe.readLine()).object()
                                   : QJsonObject();
    }

    // Asks until the condition holds, for as long as the program runs; the last answer.
    QJsonObject waitFor(const QJsonObject& query,
                        const std::function<bool(const QJsonObject&)>& condition)
    {
        QJsonObject answer;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 90000 && program.state() == QProcess::Running) {
            answer = ask(query);
            if (condition(answer))
                break;
            program.waitForFinished(200);
        }
        return answer;
    }

    QLocalSocket probe;

    RunResult run(const QString& program, const QMap<QString, QString>& extraEnvironment,
                  const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("VN_CONFIG_DIR", farmState.isEmpty() ? state.path() : farmState);
        environment.insert("VORN_TEST_DISMISS_DIALOGS", "1");
        environment.insert("VORN_TEST_REPORT", home.filePath("report.json"));
        environment.remove("VN_SUPERVISOR");
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        RunResult result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
        result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        QFile report(home.filePath("report.json"));
        if (report.open(QIODevice::ReadOnly))
            result.report = QJsonDocument::fromJson(report.readAll()).object();
        QFile log(home.filePath("vornUI.log"));
        if (log.open(QIODevice::ReadOnly))
            result.logText = QString::fromUtf8(log.readAll());
        return result;
    }
};

QString programPath()
{
    return qEnvironmentVariable("VORNUI_BIN");
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void reachesTheEventLoopAndEndsCleanly_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::newRow("with the live feed") << true;
        QTest::newRow("feed unreachable") << false;
    }

    // The farm's feed on free ports, named to the program in its environment; without a feed
    // the lists still fill and the banner says the feed is lost.
    void reachesTheEventLoopAndEndsCleanly()
    {
        QFETCH(bool, feed);
        ProgramFixture fixture;
        QVERIFY(fixture.startFarm({}, feed));
        QMap<QString, QString> environment{{"VORN_TEST_EXIT_AFTER_MS", "8000"}};
        if (feed) {
            environment.insert("VORN_PROXY_PORT", fixture.feedPort);
            environment.insert("VORN_PROXY_RECOVERY_PORT", fixture.recoveryPort);
        } else {
            // A port nothing listens on: the farm's own, taken by its supervisor, is no feed.
            environment.insert("VORN_PROXY_PORT", "1");
        }
        const RunResult result = fixture.run(programPath(), environment);
        QCOMPARE(result.exitCode, 0);
        const QString banner = result.report.value("banner").toString();
        QVERIFY2(feed ? banner.isEmpty() : banner.contains("proxy", Qt::CaseInsensitive),
                 qPrintable(banner));
        QVERIFY2(result.report.value("title").toString().contains("Supervisor 7.5-1"),
                 qPrintable(result.report.value("title").toString()));
        // The demo farm's 36 jobs and 12 workers are in the main lists (rows and group rows).
        const QJsonObject docks = result.report.value("docks").toObject();
        QVERIFY2(docks.value("MainCustomJobDock").toInt() >= 36,
                 qPrintable(QJsonDocument(docks).toJson()));
        QVERIFY2(docks.value("MainCustomWorkerDock").toInt() >= 12,
                 qPrintable(QJsonDocument(docks).toJson()));
        QVERIFY(docks.contains("framesDock"));
    }

    void olderSupervisorEndsTheStart()
    {
        ProgramFixture fixture;
        QVERIFY(fixture.startFarm({"--set", "version_text=7.4-9"}));
        const RunResult result = fixture.run(programPath(), {});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errorOutput.contains(
                     "VornUI only works with supervisors version 7.5 and later."),
                 qPrintable(result.errorOutput));
    }

    void missingFarmModuleIsReportedAndTheProgramRuns()
    {
        ProgramFixture fixture;
        QVERIFY(fixture.startFarm());
        // A copy of the program in a folder without the farm's Python module beside it.
        QTemporaryDir folder;
        const QString copy = folder.filePath("vornui");
        QVERIFY(QFile::copy(programPath(), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(programPath())));
        QVERIFY(QFile::link(QFileInfo(programPath()).absolutePath() + "/plugins",
                            folder.filePath("plugins")));
        const RunResult result =
            fixture.run(copy, {{"VORN_TEST_EXIT_AFTER_MS", "3000"}, {"PYTHONPATH", folder.path()}});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.logText.contains("Check for vn received"), qPrintable(result.logText));
    }

    void errorFromATimerEndsWithExitCodeOne()
    {
        ProgramFixture fixture;
        QVERIFY(fixture.startFarm());
        const RunResult result = fixture.run(programPath(), {{"VORN_TEST_THROW_AFTER_MS", "1500"},
                                                             {"VORN_TEST_EXIT_AFTER_MS", "60000"}});
        QCOMPARE(result.exitCode, 1);
    }

    // A submission the command line cannot open ends the program with the list of plugins;
    // a job text that is code is never run. A job file that is not a regular file is refused
    // at once, by name, and a small pickle that describes a huge job fails instead of growing.
    // A job of more frames than a job may hold is refused as it is read, naming the field, its
    // page and the count.
    // The rows share one farm: each starting its own kept the function near QtTest's limit.
    void unopenableSubmissionEndsWithExitCodeOne_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reason"); // %1: the file's name
        QTest::newRow("unknown type") << QStringList{"--submitJobtype", "nope"} << ""
                                      << "";
        QTest::newRow("code as a job")
            << QStringList{"--submitDict", "__import__('os').system('touch %1')"} << ""
            << "";
        QTest::newRow("missing pickle") << QStringList{"--submitPkl", "%1.pkl"} << ""
                                        << "%1 cannot be opened";
        QTest::newRow("fifo as pickle") << QStringList{"--submitPkl", "%1.pkl"} << "fifo"
                                        << "%1 is not a regular file";
        QTest::newRow("fifo as json") << QStringList{"--submitJSON", "%1.json"} << "fifo"
                                      << "%1 is not a regular file";
        QTest::newRow("/dev/zero as json") << QStringList{"--submitJSON", "/dev/zero"} << ""
                                           << "%1 is not a regular file";
        QTest::newRow("pickle of shared lists")
            << QStringList{"--submitPkl", "%1.pkl"} << "shared lists"
            << "ValueError: value too large to convert";
        QTest::newRow("range past the frame bound")
            << QStringList{"--submitDict", "{'name': 'n', 'range': '1-1000001', "
                                           "'package': {'submitType': 'cmdline'}}"}
            << ""
            << "Argument 'Range' in page 'Vorn Basics' has 1000001 frames, more than 1000000: "
               "'1-1000001'";
        QTest::newRow("mistyped range in a pickle")
            << QStringList{"--submitPkl", "%1.pkl"} << "mistyped range"
            << "Argument 'Range' in page 'Vorn Basics' has 1000000000 frames, more than "
               "1000000: '1-1000000000'";
        QTest::newRow("agenda past the frame bound in a pickle")
            << QStringList{"--submitPkl", "%1.pkl"} << "long agenda"
            << "The job's agenda has 1000001 items, more than 1000000";
        // A key is text in Qt: 1 MB of pickle whose key's str() would be 2 GiB.
        QTest::newRow("pickle of a long tuple key")
            << QStringList{"--submitPkl", "%1.pkl"} << "tuple key"
            << "ValueError: value too large to convert";
        // A plugin named beside a job file takes the job, or says why not.
        QTest::newRow("plugin named, job file missing")
            << QStringList{"--submitJobtype", "Command Line", "--submitJSON", "%1.json"} << ""
            << "%1 cannot be opened";
        QTest::newRow("plugin named, job of another plugin")
            << QStringList{"--submitJobtype", "Blender", "--submitJSON", "%1.json"}
            << "command line job"
            << "!The submitted job is one of the plugin \"Command Line\", not \"Blender\"";
        QTest::newRow("plugin named, job not a dictionary")
            << QStringList{"--submitJobtype", "Blender", "--submitDict", "['a']"} << ""
            << "the job is not a dictionary";
    }

    void unopenableSubmissionEndsWithExitCodeOne()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fixture);
        QFETCH(QString, reason);
        if (!m_farm) {
            m_farm = std::make_unique<ProgramFixture>();
            m_farmStarted = m_farm->startFarm();
        }
        QVERIFY(m_farmStarted);
        ProgramFixture row;
        row.farmState = m_farm->state.path();
        const QString marker = row.home.filePath("marker");
        arguments.last().replace("%1", marker);
        const QString file = arguments.last();
        if (fixture == "fifo") {
            QCOMPARE(QProcess::execute("mkfifo", {file}), 0);
        } else if (fixture == "command line job") {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(R"({"name": "n", "package": {"submitType": "cmdline"}})");
            out.close();
        } else if (fixture == "shared lists") {
            QVERIFY(writeSharedListsPickle(
                file, "{'submitType': 'cmdline', 'data': level}"));
        } else if (!fixture.isEmpty()) {
            const QString job =
                fixture == "mistyped range"
                    ? "{'name': 'n', 'package': {'submitType': 'cmdline', "
                      "'range': '1-1000000000'}}"
                : fixture == "tuple key"
                    ? "{'name': 'n', 'package': {'submitType': 'cmdline'}, "
                      "tuple(['x' * (1 << 20)] * 2100): 1}"
                    : "{'name': 'n', 'package': {'submitType': 'cmdline'}, "
                      "'agenda': ['1'] * 1000001}";
            QCOMPARE(QProcess::execute("python3.11", {"-c",
                                                      "import pickle, sys\n"
                                                      "with open(sys.argv[1], 'wb') as f:\n"
                                                      "    pickle.dump(" + job + ", f)\n",
                                                      file}),
                     0);
        }
        const RunResult result =
            row.run(programPath(), {{"VORN_TEST_EXIT_AFTER_MS", "60000"}}, arguments);
        QCOMPARE(result.exitCode, 1);
        const QString said = result.output + result.errorOutput;
        const qsizetype at = said.indexOf("Unable to load submission plugin.");
        QVERIFY2(at >= 0, qPrintable(said.right(600)));
        QVERIFY2(said.mid(at, 400).contains("Available submission plugins:"),
                 qPrintable(said.mid(at, 400)));
        QVERIFY2(said.mid(at, 400).contains("\"Command Line\""), qPrintable(said.mid(at, 400)));
        if (!reason.isEmpty()) {
            // A reason after "!" is the whole line; others say why the job was not read.
            const QString why = reason.startsWith('!')
                                    ? reason.mid(1)
                                    : "The submitted job was not read: " +
                                          QString(reason).replace("%1", file);
            QVERIFY2(said.contains(why), qPrintable(said.left(at)));
        }
        QVERIFY(!QFile::exists(marker));
    }

    // A job from a file opens its plugin's form filled with the job's values; the program shows
    // only that form. A pickle of plain data does the same. A plugin named on the command line
    // takes the job; a second job option is left unread, and the log says so.
    void commandLineJobOpensTheFilledForm_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %1: the job file
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("line"); // a part of the form's command line
        QTest::addColumn<QString>("logged");
        const QString cmdline = "{'submitType': 'cmdline'}";
        QTest::newRow("json") << QStringList{"--submitJSON", "%1"} << "job.json" << cmdline << ""
                              << "";
        QTest::newRow("plain pickle")
            << QStringList{"--submitPkl", "%1"} << "job.pkl" << cmdline << "" << "";
        QTest::newRow("json, its plugin named")
            << QStringList{"--submitJobtype", "Command Line", "--submitJSON", "%1"} << "job.json"
            << cmdline << "" << "";
        QTest::newRow("json without a type, Blender named")
            << QStringList{"--submitJobtype", "Blender", "--submitJSON", "%1"} << "job.json"
            << "{'scene': '/shots/from-file.blend'}" << "blender -b /shots/from-file.blend " << "";
        QTest::newRow("pickle, Blender named, before the option")
            << QStringList{"--submitPkl", "%1", "--submitJobtype", "Blender"} << "job.pkl"
            << "{'submitType': 'blender', 'scene': '/shots/from-file.blend'}"
            << "blender -b /shots/from-file.blend " << "";
        QTest::newRow("pickle, and a json left unread")
            << QStringList{"--submitJSON", "elsewhere.json", "--submitPkl", "%1"} << "job.pkl"
            << cmdline << "" << "--submitJSON is not read: the job comes from --submitPkl";
    }

    void commandLineJobOpensTheFilledForm()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, package);
        QFETCH(QString, line);
        QFETCH(QString, logged);
        ProgramFixture fixture;
        QVERIFY(fixture.startFarm());
        const QString path = fixture.home.filePath(file);
        arguments.replaceInStrings("%1", path);
        const QString job = QStringLiteral("{'name': 'from-file-shot', 'priority': 77, "
                                           "'account': 'lighting', 'package': %1}")
                                .arg(package);
        if (file.endsWith(".json")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QString(job).replace('\'', '"').toUtf8());
            out.close();
        } else {
            QCOMPARE(QProcess::execute("python3", {"-c",
                                                   "import pickle, sys\n"
                                                   "with open(sys.argv[1], 'wb') as f:\n"
                                                   "    pickle.dump(" +
                                                       job + ", f, protocol=2)\n",
                                                   path}),
                     0);
        }
        QVERIFY(fixture.launch(arguments));
        const QJsonObject form = fixture.waitFor(
            {{"q", "widget"}, {"name", "SubmissionView"}},
            [](const QJsonObject& answer) { return answer.value("visible").toBool(); });
        QVERIFY2(form.value("visible").toBool(),
                 qPrintable(QJsonDocument(form).toJson() +
                            QJsonDocument(fixture.ask({{"q", "modal"}})).toJson() +
                            QJsonDocument(fixture.ask({{"q", "widgets"},
                                                       {"class", "QTextEdit"},
                                                       {"in", "FatalErrorDialog"}}))
                                .toJson() +
                            QJsonDocument(fixture.ask({{"q", "window"}})).toJson() +
                            fixture.program.readAll().right(3000)));
        // The main window stays hidden behind the command line's form.
        QVERIFY(!fixture.ask({{"q", "window"}}).value("visible").toBool());

        QStringList shown;
        for (const char* kind : {"QLineEdit", "QAbstractSpinBox"}) {
            const QJsonArray editors =
                fixture.ask({{"q", "widgets"}, {"class", kind}, {"in", "SubmissionView"}})
                    .value("widgets")
                    .toArray();
            for (const QJsonValue& editor : editors)
                shown << editor.toObject().value("text").toString();
        }
        QVERIFY2(shown.contains("from-file-shot"), qPrintable(shown.join('|')));
        QVERIFY2(shown.contains("77"), qPrintable(shown.join('|')));
        QVERIFY2(shown.contains("lighting"), qPrintable(shown.join('|')));
        // The required job name came from the file: the form can be sent as it is.
        const QJsonObject submit =
            fixture.ask({{"q", "widget"}, {"name", "submitButton"}, {"in", "SubmissionView"}});
        QVERIFY(submit.value("found").toBool());
        QVERIFY(submit.value("enabled").toBool());
        const QString shownLine =
            fixture
                .ask({{"q", "widget"}, {"name", "commandLineText"}, {"in", "SubmissionView"}})
                .value("text")
                .toString();
        QVERIFY2(shownLine.contains(line), qPrintable(shownLine));
        if (!logged.isEmpty()) {
            QFile log(fixture.home.filePath("vornUI.log"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            QVERIFY2(text.contains(logged), qPrintable(text.right(2000)));
        }
    }

    // The program a user installs carries no test hook: with every hook's variable set it
    // neither ends, nor writes a report, a picture or a benchmark figure, while the program built
    // for the tests, started after it with the same variables, has ended and written its report.
    void hookFreeProgramIgnoresTheHookVariables()
    {
        const QString hookFree = qEnvironmentVariable("VORNUI_NOHOOKS_BIN");
        if (hookFree.isEmpty())
            QSKIP("built without VORN_TEST_HOOKS: the program itself is the hook-free one");
        ProgramFixture fixture;
        QVERIFY(fixture.startFarm());
        QTemporaryDir plainHome;
        QTemporaryDir hookedHome;
        auto environmentFor = [&fixture](const QTemporaryDir& home) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("HOME", home.path());
            environment.insert("XDG_CONFIG_HOME", home.path());
            environment.insert("VN_CONFIG_DIR", fixture.state.path());
            environment.remove("VN_SUPERVISOR");
            environment.insert("VORN_TEST_DISMISS_DIALOGS", "1");
            environment.insert("VORN_TEST_EXIT_AFTER_MS", "1500");
            environment.insert("VORN_TEST_SCREENSHOT", home.filePath("shot.png"));
            environment.insert("VORN_TEST_REPORT", home.filePath("report.json"));
            environment.insert("VORN_BENCH_REPORT", home.filePath("bench.json"));
            environment.insert("VORN_TEST_PROBE", home.filePath("probe"));
            return environment;
        };
        QProcess plain;
        plain.setProcessEnvironment(environmentFor(plainHome));
        plain.start(hookFree, QStringList());
        QVERIFY(plain.waitForStarted());
        QProcess hooked;
        hooked.setProcessEnvironment(environmentFor(hookedHome));
        hooked.start(programPath(), QStringList());
        QVERIFY(hooked.waitForFinished(120000));
        QCOMPARE(hooked.exitCode(), 0);
        QVERIFY(QFile::exists(hookedHome.filePath("report.json")));
        QVERIFY(QFile::exists(hookedHome.filePath("shot.png")));

        QCOMPARE(plain.state(), QProcess::Running);
        for (const char* name : {"report.json", "shot.png", "bench.json", "probe"})
            QVERIFY2(!QFile::exists(plainHome.filePath(name)), name);
        plain.kill();
        plain.waitForFinished();
    }

    void cleanupTestCase() { m_farm.reset(); }

private:
    std::unique_ptr<ProgramFixture> m_farm;
    bool m_farmStarted = false;
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
