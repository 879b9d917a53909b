/*
 * Maps service names to files in one folder and reads, writes and lists them. Paths for a single
 * service come from filePath, which is empty for an invalid name, so callers test for that before
 * they touch the disk. An object holds just the folder's path, and each call looks at the files
 * anew. The line format that install writes is the one commandLine reads back.
 */
#include "platform/ServiceDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace platform {

namespace {

const QString SERVICE_SUFFIX = QStringLiteral(".service");
const QString AUTOSTART_SUFFIX = QStringLiteral(".autostart");

} // namespace

ServiceDirectory::ServiceDirectory()
    : m_path(defaultPath())
{
}

ServiceDirectory::ServiceDirectory(const QString& path)
    : m_path(path)
{
}

QString ServiceDirectory::defaultPath()
{
    const QString configured = qEnvironmentVariable("VORN_SERVICE_DIR");
    // A variable that is set but empty counts as unset. The configured folder is used as it
    // stands, without "/vorn/services" added.
    if (!configured.isEmpty())
        return configured;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vorn/services");
}

bool ServiceDirectory::isValidName(const QString& service)
{
    // Slash and dot are not in the set, so "../x" gets no path and a name cannot point into
    // another folder.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return word.match(service).hasMatch();
}

QString ServiceDirectory::filePath(const QString& service, const QString& suffix) const
{
    if (!isValidName(service))
        return QString();
    return m_path + QLatin1Char('/') + service + suffix;
}

bool ServiceDirectory::isInstalled(const QString& service) const
{
    const QString file = filePath(service, SERVICE_SUFFIX);
    return !file.isEmpty() && QFileInfo(file).isFile();
}

bool ServiceDirectory::isAutoStart(const QString& service) const
{
    const QString file = filePath(service, AUTOSTART_SUFFIX);
    // The file's presence is the answer, its content is not read.
    return !file.isEmpty() && QFileInfo::exists(file);
}

QStringList ServiceDirectory::commandLine(const QString& service) const
{
    QFile file(filePath(service, SERVICE_SUFFIX));
    // An invalid name leaves the QFile without a file name, which is caught before opening.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // One empty piece follows the final line break and is dropped. Further ones are real empty
    // arguments: "prog\n\n" gives the program and one empty argument.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.first().isEmpty())
        return {};
    return lines;
}

// The error text is written on failure only, and the pointer must not be null.
bool ServiceDirectory::install(const QString& service, const QStringList& commandLine,
                               QString* error) const
{
    const QString file = filePath(service, SERVICE_SUFFIX);
    if (file.isEmpty()) {
        *error = QStringLiteral("invalid service name %1").arg(service);
        return false;
    }
    if (commandLine.isEmpty() || commandLine.first().isEmpty()) {
        *error = QStringLiteral("no program to run");
        return false;
    }
    for (const QString& argument : commandLine) {
        if (argument.contains(QLatin1Char('\n'))) {
            *error = QStringLiteral("an argument holds a line break");
            return false;
        }
    }
    // The permissions are set on a folder that already exists too.
    if (!QDir().mkpath(m_path) ||
        !QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner)) {
        *error = QStringLiteral("cannot create %1").arg(m_path);
        return false;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier file as
    // it was.
    QSaveFile out(file);
    const QByteArray text = commandLine.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

bool ServiceDirectory::uninstall(const QString& service) const
{
    // Removes the command file alone; an autostart flag stays behind.
    return isInstalled(service) && QFile::remove(filePath(service, SERVICE_SUFFIX));
}

QStringList ServiceDirectory::autoStartServices() const
{
    QStringList services;
    const QStringList flags =
        QDir(m_path).entryList({QLatin1Char('*') + AUTOSTART_SUFFIX}, QDir::Files, QDir::Name);
    for (const QString& flag : flags) {
        const QString service = flag.chopped(AUTOSTART_SUFFIX.size());
        // A flag left without its command file is skipped, and so is one whose name is not valid.
        if (isInstalled(service))
            services << service;
    }
    return services;
}

} // namespace platform
