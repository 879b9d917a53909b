#include "platform/FakeServiceBackend.h"
#include "platform/PidFileServiceBackend.h"
#include "platform/ServiceControl.h"
#include "platform/ServiceDirectory.h"
#include "platform/SystemdServiceBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <unistd.h>

using platform::ServiceControl;

namespace {

// A file that cannot be opened reads as empty text. Callers rely on this when they poll for a file
// that is not written yet.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces the whole file. The sizes compared are bytes, not characters, since ü is one character
// but two bytes in UTF-8. Empty text succeeds with 0 == 0 and leaves an empty file, which is how
// the autostart flags are made.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class TestServiceControl : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Only the path is set in initTestCase; the folder itself does not exist until a test creates
    // it.
    QString m_serviceDir;

    // Runs "vornfarm service ..." with the service folder of this test.
    int farmService(const QStringList& arguments)
    {
        QProcess process;
        // setProcessEnvironment replaces the whole environment, so the variable is added to a copy
        // of the current one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORN_SERVICE_DIR"), m_serviceDir);
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("VORNFARM_BIN"),
                      QStringList{QStringLiteral("service")} + arguments);
        // -1 stands for a program that did not start, ran past 60 seconds or crashed, which keeps
        // those cases apart from the exit codes 0 and 2 the tests expect.
        if (!process.waitForFinished(60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString file(const QString& name) const { return m_serviceDir + QLatin1Char('/') + name; }

    // The supervisor's port once it listens, from the ports file it writes.
    static int supervisorPort(const QString& portsFile)
    {
        // A missing or half-written file does not parse, and the chain of lookups then ends in 0.
        // A port above 0 therefore means the file is complete.
        return QJsonDocument::fromJson(readText(portsFile).toUtf8())
            .object()
            .value(QStringLiteral("supervisor"))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(!qEnvironmentVariable("VORNFARM_BIN").isEmpty());
        m_serviceDir = m_root.filePath(QStringLiteral("services"));
    }

    // A failed check leaves no service running.
    void cleanup()
    {
        // A new backend can stop what another one started, because the pid files in the folder
        // tell it which process to end.
        platform::PidFileServiceBackend backend{platform::ServiceDirectory(m_serviceDir)};
        for (const char* service : {"vornsupervisor", "vornworker"})
            backend.stop(QLatin1String(service));
    }

    void serviceNames()
    {
        // The test keeps its own pointer to the fake, so it can change the state behind
        // ServiceControl and read the journal.
        auto fake = std::make_shared<platform::FakeServiceBackend>(
            platform::ServiceDirectory(m_serviceDir));
        ServiceControl worker(QStringLiteral("worker"), fake);
        QCOMPARE(worker.serviceName(), QStringLiteral("vornworker"));
        fake->setInstalled(QStringLiteral("vornworker"), true);
        QVERIFY(worker.isInstalled());
        // A restart is a stop followed by a start, as the journal shows, and it also succeeds when
        // the service was not running.
        QVERIFY(worker.restart());
        QVERIFY(worker.isRunning());
        QCOMPARE(fake->journal(), (QStringList{"isInstalled vornworker", "stop vornworker",
                                               "start vornworker", "isRunning vornworker"}));

        // Copies share the backend.
        const ServiceControl copy = worker;
        // The copy was made while the service was running, so it can only report the change by
        // asking the shared backend again.
        fake->setRunning(QStringLiteral("vornworker"), false);
        QVERIFY(!copy.isRunning());

        // Autostart is the flag file, as the farm's tools write it.
        QVERIFY(!worker.isAutoStart());
        QVERIFY(QDir().mkpath(m_serviceDir));
        // The existence of the file is the whole flag; its content is empty.
        QVERIFY(writeText(file(QStringLiteral("vornworker.autostart")), QString()));
        QVERIFY(worker.isAutoStart());
        QVERIFY(QFile::remove(file(QStringLiteral("vornworker.autostart"))));

        // What is not installed neither starts nor stops.
        ServiceControl supervisor(QStringLiteral("supervisor"), fake);
        QVERIFY(!supervisor.start());
        QVERIFY(!supervisor.isRunning());
    }

    void defaultBackendFollowsTheSetting()
    {
        qputenv("VORNUI_SERVICE_BACKEND", "fake");
        const auto shared = platform::FakeServiceBackend::shared();
        // The shared fake lives as long as the process, so earlier entries have to go before the
        // journal is compared.
        shared->clearJournal();
        ServiceControl(QStringLiteral("supervisor")).isRunning();
        QCOMPARE(shared->journal(), QStringList{"isRunning vornsupervisor"});

        // The variable is set again within the same process, so the choice of backend has to be
        // made on each call and not remembered from the first.
        qputenv("VORNUI_SERVICE_BACKEND", "pidfile");
        // The cast result is only tested for null. The temporary pointer that owns the backend
        // lives until the end of this statement.
        QVERIFY(dynamic_cast<platform::PidFileServiceBackend*>(
            platform::defaultServiceBackend(QStringLiteral("vornsupervisor")).get()));
        qputenv("VORNUI_SERVICE_BACKEND", "systemd");
        QVERIFY(dynamic_cast<platform::SystemdServiceBackend*>(
            platform::defaultServiceBackend(QStringLiteral("vornsupervisor")).get()));
        // Removed so that later tests do not inherit the choice.
        qunsetenv("VORNUI_SERVICE_BACKEND");
    }

    // systemctl is asked with one argument list per question and a fixed unit name; a stand-in
    // program records each call and answers from the test's table.
    void systemdArgumentLists()
    {
        const QString calls = m_root.filePath(QStringLiteral("systemctl.calls"));
        const QString systemctl = m_root.filePath(QStringLiteral("systemctl"));
        // The script puts each argument in its own brackets and ends each call with a line break,
        // so the log shows where arguments are split:
        // [is-active][--quiet][vornsupervisor.service]. It answers through output for show and
        // through exit codes for the rest, with is-enabled and stop reporting failure.
        QVERIFY(writeText(systemctl, QStringLiteral(R"(#!/bin/sh
for argument in "$@"; do printf '[%s]' "$argument" >> ")") +
                                         calls + QStringLiteral(R"("; done
echo >> ")") + calls + QStringLiteral(R"("
case "$1" in
show) echo loaded ;;
is-active) exit 0 ;;
is-enabled) exit 1 ;;
start) exit 0 ;;
stop) exit 5 ;;
esac
)")));
        // The backend launches the file directly, so it needs the execute bit.
        QVERIFY(QFile::setPermissions(systemctl, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        ServiceControl supervisor(QStringLiteral("supervisor"),
                                  std::make_shared<platform::SystemdServiceBackend>(systemctl));
        QVERIFY(supervisor.isInstalled());
        QVERIFY(supervisor.isRunning());
        QVERIFY(!supervisor.isAutoStart());
        // stop exits with 5 here, yet the restart succeeds, because its result comes from the
        // start. The plain stop below reports the failure.
        QVERIFY(supervisor.restart());
        QVERIFY(!supervisor.stop());
        // Six lines for five requests, since the restart makes two calls.
        QCOMPARE(readText(calls).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"[show][--property=LoadState][--value][vornsupervisor.service]",
                              "[is-active][--quiet][vornsupervisor.service]",
                              "[is-enabled][--quiet][vornsupervisor.service]",
                              "[stop][vornsupervisor.service]", "[start][vornsupervisor.service]",
                              "[stop][vornsupervisor.service]"}));

