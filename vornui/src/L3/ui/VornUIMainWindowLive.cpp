// The main job and worker lists follow the supervisor proxy's live feed.
#include "ui/VornUIMainWindow.h"

#include "config/InternalConfigManager.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/ListDockFeed.h"
#include "ui/widget/CustomModelViewDock.h"

#include <QUrl>

namespace ui {

namespace {

// The feed's ports are fixed on a real supervisor host; a farm on other ports (a second farm on
// one machine, the tests' farms on free ports) names them in the environment.
quint16 portFromEnvironment(const char* name, quint16 fallback)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

quint16 g_feedPort =
    portFromEnvironment("VORN_PROXY_PORT", proxy::VornSupervisorProxyClient::kWebSocketPort);
quint16 g_recoveryPort = portFromEnvironment("VORN_PROXY_RECOVERY_PORT",
                                             proxy::VornSupervisorProxyClient::kRecoveryPort);

} // namespace

void VornUIMainWindow::setProxyPorts(quint16 feedPort, quint16 recoveryPort)
{
    g_feedPort = feedPort;
    g_recoveryPort = recoveryPort;
}

void VornUIMainWindow::setUpLiveLists()
{
    QString host = config::InternalConfigManager::supervisorAddress();
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(g_feedPort);
    m_proxyClient = new proxy::VornSupervisorProxyClient(url, this, g_recoveryPort);
    followProxyClient(m_proxyClient);
    // Direct: the mark is set before any dock's queued reload fetches.
    for (auto signal : {&proxy::VornSupervisorProxyClient::reconnected,
                        &proxy::VornSupervisorProxyClient::reloadRequired})
        connect(m_proxyClient, signal, &VornUIMainWindow::markJobListsStale);

    // Docks set up before the client existed (the main ones, custom ones already restored).
    followFeed(mainListDock(true), true);
    followFeed(mainListDock(false), false);
    for (const auto& dock : qAsConst(m_customDocks)) {
        if (dock)
            followFeed(dock, dock->kind() == QLatin1String("job"));
    }
}

void VornUIMainWindow::followFeed(widget::CustomModelViewDock* dock, bool jobs)
{
    followProxyFeed(m_proxyClient, dock, jobs);
}

void VornUIMainWindow::stopLiveLists()
{
    if (m_proxyClient)
        m_proxyClient->stop();
}

} // namespace ui
