#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace util {

// What the window title names as the front end's release and build.
inline const QString WINDOW_TITLE_RELEASE = QStringLiteral("7.5-2");
inline const QString WINDOW_TITLE_BUILD = QStringLiteral("23286");
// The title waits this long at most for the supervisor's host name.
constexpr quint64 HOST_NAME_LOOKUP_LIMIT_MS = 3000;

// The description of the supervisor in use, as its ping reports it, is kept in the memory-only
// value VORN_SUPERVISOR_INFORMATION. These run on the GUI thread, or on a task the GUI thread
// waits for (the start-up's connection) while nothing else reads the configuration.

// Makes the address the configured supervisor and the client library's supervisor host, then
// refreshes the information; true when the supervisor answered.
bool setSupervisor(const QString& address);
// Pings the supervisor and keeps what it reports; true when it answered. While the ping is out
// the client library's time-out reads 1 ms, which tells job and worker fetches to do nothing.
bool refreshSupervisorInformation();
// "address", "macaddress", "version", "build", "os" from a ping text of more than ten fields; an
// empty text gives the host with empty fields, a shorter text an empty map.
QVariantMap parseSupervisorInformation(const QString& host, const QString& pingText);

// "<release>-<build> [Supervisor <version>: <host>]", looking up the supervisor's host name for
// up to HOST_NAME_LOOKUP_LIMIT_MS while events are processed; adds "hostname" and
// "releaseString" to the kept information.
QString buildWindowTitle();
// The main window's title; the fatal-error dialog's title source.
QString windowTitle();
// ("Supervisor", address) and ("Supervisor Version", version), for what is known.
QList<QPair<QString, QString>> supervisorAboutRows();
// Where the local supervisor program is installed on this platform.
QString localSupervisorExecutablePath();

// A supervisor version text "<major>.<minor>-<anything>", its parts compared as numbers.
struct SupervisorVersion
{
    int majorPart = 0;
    int minorPart = 0;

    bool operator<(const SupervisorVersion& other) const
    {
        return majorPart != other.majorPart ? majorPart < other.majorPart
                                            : minorPart < other.minorPart;
    }
};

enum class SupervisorCompatibility { NotFound, Incompatible, Compatible };

inline constexpr SupervisorVersion MINIMUM_SUPERVISOR_VERSION{7, 5};

// Empty when the text does not have the form.
std::optional<SupervisorVersion> parseSupervisorVersion(const QString& text);
// NotFound without a version of 1.0 or more; Incompatible below MINIMUM_SUPERVISOR_VERSION.
SupervisorCompatibility supervisorCompatibility(const QString& versionText);
// "7.5", for the message that refuses an older supervisor.
QString minimumSupervisorVersionText();

} // namespace util
