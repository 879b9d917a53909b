#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folder of the pid-file services, shared with the farm's tools: per service "<svc>.service"
// (line 1 the program, each further line one argument), "<svc>.pid", "<svc>.autostart",
// "<svc>.startup-item" and "<svc>.log". Qt Core only: the stand-in farm builds it too.
class ServiceDirectory
{
public:
    // $VORN_SERVICE_DIR, else $XDG_STATE_HOME/vorn/services (~/.local/state when unset).
    ServiceDirectory();
    explicit ServiceDirectory(const QString& path);

    static QString defaultPath();
    QString path() const { return m_path; }

    // Service names are plain words; any other name has no files here.
    static bool isValidName(const QString& service);
    // Empty for an invalid name.
    QString filePath(const QString& service, const QString& suffix) const;

    bool isInstalled(const QString& service) const;
    bool isAutoStart(const QString& service) const;
    // The program and its arguments; empty when not installed or unreadable.
    QStringList commandLine(const QString& service) const;
    // Writes "<svc>.service" (folder created private). An argument holding a line break cannot
    // be stored and is refused.
    bool install(const QString& service, const QStringList& commandLine, QString* error) const;
    bool uninstall(const QString& service) const;
    // The services that have "<svc>.service" and "<svc>.autostart", sorted.
    QStringList autoStartServices() const;

private:
    QString m_path;
};

} // namespace platform
