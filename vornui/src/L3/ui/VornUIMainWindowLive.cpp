// The main job and worker lists follow the supervisor proxy's live feed.
#include "ui/VornUIMainWindow.h"

#include "config/InternalConfigManager.h"
#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/widget/CustomModelViewDock.h"

#include <QUrl>

namespace ui {

namespace {

quint16 g_feedPort = proxy::VornSupervisorProxyClient::kWebSocketPort;
quint16 g_recoveryPort = proxy::VornSupervisorProxyClient::kRecoveryPort;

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
    if (!dock || !m_proxyClient)
        return;
    // The client speaks from its own threads: every connection is queued, with the receiving
    // dock as context, so a dock that goes takes its connections with it.
    using Client = proxy::VornSupervisorProxyClient;
    connect(m_proxyClient, jobs ? &Client::jobsUpdated : &Client::workersUpdated, dock,
            &widget::CustomModelViewDock::updateItems, Qt::QueuedConnection);
    connect(
        m_proxyClient, jobs ? &Client::jobsRemoved : &Client::workersRemoved, dock,
        [dock](const QVariantList& ids) { dock->removeItems(ids); }, Qt::QueuedConnection);
    // After a gap that could not be filled, or a reconnect, the whole list is fetched again.
    for (auto signal : {&Client::reconnected, &Client::reloadRequired})
        connect(m_proxyClient, signal, dock, &widget::CustomModelViewDock::resetModels,
                Qt::QueuedConnection);
}

void VornUIMainWindow::stopLiveLists()
{
    if (m_proxyClient)
        m_proxyClient->stop();
}

} // namespace ui
