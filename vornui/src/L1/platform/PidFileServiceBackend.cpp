#include "platform/PidFileServiceBackend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

const QString PID_SUFFIX = QStringLiteral(".pid");
const QString LOG_SUFFIX = QStringLiteral(".log");
constexpr int START_WAIT_MS = 5000;
constexpr int STOP_WAIT_MS = 10000;
constexpr int KILL_WAIT_MS = 2000;
constexpr int POLL_MS = 50;

// The program a process runs: the first entry of its command line.
QByteArray programOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.read(64 * 1024);
    return line.left(line.indexOf('\0'));
}

// Gone, or a zombie that nobody reaps (where init does not reap orphans). The command line
// cannot tell: it reads empty for a moment while a process runs exec.
bool hasEnded(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return true;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = file.read(4096);
    const int nameEnd = stat.lastIndexOf(')');
    return nameEnd < 0 || stat.mid(nameEnd + 2, 1) == "Z";
}

template<typename Condition> bool waitFor(int milliseconds, Condition condition)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(POLL_MS);
    }
    return true;
}

// Runs the argument list in a new session, detached from this process (two forks, so that init
// reaps it), stdin from /dev/null and both outputs appended to the log. No shell. Answers the
// pid of the started program, 0 when it could not be started.
qint64 spawnDetached(const QStringList& arguments, const QString& logPath)
{
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);
    int pidPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0)
        return 0;

    // Between fork and exec only async-signal-safe calls: everything above is prepared.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return 0;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            const qint64 started = grandchild < 0 ? 0 : grandchild;
            const bool told = ::write(pidPipe[1], &started, sizeof started) == sizeof started;
            ::_exit(told ? 0 : 1);
        }
        const int input = ::open("/dev/null", O_RDONLY);
        const int output = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (input < 0 || output < 0)
            ::_exit(127);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pidPipe[1]);
    qint64 started = 0;
    while (::read(pidPipe[0], &started, sizeof started) < 0 && errno == EINTR) {
    }
    ::close(pidPipe[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return started;
}

} // namespace

PidFileServiceBackend::PidFileServiceBackend(const ServiceDirectory& directory)
    : m_directory(directory)
{
}

bool PidFileServiceBackend::isInstalled(const QString& service)
{
    return m_directory.isInstalled(service);
}

bool PidFileServiceBackend::isAutoStart(const QString& service)
{
    return m_directory.isAutoStart(service);
}

qint64 PidFileServiceBackend::runningPid(const QString& service)
{
    const QString pidPath = m_directory.filePath(service, PID_SUFFIX);
    QFile file(pidPath);
    if (pidPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = file.read(64).trimmed().toLongLong();
    file.close();
    const QStringList commandLine = m_directory.commandLine(service);
    if (!commandLine.isEmpty() && !hasEnded(pid) &&
        programOf(pid) == QFile::encodeName(commandLine.first()))
        return pid;
    QFile::remove(pidPath);
    return 0;
}

bool PidFileServiceBackend::isRunning(const QString& service)
{
    return runningPid(service) > 0;
}

bool PidFileServiceBackend::start(const QString& service)
{
    if (isRunning(service))
        return true;
    QStringList arguments = m_directory.commandLine(service);
    if (arguments.isEmpty())
        return false;
    arguments << QStringLiteral("--pid-file") << m_directory.filePath(service, PID_SUFFIX);
    const qint64 started = spawnDetached(arguments, m_directory.filePath(service, LOG_SUFFIX));
    if (started == 0)
        return false;
    // A program that ends at once (bad options, missing program) is not waited for.
    bool running = false;
    waitFor(START_WAIT_MS, [&] {
        running = isRunning(service);
        return running || hasEnded(started);
    });
    return running || isRunning(service);
}

bool PidFileServiceBackend::stop(const QString& service)
{
    const qint64 pid = runningPid(service);
    if (pid == 0)
        return true;
    const auto gone = [pid] {
        return hasEnded(pid);
    };
    ::kill(pid_t(pid), SIGTERM);
    if (!waitFor(STOP_WAIT_MS, gone)) {
        ::kill(pid_t(pid), SIGKILL);
        if (!waitFor(KILL_WAIT_MS, gone))
            return false;
    }
    // A killed service leaves its pid file behind.
    runningPid(service);
    return true;
}

} // namespace platform
