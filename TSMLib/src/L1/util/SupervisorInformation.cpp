/*
 * Keeps what is known about the supervisor in one configuration value and derives the window title
 * and the about rows from it. refreshSupervisorInformation() pings, parses the reply and stores
 * the map; buildWindowTitle() reads it, adds the host name and release and writes it back. Version
 * parsing and the compatibility check work on the caller's text and touch none of this. Change the
 * address through setSupervisor(), which updates both the configuration and the client library
 * before it refreshes.
 */
#include "util/SupervisorInformation.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "logging/TimedTasks.h"
#include "util/Constants.h"
#include "util/Platform.h"
#include "util/StringConversion.h"

#include "VnRequests.h"

#include <QHostInfo>
#include <QRegExp>
#include <QRegularExpression>
#include <QStringList>

namespace util {

namespace {

// A ping text names address, MAC address, version, build and OS first, among more fields.
constexpr int kMinimumPingFields = 11;
// While it is set, job and worker fetches skip their request.
constexpr int32_t kRefreshClientTimeoutMs = 1;

const QString kTitleFormat = QStringLiteral("%1-%2 [Supervisor %3: %4]");

// The kept information, made as a memory-only value when nothing registered it yet.
std::shared_ptr<config::IConfig> supervisorInformationValue()
{
    if (!config::ConfigManager::contains(VORN_SUPERVISOR_INFORMATION)) {
        auto information =
            std::make_shared<config::pack::MemoryConfig>(VORN_SUPERVISOR_INFORMATION);
        information->disableEnvironmentOverride();
        config::ConfigManager::add(information);
    }
    return config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION);
}

QVariantMap supervisorInformation()
{
    // Reading does not register the value; callers get an empty map and test it with contains().
    if (!config::ConfigManager::contains(VORN_SUPERVISOR_INFORMATION))
        return QVariantMap();
    return config::ConfigManager::get(VORN_SUPERVISOR_INFORMATION)->value().toMap();
}

// The host name found for the address; empty when none was found in time. A title asked for
// while the lookup waits goes without it rather than starting a second wait.
QString lookedUpHostName(const QString& address)
{
    static bool lookingUp = false;
    if (lookingUp)
        return QString();
    lookingUp = true;
    QString found;
    // fromName() blocks until the resolver answers, so it runs under a time limit.
    logging::runWithTimeout(
        HOST_NAME_LOOKUP_LIMIT_MS,
        [&found, address] { found = QHostInfo::fromName(address).hostName(); }, [] {}, [] {});
    lookingUp = false;
    return found;
}

} // namespace

bool setSupervisor(const QString& address)
{
    config::InternalConfigManager::setSupervisorAddress(address);
    // The override has to be in place before the refresh, which reads it back as the address when
    // the reply is empty. The new address stays set even if the ping fails.
    vn_set_supervisor_host_override(toVnString(address));
    return refreshSupervisorInformation();
}

bool refreshSupervisorInformation()
{
    // Put back at the end whether or not the supervisor answered; an early return in between would
    // leave the short time-out in force for later requests.
    const int32_t saved = vn_client_timeout_override();
    vn_set_client_timeout(kRefreshClientTimeoutMs);
    VnString reply;
    const bool answered = vn_ping_supervisor(reply);
    if (answered) {
        const QVariantMap information = parseSupervisorInformation(
            fromVnString(vn_supervisor_host_override()), fromVnString(reply));
        // A reply with too few fields parses to an empty map: the kept information and the address
        // stay as they were, yet the result is still true because the supervisor answered.
        // Otherwise the address from the parsed map replaces the configured one.
        if (information.contains(SUPERVISOR_INFO_ADDRESS)) {
            config::InternalConfigManager::setSupervisorAddress(
                information.value(SUPERVISOR_INFO_ADDRESS).toString());
            supervisorInformationValue()->setValue(information);
        }
    }
    vn_set_client_timeout(saved);
    return answered;
}