        // A name that is not a plain word never reaches systemctl.
        QVERIFY(QFile::remove(calls));
        ServiceControl odd(QStringLiteral("x; reboot"),
                           std::make_shared<platform::SystemdServiceBackend>(systemctl));
        QVERIFY(!odd.isRunning());
        QVERIFY(!odd.start());
        QVERIFY(!QFile::exists(calls));

        // A missing systemctl answers no.
        ServiceControl missing(QStringLiteral("supervisor"),
                               std::make_shared<platform::SystemdServiceBackend>(
                                   m_root.filePath(QStringLiteral("no-such-systemctl"))));
        QVERIFY(!missing.isInstalled());
        QVERIFY(!missing.start());
    }

    void pidFileServiceRunsTheFarm()
    {
        const QString state = m_root.filePath(QStringLiteral("state"));
        const QString portsFile = m_root.filePath(QStringLiteral("ports.json"));
        auto backend = std::make_shared<platform::PidFileServiceBackend>(
            platform::ServiceDirectory(m_serviceDir));
        ServiceControl supervisor(QStringLiteral("supervisor"), backend);
        QVERIFY(!supervisor.isInstalled());
        QVERIFY(!supervisor.start());

        // What follows the bare -- is stored for the service program itself. Port 0 lets the
        // system pick free ports, so the test cannot clash with a running farm, and the real
        // numbers are read from the ports file.
        QCOMPARE(farmService({"install", "supervisor", "--", "--port", "0", "--worker-port", "0",
                              "--proxy-port", "0", "--recovery-port", "0", "--tick-ms", "0",
                              "--empty", "--state-dir", state, "--ports-file", portsFile}),
                 0);
        QVERIFY(supervisor.isInstalled());
        // The service file holds one argument per line, the program first. The role arguments were
        // not passed above; the install command adds them.
        const QStringList installed = readText(file("vornsupervisor.service")).split('\n');
        QCOMPARE(installed.at(0), qEnvironmentVariable("VORNFARM_BIN"));
        QCOMPARE(installed.mid(1, 2), (QStringList{"--role", "supervisor"}));
        // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so the folder
        // must be closed to both, even if serviceNames had already created it with a plain mkpath.
        QCOMPARE(QFileInfo(m_serviceDir).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(!supervisor.isRunning());
        QVERIFY(!supervisor.isAutoStart());

        QVERIFY(supervisor.start());
        QVERIFY(supervisor.isRunning());
        QVERIFY(supervisor.start()); // already running
        // Read now because a successful stop deletes the pid file, and the number is needed
        // afterwards to see that the process is gone.
        const qint64 pid = readText(file("vornsupervisor.pid")).trimmed().toLongLong();
        QVERIFY(pid > 0);
        // A successful start means the process runs, not that it already listens, so the port is
        // polled for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(supervisorPort(portsFile) > 0, 30000);
        // The supervisor writes its own pid into the ports file. Equal numbers show that the pid
        // file names the supervisor itself and not a launcher in between.
        QCOMPARE(QJsonDocument::fromJson(readText(portsFile).toUtf8())
                     .object()
                     .value(QStringLiteral("pid"))
                     .toInt(),
                 int(pid));
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(supervisorPort(portsFile)));
        QVERIFY(socket.waitForConnected(10000));
        socket.close();

        QVERIFY(supervisor.stop());
        QVERIFY(!supervisor.isRunning());
        QVERIFY(!QFile::exists(file("vornsupervisor.pid")));
        // Gone, or a zombie where nobody reaps orphans.
        QVERIFY(::kill(pid_t(pid), 0) != 0 ||
                readText(QStringLiteral("/proc/%1/cmdline").arg(pid)).isEmpty());
        QVERIFY(supervisor.stop()); // nothing left to stop

        // Started from the stopped state, so having nothing to stop must not make the restart
        // fail.
        QVERIFY(supervisor.restart());
        QVERIFY(supervisor.isRunning());
        QVERIFY(supervisor.stop());

        // Boot starts what has the autostart flag, and only that.
        QVERIFY(writeText(file("vornsupervisor.autostart"), QString()));
        QVERIFY(supervisor.isAutoStart());
        // The boot command has exited by the time farmService returns, so the service must outlive
        // the process that started it.
        QCOMPARE(farmService({"boot"}), 0);
        QVERIFY(supervisor.isRunning());
        QVERIFY(!ServiceControl(QStringLiteral("worker"), backend).isRunning());
        QVERIFY(supervisor.stop());
        QVERIFY(QFile::remove(file("vornsupervisor.autostart")));

        QCOMPARE(farmService({"uninstall", "supervisor"}), 0);
        QVERIFY(!supervisor.isInstalled());
        // Removing a service that is not installed is reported as a failure, unlike stopping one
        // that is not running.
        QVERIFY(farmService({"uninstall", "supervisor"}) != 0);
    }

    // A pid file that names a process running something else is stale, not the service.
    void stalePidFileIsRemoved()
    {
        platform::ServiceDirectory directory(m_serviceDir);
        QString error;
        QVERIFY2(directory.install(QStringLiteral("vornworker"),
                                   {qEnvironmentVariable("VORNFARM_BIN"), "--role", "worker"},
                                   &error),
                 qPrintable(error));
        platform::PidFileServiceBackend backend(directory);
        // The test's own pid belongs to a live process that is not the installed program, so
        // checking only that the pid exists would give the wrong answer.
        QVERIFY(writeText(file("vornworker.pid"), QString::number(::getpid())));
        // Asking is enough to delete the stale file; no start or stop is needed.
        QVERIFY(!backend.isRunning(QStringLiteral("vornworker")));
        QVERIFY(!QFile::exists(file("vornworker.pid")));
        QVERIFY(writeText(file("vornworker.pid"), QStringLiteral("garbage")));
        // Text that is not a pid names no process, so there is nothing to stop: the call succeeds
        // and clears the file.
        QVERIFY(backend.stop(QStringLiteral("vornworker")));
        QVERIFY(!QFile::exists(file("vornworker.pid")));
        QVERIFY(directory.uninstall(QStringLiteral("vornworker")));
    }

    // A program that ends at once is not waited for the whole start time.
    void programThatEndsAtOnceDoesNotStart()
    {
        platform::ServiceDirectory directory(m_serviceDir);
        QString error;
        // /bin/false can be launched but exits at once, so the start has to notice that the
        // process is already gone.
        QVERIFY(directory.install(QStringLiteral("vornbroken"), {"/bin/false"}, &error));
        platform::PidFileServiceBackend backend(directory);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!backend.start(QStringLiteral("vornbroken")));
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        // Installing over an existing service replaces its command. This time the program cannot
        // be launched at all, which is a different way to fail.
        QVERIFY(directory.install(QStringLiteral("vornbroken"),
                                  {m_root.filePath(QStringLiteral("missing-program"))}, &error));
        QVERIFY(!backend.start(QStringLiteral("vornbroken")));
        QVERIFY(directory.uninstall(QStringLiteral("vornbroken")));
    }

    void installRefusesWhatCannotBeStored()
    {
        platform::ServiceDirectory directory(m_serviceDir);
        QString error;
        // The name becomes part of a file name, so ../escape would land outside the service
        // folder.
        QVERIFY(!directory.install(QStringLiteral("../escape"), {"/bin/true"}, &error));
        // Arguments are stored one per line, so a\nb would be read back as two.
        QVERIFY(!directory.install(QStringLiteral("vornworker"), {"/bin/true", "a\nb"}, &error));
        QVERIFY(!directory.isInstalled(QStringLiteral("vornworker")));
        // Exit code 2 marks a refused command line: an unknown service, an option without the --
        // before it, or options after it that are not accepted. They are checked at install time,
        // so nothing is stored that could only fail at start.
        QCOMPARE(farmService({"install", "manager"}), 2);
        QCOMPARE(farmService({"install", "worker", "--port"}), 2);
        QCOMPARE(farmService({"install", "worker", "--", "--no-such-option"}), 2);
        QCOMPARE(farmService({"install", "worker", "--", "--write-hosts", "/tmp/x"}), 2);
        QVERIFY(!directory.isInstalled(QStringLiteral("vornworker")));
    }
};

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestServiceControl)
#include "tst_servicecontrol.moc"
