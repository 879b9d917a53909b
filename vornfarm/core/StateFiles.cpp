#include "StateFiles.h"

#include "Options.h"
#include "WireText.h"

#include "VnTime.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vornfarm {

namespace {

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

void StateFiles::appendLogLine(const QString& path, const QString& text)
{
    VnTime now;
    now.setNow();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QStringLiteral("[%1] %2\n").arg(fromWire(now.toString()), text).toUtf8());
}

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
