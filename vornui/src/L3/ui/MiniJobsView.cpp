/*
 * Shows a second, always-on-top window whose single dock mirrors the owner's job list. The copy is
 * lazy: setup() records the wish, and copyOwnersList() carries it out at once if the window is
 * visible, otherwise at its next showing, then subscribes the dock to the owner's feed.
 */
#include "ui/MiniJobsView.h"

#include "config/InternalConfigManager.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/ListDocks.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QSettings>

namespace ui {

MiniJobsView::MiniJobsView(QWidget* owner, QWidget* parent)
    : QMainWindow(parent)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("MiniJobsView"));
    resize(933, 438);
    setWindowOpacity(0.95);
    setWindowTitle(tr("Mini VornUI"));

    // No central widget: the dock fills the window.
    m_jobDock = new widget::CustomModelViewDock(this);
    m_jobDock->setObjectName(QStringLiteral("MiniCustomJobDock"));
    m_jobDock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_jobDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_jobDock->setFloating(false);
    m_jobDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, m_jobDock);

    setWindowFlags(Qt::WindowStaysOnTopHint);
}

MiniJobsView::~MiniJobsView() = default;

void MiniJobsView::setup()
{
    m_setupWanted = true;
    if (isVisible())
        copyOwnersList();
}

void MiniJobsView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    copyOwnersList();
}

void MiniJobsView::copyOwnersList()
{
    // Clearing the wish makes later showings cheap: another copy needs another setup() call.
    if (!m_setupWanted || !m_owner)
        return;
    m_setupWanted = false;
    const auto* mainDock =
        m_owner->findChild<widget::CustomModelViewDock*>(QStringLiteral("MainCustomJobDock"));
    // A main list not configured yet has nothing to copy.
    if (mainDock && !mainDock->kind().isEmpty())
        mainDock->copyConfigurationTo(m_jobDock);
    m_jobDock->setName(QStringLiteral("MiniJobs"));
    if (const auto* window = qobject_cast<const VornUIMainWindow*>(m_owner))
        follow(window->supervisorProxyClient());
}

void MiniJobsView::follow(proxy::VornSupervisorProxyClient* client)
{
    // A second subscription to the same client would deliver its changes to the dock twice.
    if (!client || client == m_followed)
        return;
    m_followed = client;
    // A hidden window only keeps its models current; it paints nothing until shown.
    window::ListDocks::followFeed(client, m_jobDock, true);
}

void MiniJobsView::toggle()
{
    // A window that is merely covered by others still counts as visible, so the first call hides
    // it and the next brings it to the front.
    if (isVisible()) {
        hide();
        return;
    }
    show();
    raise();
    activateWindow();
}

void MiniJobsView::closeEvent(QCloseEvent* event)
{
    // Runs on a real close; hide() in toggle() sends no close event and so stores nothing.
    const auto settings = config::InternalConfigManager::settings();
    settings->setValue(QStringLiteral("mini_geometry"), saveGeometry());
    settings->setValue(QStringLiteral("mini_windowState"), saveState(0));
    QMainWindow::closeEvent(event);
}

} // namespace ui
