#pragma once

// Whole-program benchmarks run inside the farm's sandbox (a private loopback network, so the
// program finds the farm's feed on its fixed ports) and, unless offscreen, under an X server of
// their own. Needs VORNFARM_PROGRAM and VORNFARM_SANDBOX from the build.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace bench {

// The supervisor port a farm started on port 0 wrote into its state folder's vn.conf; 0 until
// it has.
inline quint16 farmSupervisorPort(const QString& stateDir)
{
    QFile conf(QDir(stateDir).filePath(QStringLiteral("vn.conf")));
    if (!conf.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : conf.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('=');
        if (parts.size() == 2 && parts[0].trimmed() == "supervisor_port")
            return quint16(parts[1].trimmed().toUInt());
    }
    return 0;
}

// Runs this program again with arguments inside the sandbox; its exit code, 1 when it failed.
inline int inSandbox(const QStringList& arguments)
{
    QTemporaryDir dir;
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QStringLiteral(VORNFARM_PROGRAM),
                 {"--write-hosts", hosts, "--worker-names", "quad"});
    if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
        return 1;
    QStringList command{hosts};
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        command << QStringLiteral("xvfb-run") << QStringLiteral("-a") << QStringLiteral("-s")
                << QStringLiteral("-screen 0 1600x1000x24");
    command << QCoreApplication::applicationFilePath() << arguments;
    QProcess sandbox;
    sandbox.setProcessChannelMode(QProcess::ForwardedChannels);
    sandbox.start(QStringLiteral(VORNFARM_SANDBOX), command);
    sandbox.waitForFinished(-1);
    return sandbox.exitStatus() == QProcess::NormalExit ? sandbox.exitCode() : 1;
}

} // namespace bench
