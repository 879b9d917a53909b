#pragma once

#include "supervisor/record/VornItemData.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDockWidget;
class QMainWindow;
class QMenu;
class QModelIndex;
class VnQuery;

namespace model {
class VornItemCustomTreeProxyModel;
}
namespace proxy {
class VornSupervisorProxyClient;
}
namespace type {
class VornItem;
class VornJob;
class VornWorker;
} // namespace type
namespace ui::widget {
class CustomModelViewDock;
}

namespace ui::window {

// The window's job and worker list docks: how a dock becomes a job or a worker list, the custom
// docks the user adds and removes, and the supervisor proxy's feed that keeps every list live.
// It knows the window only as a QMainWindow that holds docks; what the window adds to a dock
// (menus, selection handling) comes in through `setDockWiring`.
class ListDocks : public QObject
{
    Q_OBJECT

public:
    using Dock = widget::CustomModelViewDock;
    // Called once per dock set up, after its configuration: the window's menus and handlers.
    using DockWiring = std::function<void(Dock* dock, bool jobs)>;
    using NamePrompt = std::function<QString(const QString& title, const QString& label)>;

    ListDocks(QMainWindow* window, QMenu* panelsMenu);
    ~ListDocks() override;

    void setDockWiring(DockWiring wiring) { m_wiring = std::move(wiring); }
    void setNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }

    // Configuration of a list dock; custom docks are made, kept under their titles ("Jobs
    // (name)", "Workers (name)") and removed here.
    void setupJobListDock(Dock* dock, const QString& name);
    void setupWorkerListDock(Dock* dock, const QString& name);
    Dock* addCustomDock(const QString& name, bool show, bool jobs);
    void promptCustomDock(bool jobs);
    void removeCustomDock(const QString& title);
    QMap<QString, QPointer<Dock>> customDocks() const { return m_customDocks; }

    // The feed: started once the window is built, stopped when it closes.
    void startFeed();
    void stopFeed();
    proxy::VornSupervisorProxyClient* proxyClient() const;
    // Another list (the mini jobs view's) follows the same feed.
    static void followFeed(proxy::VornSupervisorProxyClient* client, Dock* dock, bool jobs);
    // The feed's ports; tests run their farms on free ones.
    static void setProxyPorts(quint16 feedPort, quint16 recoveryPort);

    // The row colours and the ETA and Average cells.
    static QVariant jobStatusColor(const std::shared_ptr<type::VornItem>& item);
    static QVariant workerStateColor(const std::shared_ptr<type::VornItem>& item);
    static void updateEtaCell(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                              const QModelIndex& index);
    static void updateAverageCell(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                                  const QModelIndex& index);
    // Both cells of the job's rows, once its average is known.
    static void
    updateJobTimeCells(const std::shared_ptr<model::VornItemCustomTreeProxyModel>& model,
                       const type::VornJob& job);

    // Every dock shows its title as "  <title>   ".
    static void padDockTitle(QDockWidget* dock);

private:
    void wire(Dock* dock, bool jobs);

    QMainWindow* m_window;
    QPointer<QMenu> m_panelsMenu;
    DockWiring m_wiring;
    NamePrompt m_namePrompt;
    QMap<QString, QPointer<Dock>> m_customDocks;
    // Every list set up here, so that the feed reaches the ones made before it started.
    QList<QPointer<Dock>> m_docks;
    QPointer<proxy::VornSupervisorProxyClient> m_proxyClient;
};

} // namespace ui::window
