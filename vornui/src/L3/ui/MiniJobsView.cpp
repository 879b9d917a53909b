#include "ui/MiniJobsView.h"

#include "config/InternalConfigManager.h"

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
    m_jobDock = new QDockWidget(this);
    m_jobDock->setObjectName(QStringLiteral("MiniCustomJobDock"));
    m_jobDock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_jobDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_jobDock->setFloating(false);
    m_jobDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* contents = new QWidget(m_jobDock);
    contents->setObjectName(QStringLiteral("dockWidgetContents"));
    m_jobDock->setWidget(contents);
    addDockWidget(Qt::LeftDockWidgetArea, m_jobDock);

    setWindowFlags(Qt::WindowStaysOnTopHint);
}

MiniJobsView::~MiniJobsView() = default;

void MiniJobsView::toggle()
{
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
    const auto settings = config::InternalConfigManager::settings();
    settings->setValue(QStringLiteral("mini_geometry"), saveGeometry());
    settings->setValue(QStringLiteral("mini_windowState"), saveState(0));
    QMainWindow::closeEvent(event);
}

} // namespace ui
