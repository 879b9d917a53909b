/*
 * Manages the files around a farm's state folder: the lock that keeps a second farm out, the logs,
 * and the config, ports and pid files that tell others how to reach the farm. The lock is a held
 * descriptor, so whoever takes it must keep it until the matching unlock. Config, ports and pid
 * files go through one helper that replaces a file whole, while log lines are appended in place.
 */
#include "StateFiles.h"

#include "Options.h"
#include "Snapshot.h"
#include "WireText.h"

#include "VnTime.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vornfarm {

namespace {

// QSaveFile writes to a temporary file and renames it on commit, so a failure at any step leaves
// the earlier file in place. The error pointer must not be null.
bool saveWhole(const QString& path, const QByteArray& contents, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int StateFiles::lockStateDir(const QString& stateDir, const char* lockName, QString* error)
{
    const QString path = stateDir + QLatin1Char('/') + QLatin1String(lockName);
    // Opened without O_TRUNC, because the file may hold the pid of a running farm, which the
    // refusal below reports. O_CLOEXEC keeps programs started later from inheriting the descriptor
    // and holding the lock after this process ends.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, strerror(errno));
        return -1;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting for the other farm to finish.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char holder[32] = {};
        // Reading one byte less than the zeroed buffer holds keeps the text terminated.
        const ssize_t got = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        *error =
            QStringLiteral("the state folder %1 is in use by another farm%2")
                .arg(stateDir,
                     got > 0
                         ? QStringLiteral(" (pid %1)").arg(QString::fromLatin1(holder).trimmed())
                         : QString());
        return -1;
    }
    // Written only once the lock is held. Truncating first matters when the new pid is shorter: 99
    // written over 12345 would otherwise leave digits of the old one behind.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
        // The lock holds without the pid; it only helps the message above.
    }
    return fd;
}

// Closing the descriptor releases the lock; the lock file itself stays. A negative value is
// accepted, so the result of a failed lock can be passed in.
void StateFiles::unlockStateDir(int lock)
{
    if (lock >= 0)
        ::close(lock);
}

// Files and folders that don't exist count as cleared. The first failure ends the work, and what
// was removed before it stays removed.
bool StateFiles::clearSeeded(const QString& stateDir, QString* error)
{
    for (const QString& name : {QStringLiteral("logs"), QStringLiteral("frames")}) {
        QDir folder(stateDir + QLatin1Char('/') + name);
        if (folder.exists() && !folder.removeRecursively()) {
            *error = QStringLiteral("cannot clear %1").arg(folder.path());
            return false;
        }
    }
    for (const QString& path :
         {Snapshot::snapshotFile(stateDir), Snapshot::settingsFile(stateDir)}) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            *error = QStringLiteral("cannot remove %1").arg(path);
            return false;
        }
    }
    return true;
}

QString StateFiles::logDir(const QString& stateDir)
{
    return stateDir + QStringLiteral("/logs");
}

QString StateFiles::supervisorLogFile(const QString& stateDir)
{
    return logDir(stateDir) + QStringLiteral("/supelog");
}

QString StateFiles::workerLogFile(const QString& stateDir)
{
    return logDir(stateDir) + QStringLiteral("/workerlog");
}

// A stamp of 0 means the current time, so 0 itself can't be logged as a time.
void StateFiles::appendLogLine(const QString& path, const QString& text, int32_t stamp)
{
    VnTime now;
    if (stamp != 0)
        now.setValue(stamp);
    else
        now.setNow();
    // The file is created if needed but its folder is not; when opening fails, the line is dropped
    // without a report.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QStringLiteral("[%1] %2\n").arg(fromWire(now.toString()), text).toUtf8());
}

// Wraps the whole value at the first character that calls for quotes: /tmp/my farm is written in
// double quotes, /tmp/farm stays bare.
QString StateFiles::configValue(const QString& value)
{
    for (QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('#') || c == QLatin1Char('"') ||
            c == QLatin1Char('\'') || c.unicode() >= 128)
            return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

bool StateFiles::writeClientConfig(const QString& stateDir, const Options& options,
                                   const FarmPorts& ports, QString* error)
{
    QString text;
    const auto line = [&text](const char* key, const QString& value) {
        text += QLatin1String(key) + QStringLiteral(" = ") + configValue(value) + QLatin1Char('\n');
    };
    line("supervisor_host", options.bind);
    // A port above 0 in ports wins over the configured one, here and for the worker: with
    // ports.supervisor 0 and options.port 5000, 5000 is written.
    line("supervisor_port",
         QString::number(ports.supervisor > 0 ? ports.supervisor : options.port));
    line("worker_port", QString::number(ports.worker > 0 ? ports.worker : options.workerPort));
    line("vn_domain", options.domain);
    if (!options.region.isEmpty())
        line("vn_region", options.region);
    line("supervisor_logfile", supervisorLogFile(stateDir));
    line("worker_logfile", workerLogFile(stateDir));
    if (options.vnConfLogPath)
        line("client_logpath", logDir(stateDir));
    return saveWhole(stateDir + QStringLiteral("/vn.conf"), text.toUtf8(), error);
}

// Ports are written as given, zeros included, with no fallback to the options as in the client
// config.
bool StateFiles::writePortsFile(const QString& path, qint64 pid, const FarmPorts& ports,
                                const QString& stateDir, QString* error)
{
    QJsonObject object;
    object.insert(QStringLiteral("pid"), pid);
    object.insert(QStringLiteral("supervisor"), ports.supervisor);
    object.insert(QStringLiteral("discovery"), ports.discovery);
    object.insert(QStringLiteral("worker"), ports.worker);
    object.insert(QStringLiteral("proxy"), ports.proxy);
    object.insert(QStringLiteral("recovery"), ports.recovery);
    object.insert(QStringLiteral("state_dir"), stateDir);
    return saveWhole(path, QJsonDocument(object).toJson(QJsonDocument::Compact), error);
}

bool StateFiles::writePidFile(const QString& path, qint64 pid, QString* error)
{
    return saveWhole(path, QByteArray::number(pid) + '\n', error);
}

} // namespace vornfarm