QVariantMap parseSupervisorInformation(const QString& host, const QString& pingText)
{
    QVariantMap information;
    // An empty reply still yields all five keys, with the host as address and the rest empty, so
    // contains() holds for each of them.
    if (pingText.isEmpty()) {
        information.insert(SUPERVISOR_INFO_ADDRESS, host);
        for (const QString& key : {SUPERVISOR_INFO_MAC_ADDRESS, SUPERVISOR_INFO_VERSION,
                                   SUPERVISOR_INFO_BUILD, SUPERVISOR_INFO_OS})
            information.insert(key, QString());
        return information;
    }
    // A run of blanks counts as one separator. Blanks at either end add an empty field, which
    // counts towards the minimum.
    const QStringList fields =
        pingText.split(QRegExp(QStringLiteral("\\s+"), Qt::CaseSensitive), Qt::KeepEmptyParts);
    // With 10 fields nothing is read and the map comes back empty; with 11 the first five are
    // taken.
    if (fields.size() < kMinimumPingFields)
        return information;
    information.insert(SUPERVISOR_INFO_ADDRESS, fields.at(0));
    information.insert(SUPERVISOR_INFO_MAC_ADDRESS, fields.at(1));
    information.insert(SUPERVISOR_INFO_VERSION, fields.at(2));
    information.insert(SUPERVISOR_INFO_BUILD, fields.at(3));
    information.insert(SUPERVISOR_INFO_OS, fields.at(4));
    return information;
}

// More than a read: it can wait for a host name lookup, and it stores the host name and release
// beside the supervisor's data, registering the value if need be.
QString buildWindowTitle()
{
    QVariantMap information = supervisorInformation();
    const QString version = information.value(SUPERVISOR_INFO_VERSION).toString();
    QString host;
    if (information.contains(SUPERVISOR_INFO_ADDRESS)) {
        const QString address = information.value(SUPERVISOR_INFO_ADDRESS).toString();
        host = lookedUpHostName(address);
        if (host.isEmpty())
            host = address;
    }
    // With version "7.5-0" and host "farm01" the title ends in "[Supervisor 7.5-0: farm01]";
    // before any information is kept both are empty and it ends in "[Supervisor : ]".
    const QString title = kTitleFormat.arg(WINDOW_TITLE_RELEASE, WINDOW_TITLE_BUILD, version, host);
    information.insert(SUPERVISOR_INFO_HOST_NAME, host);
    information.insert(SUPERVISOR_INFO_RELEASE, WINDOW_TITLE_RELEASE);
    supervisorInformationValue()->setValue(information, true);
    return title;
}

QString windowTitle()
{
    return buildWindowTitle();
}

// A row depends on its key being present, not on the text: after an empty reply the version row is
// there with an empty value.
QList<QPair<QString, QString>> supervisorAboutRows()
{
    const QVariantMap information = supervisorInformation();
    QList<QPair<QString, QString>> rows;
    if (information.contains(SUPERVISOR_INFO_ADDRESS))
        rows.append(
            {QStringLiteral("Supervisor"), information.value(SUPERVISOR_INFO_ADDRESS).toString()});
    if (information.contains(SUPERVISOR_INFO_VERSION))
        rows.append({QStringLiteral("Supervisor Version"),
                     information.value(SUPERVISOR_INFO_VERSION).toString()});
    return rows;
}

// Chosen by the build platform alone; whether a program exists at the path is not checked.
QString localSupervisorExecutablePath()
{
    const QString system = operatingSystemName();
    if (system == OS_WINDOWS)
        return QStringLiteral("C:/Program Files/tsm/vorn/sbin/supervisor.exe");
    if (system == OS_MACOS)
        return QStringLiteral("/Applications/tsm/vorn/sbin/supervisor");
    return QStringLiteral("/usr/local/tsm/vorn/sbin/supervisor");
}

std::optional<SupervisorVersion> parseSupervisorVersion(const QString& text)
{
    // The whole text must match and the dash is required: "7.5-0" gives 7 and 5, while "7.5" and
    // "7.5.1-2" give nothing. The dot option lets the tail hold line breaks.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)\\.(\\d+)-.*")),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Digits too large for an int match the pattern but fail toInt(), which then returns 0; the
    // flags keep that 0 from passing as a version part.
    bool majorOk = false;
    bool minorOk = false;
    const SupervisorVersion version{match.captured(1).toInt(&majorOk),
                                    match.captured(2).toInt(&minorOk)};
    if (!majorOk || !minorOk)
        return std::nullopt;
    return version;
}

SupervisorCompatibility supervisorCompatibility(const QString& versionText)
{
    const std::optional<SupervisorVersion> version = parseSupervisorVersion(versionText);
    // Unreadable text and major version 0 both count as no supervisor: an empty text and "0.9-1"
    // give NotFound. The test must come before `version` is dereferenced below.
    if (!version || version->majorPart < 1)
        return SupervisorCompatibility::NotFound;
    if (*version < MINIMUM_SUPERVISOR_VERSION)
        return SupervisorCompatibility::Incompatible;
    return SupervisorCompatibility::Compatible;
}

QString minimumSupervisorVersionText()
{
    return QStringLiteral("%1.%2")
        .arg(MINIMUM_SUPERVISOR_VERSION.majorPart)
        .arg(MINIMUM_SUPERVISOR_VERSION.minorPart);
}

} // namespace util
