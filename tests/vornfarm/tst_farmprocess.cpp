// The executable as other processes meet it: options, ports file, ready line, ctl, signals.
#include "FarmFixture.h"
#include "IntroText.h"
#include "LocalWorkerProbe.h"
#include "NetworkPolicy.h"
#include "ReplyTags.h"

#include "VnHost.h"
#include "VnJob.h"
#include "VnQuery.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace farmtest;

namespace {

// Comes from the environment, so the build or test runner has to set it. When it is unset the path
// is empty, and initTestCase() fails before a test tries to start it.
QString farmBinary()
{
    return qEnvironmentVariable("VORNFARM_BIN");
}

// Port 0 lets the system pick a free port, so parallel runs do not collide; the numbers chosen are
// read back from the ports file. A tick interval of 0 leaves the farm standing still until a test
// sends "tick=N". Keep every flag followed directly by its value: demoFarmRunsAndKeepsItsState()
// replaces the entry after "--tick-ms".
QStringList freePortArguments()
{
    return {"--port",          "0", "--worker-port", "0", "--proxy-port", "0",
            "--recovery-port", "0", "--tick-ms",     "0"};
}

} // namespace

// Runs the built program as a child process and judges it by its exit code, its output and the
// files it leaves. The exit codes expected below are 0 for a normal end, 1 when ctl finds no farm,
// 2 for a bad option or a refused change, 3 for a busy port and 4 for a state folder in use.
class TestFarmProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // One temporary folder serves all tests of the run, so each test picks file and folder names
    // of its own; a ports file left under the same name would end a later wait too early.
    QString path(const char* name) const { return m_dir.filePath(name); }

    // For runs that are expected to end by themselves. Returns the exit code, or -1 when the
    // program did not start, was still running after 30 seconds or crashed; real exit codes are
    // not negative, so -1 matches none of the expected values. After a failed wait the caller's
    // buffers keep their former content.
    int runToEnd(const QStringList& arguments, QByteArray* errors = nullptr,
                 QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(farmBinary(), arguments);
        if (!process.waitForFinished(30000))
            return -1;
        if (errors)
            *errors = process.readAllStandardError();
        if (output)
            *output = process.readAllStandardOutput();
        // After a crash exitCode() means nothing, so the exit status is asked first.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The supervisor port from the ports file.
    static int supervisorPort(const QString& portsFile)
    {
        QFile file(portsFile);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // A file that is not JSON gives an empty object and a missing key gives 0, the same answer
        // as a file that cannot be opened. Callers therefore need just one check, that the port is
        // above 0.
        return QJsonDocument::fromJson(file.readAll()).object().value("supervisor").toInt();
    }

    // A port of a running farm from its ports file, once the file is there.
    static int portOf(const QString& portsFile, const char* key)
    {
        // Same rules as supervisorPort(), with the key left to the caller: 0 stands for no file,
        // no JSON or no such key.
        QFile file(portsFile);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll()).object().value(key).toInt();
    }

    // The state of the only worker an empty farm knows, its local worker; -1 without an answer.
    static int localWorkerState(int supervisor)
    {
        VnQuery query;
        const ClientResult hosts = clientRequest(quint16(supervisor), 101, &query);
        // The cast gives null when the reply carries something other than a host list, and that
        // ends as -1 too.
        const auto* list =
            hosts.reply ? dynamic_cast<const VnHostList*>(hosts.reply->content()) : nullptr;
        // Exactly one host is required: with none or several it would be unclear whose state is
        // returned, so that also counts as no answer.
        return list && list->count() == 1 ? list->at(0)->state().value() : -1;
    }

    // Every job as "name -> id status", through a job query.
    static QMap<QString, QString> jobStates(int supervisor)
    {
        // Jobs are keyed by name, so two jobs of one name would leave a single entry. The tests
        // that compare the map's size with the number of jobs rely on distinct names. Without a
        // usable reply the map is empty.
        VnQuery query;
        const ClientResult result = clientRequest(quint16(supervisor), 100, &query, 30000);
        const auto* jobs =
            result.reply ? dynamic_cast<const VnJobList*>(result.reply->content()) : nullptr;
        QMap<QString, QString> states;
        // The null check sits in the loop condition, so a missing list skips the loop. A value is
        // the id, one space and the status name; the demo test cuts the id out again at the first
        // space.
        for (int i = 0; jobs && i < jobs->count(); ++i)
            states.insert(QString::fromUtf8(text(jobs->at(i)->name())),
                          QString::number(jobs->at(i)->id()) + ' ' +
                              QString::fromUtf8(text(jobs->at(i)->status().name())));
        return states;
    }

