/*
 * Thin wrappers that hand folders to QDesktopServices and command lines and programs to QProcess.
 */
#include "util/Desktop.h"

#include "config/InternalConfigManager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QUrl>

namespace util {

void openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void openSettingsFolder()
{
    const QString fileName = config::InternalConfigManager::settings()->fileName();
    // Drops the file name, since the folder is what should open.
    openFolder(QFileInfo(fileName).absolutePath());
}

// For example, `run "a b" c` gives three arguments: run, a b and c.
QStringList splitArguments(const QString& commandLine)
{
    return QProcess::splitCommand(commandLine);
}

bool startDetachedProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace util
