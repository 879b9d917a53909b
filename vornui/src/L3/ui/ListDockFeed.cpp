/*
 * Wires one dock to the proxy client's signals: the flag picks the job or the worker pair for
 * updates and removals, while the two recovery signals lead to a model reset for either kind.
 */
#include "ui/ListDockFeed.h"

#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/widget/CustomModelViewDock.h"

namespace ui {

void followProxyFeed(proxy::VornSupervisorProxyClient* client, widget::CustomModelViewDock* dock,
                     bool jobs)
{
    if (!client || !dock)
        return;
    using Client = proxy::VornSupervisorProxyClient;
    QObject::connect(client, jobs ? &Client::jobsUpdated : &Client::workersUpdated, dock,
                     &widget::CustomModelViewDock::updateItems, Qt::QueuedConnection);
    QObject::connect(
        client, jobs ? &Client::jobsRemoved : &Client::workersRemoved, dock,
        [dock](const QVariantList& ids) { dock->removeItems(ids); }, Qt::QueuedConnection);
    // Both members need the same signature, as the braced list deduces one pointer type.
    for (auto signal : {&Client::reconnected, &Client::reloadRequired})
        QObject::connect(client, signal, dock, &widget::CustomModelViewDock::resetModels,
                         Qt::QueuedConnection);
}

} // namespace ui