private slots:
    // Qt Test runs this before the other slots and skips them all if it fails, so a missing
    // executable gives one clear message instead of a timeout in each test.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(farmBinary()).isExecutable(), "VORNFARM_BIN names no executable");
        QVERIFY(m_dir.isValid());
    }

    void startsAnswersAndStops()
    {
        const QString state = path("state");
        QProcess farm;
        // The reply version is set to a value other than the default 530, so that the ping further
        // down can show that --set took effect before the first request.
        farm.start(farmBinary(), freePortArguments() +
                                     QStringList{"--state-dir", state, "--ports-file",
                                                 path("ports.json"), "--pid-file", path("farm.pid"),
                                                 "--empty", "--set", "reply_version=529"});
        QVERIFY(farm.waitForStarted());
        // The ports are unknown until this file appears, so its existence is the sign that the
        // farm can be asked. It is read straight afterwards, without a second try.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("ports.json")), 20000);

        QFile portsFile(path("ports.json"));
        QVERIFY(portsFile.open(QIODevice::ReadOnly));
        const QJsonObject ports = QJsonDocument::fromJson(portsFile.readAll()).object();
        // Ties the file to the process started here rather than to some other farm.
        QCOMPARE(ports.value("pid").toInt(), int(farm.processId()));
        QCOMPARE(ports.value("state_dir").toString(), state);
        const int supervisor = ports.value("supervisor").toInt();
        const int worker = ports.value("worker").toInt();
        const int proxy = ports.value("proxy").toInt();
        const int recovery = ports.value("recovery").toInt();
        QVERIFY(supervisor > 0 && worker > 0 && proxy > 0 && recovery > 0);
        // Discovery is expected on the same port number as the supervisor.
        QCOMPARE(ports.value("discovery").toInt(), supervisor);

        // Waits for a whole line, since readLine() would return whatever part has arrived. The
        // wait also runs the event loop, which brings in the child's output.
        QTRY_VERIFY(farm.canReadLine());
        // Compared in full, because other programs may parse this line: order, spacing and field
        // names are all fixed. An empty farm still reports one worker, its local one.
        QCOMPARE(QString::fromUtf8(farm.readLine()).trimmed(),
                 QString("vornfarm ready supervisor=127.0.0.1:%1 worker=127.0.0.1:%2 "
                         "proxy=ws://127.0.0.1:%3/ recovery=127.0.0.1:%4 seed=empty jobs=0 "
                         "workers=1 state=%5")
                     .arg(supervisor)
                     .arg(worker)
                     .arg(proxy)
                     .arg(recovery)
                     .arg(state));

        // The file has to carry the ports actually bound, not the zeros given on the command line.
        QFile conf(state + "/vn.conf");
        QVERIFY(conf.open(QIODevice::ReadOnly));
        const QString confText = QString::fromUtf8(conf.readAll());
        QVERIFY(confText.contains("supervisor_host = 127.0.0.1\n"));
        QVERIFY(confText.contains(QString("supervisor_port = %1\n").arg(supervisor)));
        QVERIFY(confText.contains(QString("worker_port = %1\n").arg(worker)));
        QVERIFY(confText.contains("vn_domain = vornfarm\n"));
        QVERIFY(confText.contains("supervisor_logfile = " + state + "/logs/supelog\n"));
        QVERIFY(!confText.contains("client_logpath"));
        QVERIFY(QFileInfo(state + "/logs").isDir());

        const ClientResult ping = clientRequest(quint16(supervisor), 400);
        QVERIFY(ping.reply);
        QCOMPARE(ping.reply->tag(), int(vornfarm::ReplyTags::kPingAnswer));
        QCOMPARE(ping.reply->version(), 529);

        // switches at run time through the ctl command
        QByteArray output;
        // An empty value puts a switch back to its default, so this call clears reply_version and
        // sets reply_tag.400 in one go. The output then names the switch that was set and not the
        // one that was cleared.
        QCOMPARE(runToEnd({"ctl", "--port", QString::number(supervisor),
                           "reply_version=", "reply_tag.400=3"},
                          nullptr, &output),
                 0);
        QVERIFY(output.contains("reply_tag.400=3\n"));
        QVERIFY(!output.contains("reply_version"));
        // a refused change: a reason, exit 2, and nothing changed
        QByteArray errors;
        // The first change is valid and the second is not. Had the valid one been applied, the
        // next ping would get its usual tag again; it still gets kRefused, so the command is taken
        // as a whole or not at all.
        QCOMPARE(runToEnd({"ctl", "--port", QString::number(supervisor),
                           "reply_tag.400=", "colour=blue"},
                          &errors, &output),
                 2);
        QVERIFY2(errors.startsWith("vornfarm ctl: nothing changed: unknown switch colour"),
                 errors.constData());
        const ClientResult refused = clientRequest(quint16(supervisor), 400);
        QCOMPARE(refused.reply->tag(), int(vornfarm::ReplyTags::kRefused));
        // 530 instead of the 529 from the start: the earlier "reply_version=" did restore the
        // default.
        QCOMPARE(refused.reply->version(), 530);

        // Checked while the farm still runs, so that its absence after the stop shows it was
        // removed and not simply never written.
        QVERIFY(QFile::exists(path("farm.pid")));
        ::kill(pid_t(farm.processId()), SIGTERM);
        QVERIFY(farm.waitForFinished(20000));
        QCOMPARE(farm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(farm.exitCode(), 0);
        QVERIFY(!QFile::exists(path("farm.pid")));
        QVERIFY(QFileInfo(state).isDir()); // a named state folder stays
    }

    // Each row holds one mistake, in an option's name, its value or its combination with others.
    // The port row, for example, uses 70000, above the highest port number, 65535.
    void badOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--colour", "blue"};
        QTest::newRow("port out of range") << QStringList{"--port", "70000"};
        QTest::newRow("no value") << QStringList{"--port"};
        QTest::newRow("bad role") << QStringList{"--role", "manager"};
        QTest::newRow("bad switch") << QStringList{"--set", "fault.117=explode"};
        QTest::newRow("jobs without workers") << QStringList{"--jobs", "10"};
        QTest::newRow("bad frame size") << QStringList{"--frame-size", "480by270"};
        QTest::newRow("name as bind address") << QStringList{"--bind", "localhost"};
        QTest::newRow("ctl with a bad port") << QStringList{"ctl", "--port", "0", "tick=1"};
        QTest::newRow("two seeds") << QStringList{"--demo", "--empty"};
        QTest::newRow("scale and empty") << QStringList{"--empty", "--jobs", "5", "--workers", "2"};
        QTest::newRow("absurd frame") << QStringList{"--frame-size", "100000x100000"};
        QTest::newRow("churn without scale") << QStringList{"--churn", "5"};
    }

    void badOptions()
    {
        QFETCH(QStringList, arguments);
        QByteArray errors;
        // The row's arguments go last on purpose. In the "no value" row a closing "--port" then
        // has nothing after it; placed first, it would take the next flag as its value.
        QCOMPARE(runToEnd(freePortArguments() + arguments, &errors), 2);
        QVERIFY(errors.startsWith("vornfarm: "));
    }

    void controlErrorsAreOneSentenceAndExitCodes()
    {
        // Nothing listens on a port just freed: one plain sentence, exit 1.
        QTcpServer probe;
        // Listening on port 0 makes the system choose a free number, which is noted before the
        // socket is closed again.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString freed = QString::number(probe.serverPort());
        probe.close();
        QByteArray errors, output;
        QCOMPARE(runToEnd({"ctl", "--port", freed, "tick=1"}, &errors, &output), 1);
        QVERIFY(output.isEmpty());
        // A single line break means a single line of text: the message is meant for a person at a
        // terminal, without a trace or usage text after it.
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.startsWith("vornfarm ctl: no farm listens on 127.0.0.1:" + freed.toUtf8()),
                 errors.constData());

        // Help needs no farm and no port, goes to standard output and counts as success.
        QCOMPARE(runToEnd({"ctl", "--help"}, nullptr, &output), 0);
        // The key doubles as the failure message, so a failed run names the text missing from the
        // help.
        for (const char* key : {"reply_version=530|529  (default 530)",
                                "idle_timeout_ms=", "tick=N", "worker.<name>.mode="})
            QVERIFY2(output.contains(key), key);
    }

    void secondFarmOnOneStateFolderIsRefused()
    {
        const QString state = path("shared");
        QProcess first;
        first.start(farmBinary(),
                    freePortArguments() +
                        QStringList{"--state-dir", state, "--ports-file", path("first.json")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("first.json")), 60000);
        // Log size and snapshot are noted before the second farm starts. The first farm does not
        // tick by itself, so a difference afterwards would come from the second.
        const qint64 supelog = QFileInfo(state + "/logs/supelog").size();
        // A snapshot that does not exist yet reads as empty, and the same rule is used afterwards.
        // A snapshot newly written by the second farm would then differ from the empty one noted
        // here.
        const QByteArray snapshot = [&] {
            QFile file(state + "/farm.snapshot");
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // Even with --reset, the second farm leaves the folder as it found it.
        QByteArray errors;
        QCOMPARE(
            runToEnd(freePortArguments() + QStringList{"--state-dir", state, "--reset"}, &errors),
            4);
        // The message has to name the holder's pid, so that the user knows which process to stop.
        QVERIFY2(errors.contains("in use by another farm (pid " +
                                 QByteArray::number(first.processId()) + ")"),
                 errors.constData());
        QCOMPARE(QFileInfo(state + "/logs/supelog").size(), supelog);
        QFile after(state + "/farm.snapshot");
        QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), snapshot);

        // A hang-up saves and cleans up as a stop does; the folder is free again.
        ::kill(pid_t(first.processId()), SIGHUP);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(QFile::exists(state + "/farm.snapshot"));
        // The wait below looks only at whether the file exists, so a leftover from the first farm
        // would end it before the new one is up.
        QFile::remove(path("first.json"));
        QProcess again;
        again.start(farmBinary(),
                    freePortArguments() +
                        QStringList{"--state-dir", state, "--ports-file", path("first.json")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("first.json")), 60000);
        ::kill(pid_t(again.processId()), SIGTERM);
        QVERIFY(again.waitForFinished(20000));
        QCOMPARE(again.exitCode(), 0);
    }

    void portAloneMovesTheWorkerPort()
    {
        // A free port whose worker port (10 above) is free too.
        int port = 0;
        // A free port may have a neighbour in use, so up to 20 pairs are tried; port stays 0 if
        // none fits.
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            // Both sockets belong to the loop body and close at the end of each round, which frees
            // the pair for the farm.
            QTcpServer supervisor, worker;
            // The bound of 65000 keeps the sum a valid port: 64999 gives 65009. With 40000 from
            // the system, the second socket has to get 40010.
            if (supervisor.listen(QHostAddress::LocalHost, 0) && supervisor.serverPort() < 65000 &&
                worker.listen(QHostAddress::LocalHost, supervisor.serverPort() + 10))
                port = supervisor.serverPort();
        }
        QVERIFY(port > 0);
        QProcess farm;
        // No --worker-port here: its value has to follow from --port, which is what the test is
        // about. This is also why freePortArguments() cannot be used.
        farm.start(farmBinary(), {"--port", QString::number(port), "--proxy-port", "-1",
                                  "--tick-ms", "0", "--empty", "--ports-file", path("moved.json")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("moved.json")), 20000);
        QFile ports(path("moved.json"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(ports.readAll()).object().value("worker").toInt(),
                 port + 10);
        ::kill(pid_t(farm.processId()), SIGTERM);
        QVERIFY(farm.waitForFinished(20000));
        QCOMPARE(farm.exitCode(), 0);
    }

    void refusesAddressesOffTheMachine()
    {
        // On a machine with nothing but loopback interfaces the policy has no outside address to
        // refuse, so the expected error would not come.
        if (vornfarm::NetworkPolicy::onlyLoopbackInterfaces())
            QSKIP("only loopback interfaces here: every address stays on the machine");
        QByteArray errors;
        // The address is from a block reserved for documentation, so it belongs to no real host.
        // It is refused like any other bad option, with exit code 2.
        QCOMPARE(runToEnd(freePortArguments() + QStringList{"--bind", "192.0.2.1"}, &errors), 2);
        QVERIFY(errors.contains("192.0.2.1"));
    }

    void busyPortExitsThree()
    {
        QTcpServer occupant;
        // The socket stays open until the test ends, so the port is taken for the whole run of the
        // farm.
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        QByteArray errors;
        const QString port = QString::number(occupant.serverPort());
        // A fresh folder, so that its content at the end comes from this one run. The two lock
        // files expected there show that the folder is claimed before the ports are bound.
        const QString state = path("unbound");
        QCOMPARE(
            runToEnd({"--port", port, "--worker-port", "0", "--tick-ms", "0", "--state-dir", state},
                     &errors),
            3);
        QVERIFY(errors.contains("127.0.0.1:" + port.toUtf8()));
        // It bound before writing: no seed was replayed into the folder.
        QCOMPARE(QDir(state).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"farm.lock", "worker.lock"}));
    }

    void demoFarmRunsAndKeepsItsState()
    {
        const QString state = path("demo");
        const QStringList arguments =
            freePortArguments() +
            QStringList{"--demo", "--state-dir", state, "--ports-file", path("demo.json")};
        QProcess farm;
        farm.start(farmBinary(), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("demo.json")), 60000);
        int supervisor = supervisorPort(path("demo.json"));
        QVERIFY(supervisor > 0);
        // Taken before any tick; with a tick interval of 0 the farm rests in its seeded state
        // until the ctl call below.
        QMap<QString, QString> before = jobStates(supervisor);
        QCOMPARE(before.size(), 36);

        // The states are read right after ctl returns, with no waiting, so ctl has to return only
        // once the ticks are done.
        QCOMPARE(runToEnd({"ctl", "--port", QString::number(supervisor), "tick=30"}), 0);
        const QMap<QString, QString> ticked = jobStates(supervisor);
        QVERIFY(ticked != before);
        QVERIFY(QFileInfo(state + "/logs/job").isDir());
        QVERIFY(QDir(state + "/frames").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 10);
        // the EXR sequence, half float through the image library the program links
        const QString shot2 =
            state + "/frames/" + ticked.value("shot2_comp_v001").section(' ', 0, 0);
        // The folder is named by the job's id, cut from the "id status" text of jobStates(). The
        // listing is sorted by name, so first() is the lowest file name.
        QStringList exrs = QDir(shot2).entryList({"shot2.*"}, QDir::Files);
        QCOMPARE(exrs.size(), 6);
        QFile exr(shot2 + "/" + exrs.first());
        QVERIFY(exr.open(QIODevice::ReadOnly));
        // OpenEXR files begin with these four bytes, so this tests the content and not just the
        // file name.
        QCOMPARE(exr.read(4), QByteArray("\x76\x2f\x31\x01"));
        QVERIFY(exrs.first().endsWith(".exr"));

        ::kill(pid_t(farm.processId()), SIGTERM);
        QVERIFY(farm.waitForFinished(20000));
        QCOMPARE(farm.exitCode(), 0);
        QVERIFY(QFile::exists(state + "/farm.snapshot"));
        QVERIFY(QFile::exists(state + "/farm.json"));

        // the same state folder again: the farm goes on where it stopped, ticking by itself
        QFile::remove(path("demo.json"));
        QStringList again = arguments;
        // Replaces the value after the flag, "0", with "20"; the state folder and the other
        // arguments stay as they were, so the farm finds its saved state.
        again[again.indexOf("--tick-ms") + 1] = "20";
        farm.start(farmBinary(), again);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("demo.json")), 60000);
        supervisor = supervisorPort(path("demo.json"));
        QVERIFY(supervisor > 0);
        const QMap<QString, QString> reloaded = jobStates(supervisor);
        // Only the names are compared for all jobs: the farm already ticks by itself, so ids with
        // statuses could differ by now. The next line compares one job in full, which has to be
        // one that those ticks leave unchanged.
        QCOMPARE(reloaded.keys(), ticked.keys());
        QCOMPARE(reloaded.value("comp_010_v003"), ticked.value("comp_010_v003"));
        // From here on the test sends no request, so a growing log can only come from the farm's
        // own ticks.
        const qint64 logSize = QFileInfo(state + "/logs/supelog").size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(state + "/logs/supelog").size() > logSize, 20000);
        ::kill(pid_t(farm.processId()), SIGTERM);
        QVERIFY(farm.waitForFinished(20000));
        QCOMPARE(farm.exitCode(), 0);
    }

    void scaleModeFromTheCommandLine()
    {
        QProcess farm;
        farm.start(farmBinary(),
                   freePortArguments() + QStringList{"--jobs", "500", "--workers", "20", "--frames",
                                                     "off", "--ports-file", path("scale.json")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("scale.json")), 60000);
        const int supervisor = supervisorPort(path("scale.json"));
        QVERIFY(supervisor > 0);
        // Counts distinct names, so this also shows that the generated jobs do not share one.
        QCOMPARE(jobStates(supervisor).size(), 500);
        VnQuery query;
        const ClientResult hosts = clientRequest(quint16(supervisor), 101, &query);
        QVERIFY(hosts.reply);
        // Exactly the number asked for: no extra local worker is listed beside them.
        QCOMPARE(dynamic_cast<const VnHostList*>(hosts.reply->content())->count(), 20);
        ::kill(pid_t(farm.processId()), SIGTERM);
        QVERIFY(farm.waitForFinished(20000));
        QCOMPARE(farm.exitCode(), 0);
    }

    // The supervisor and the local worker as two processes on one state folder: the worker
    // counts as active while it answers the supervisor's ping, which runs every five ticks.
    void supervisorRoleFollowsTheLocalWorker()
    {
        const QString state = path("roles");
        // The old ports file is removed first, so that the wait sees the one from this start. The
        // port is a parameter because the first start takes any free one, while the restart has to
        // use the number the supervisor was given.
        const auto startWorker = [&](QProcess& worker, const QString& port) {
            QFile::remove(path("worker.json"));
            worker.start(farmBinary(), {"--role", "worker", "--worker-port", port, "--tick-ms", "0",
                                        "--state-dir", state, "--ports-file", path("worker.json")});
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("worker.json")), 20000);
        };
        const auto stop = [](QProcess& process) {
            ::kill(pid_t(process.processId()), SIGTERM);
            QVERIFY(process.waitForFinished(20000));
            QCOMPARE(process.exitCode(), 0);
        };
        QProcess worker;
        startWorker(worker, "0");
        const int workerPort = portOf(path("worker.json"), "worker");
        QVERIFY(workerPort > 0);

        QProcess supervisor;
        // The supervisor starts second because it needs the worker's port on its command line.
        // Both use the same state folder, each under its own lock.
        supervisor.start(farmBinary(),
                         {"--role", "supervisor", "--empty", "--port", "0", "--worker-port",
                          QString::number(workerPort), "--proxy-port", "-1", "--recovery-port", "0",
                          "--tick-ms", "0", "--state-dir", state, "--ports-file",
                          path("supervisor.json")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("supervisor.json")), 20000);
        const int port = supervisorPort(path("supervisor.json"));
        QVERIFY(port > 0);
        // One ctl call advances by a whole ping interval, so each call of tick() includes a ping
        // whatever the count stood at before.
        const QString ticks = QString::number(vornfarm::LocalWorkerProbe::kEveryTicks);
        const auto tick = [&] {
            return runToEnd({"ctl", "--port", QString::number(port), "tick=" + ticks});
        };
        // No tick has been sent yet, so the supervisor has to ask the worker at its own start.
        QTRY_COMPARE_WITH_TIMEOUT(localWorkerState(port), int(VnState::Active), 20000);

        // A second worker on the folder is refused; the supervisor's files stay its own.
        QCOMPARE(runToEnd({"--role", "worker", "--worker-port", "0", "--state-dir", state}), 4);
        stop(worker);
        // With no ticks of its own the supervisor would not ping again, and the stopped worker
        // would stay Active. The state is then polled, since the outcome of the ping may come
        // after ctl has returned.
        QCOMPARE(tick(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(localWorkerState(port), int(VnState::Down), 20000);

        startWorker(worker, QString::number(workerPort));
        QCOMPARE(tick(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(localWorkerState(port), int(VnState::Active), 20000);
        // By now workers have started on the folder after the supervisor wrote this file. The
        // supervisor's port still being there shows that they did not overwrite it.
        QFile conf(state + "/vn.conf");
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QVERIFY(conf.readAll().contains(QString("supervisor_port = %1\n").arg(port).toUtf8()));

        stop(worker);
        stop(supervisor);
        QVERIFY(QFile::exists(state + "/farm.snapshot"));
    }

    void writesTheSandboxHostsFile()
    {
        // The program writes the file and ends by itself with 0, without staying up as a farm.
        QCOMPARE(runToEnd({"--write-hosts", path("hosts")}), 0);
        QFile hosts(path("hosts"));
        QVERIFY(hosts.open(QIODevice::ReadOnly));
        const vornfarm::HostsFile parsed = vornfarm::HostsFile::parse(hosts.readAll());
        uint32_t address = 0;
        QVERIFY(parsed.addressOf("localhost", &address));
        // The four bytes are 127, 0, 0 and 1, highest byte first.
        QCOMPARE(address, 0x7F000001u);
        QVERIFY(parsed.addressOf(vornfarm::IntroText::hostName(), &address));
        QVERIFY(vornfarm::NetworkPolicy::isLoopback(address));
        // the demo's workers by name
        QVERIFY(parsed.addressOf("render0007", &address));
        // The bytes are 127, 1, 0 and 7, so the last one matches the number in render0007. The
        // whole 127 block is loopback, which lets each worker have its own address on this
        // machine.
        QCOMPARE(address, 0x7F010007u);
        // Thirteen in all: the two host names looked up first, and eleven more for the demo's
        // workers. A worker added to the demo changes the second number.
        QCOMPARE(parsed.entries().size(), 2 + 11);
    }
};

// No windows are needed, so the test runs without a display; the core application it creates still
// provides the event loop that QProcess and the waits depend on.
QTEST_GUILESS_MAIN(TestFarmProcess)
#include "tst_farmprocess.moc"
