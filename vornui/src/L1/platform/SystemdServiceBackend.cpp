/*
 * Answers each question about a unit by running systemctl and waiting for it, so a call can block
 * its thread for the whole timeout. The process handling is in run; the other methods choose the
 * command and read its Outcome. An untouched Outcome means no, which covers an invalid name, a
 * program that does not start and a timeout.
 */
#include "platform/SystemdServiceBackend.h"

#include "platform/ServiceDirectory.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

SystemdServiceBackend::SystemdServiceBackend(const QString& systemctl, int timeoutMs)
    : m_systemctl(systemctl)
    , m_timeoutMs(timeoutMs)
{
}

bool SystemdServiceBackend::isAvailable()
{
    // This folder exists only when systemd was booted as the init system; an installed systemctl
    // alone proves nothing.
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

SystemdServiceBackend::Outcome SystemdServiceBackend::run(const QString& command,
                                                          const QStringList& options,
                                                          const QString& service) const
{
    Outcome outcome;
    if (!ServiceDirectory::isValidName(service))
        return outcome;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // For example: systemctl is-active --quiet vornworker.service.
    process.start(m_systemctl, QStringList{command} + options +
                                   QStringList{service + QStringLiteral(".service")});
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        // Collects the killed process before the QProcess is destroyed.
        process.waitForFinished(1000);
        return outcome;
    }
    outcome.exitedWithZero =
        process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    outcome.output = process.readAllStandardOutput();
    return outcome;
}

bool SystemdServiceBackend::isInstalled(const QString& service)
{
    const Outcome outcome =
        run(QStringLiteral("show"),
            {QStringLiteral("--property=LoadState"), QStringLiteral("--value")}, service);
    // "show" exits with zero for an unknown unit too, so the printed state has to decide.
    return outcome.exitedWithZero && outcome.output.trimmed() == "loaded";
}

bool SystemdServiceBackend::isRunning(const QString& service)
{
    return run(QStringLiteral("is-active"), {QStringLiteral("--quiet")}, service).exitedWithZero;
}

bool SystemdServiceBackend::isAutoStart(const QString& service)
{
    return run(QStringLiteral("is-enabled"), {QStringLiteral("--quiet")}, service).exitedWithZero;
}

bool SystemdServiceBackend::start(const QString& service)
{
    return run(QStringLiteral("start"), {}, service).exitedWithZero;
}

bool SystemdServiceBackend::stop(const QString& service)
{
    return run(QStringLiteral("stop"), {}, service).exitedWithZero;
}

} // namespace platform
