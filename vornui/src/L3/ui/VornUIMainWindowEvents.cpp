// What the window does on Qt events and on the small actions of its menus: exit, the pipeline
// dock's first show, the documentation and ping entries and the preferences entry.
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/InternalConfigManager.h"
#include "ui/dialog/PingDialogs.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/PipelineDock.h"
#include "ui/widget/PropertiesWidget.h"
#include "ui/window/ListDocks.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QTabBar>

namespace ui {

namespace {

// A small button still shows its icon before the job list was laid out.
constexpr int FALLBACK_TOOL_BUTTON_SIZE = 24;

} // namespace

void VornUIMainWindow::setUpEvents()
{
    connect(m_form->pingSupervisor, &QAction::triggered, this, [this] {
        dialog::PingSupervisorDialog dialog(this);
        dialog.exec();
    });
    connect(m_form->pingWorker, &QAction::triggered, this, [this] {
        dialog::PingWorkerDialog dialog(this);
        dialog.exec();
    });
}

void VornUIMainWindow::padDockTitle(QDockWidget* dock)
{
    window::ListDocks::padDockTitle(dock);
}

int VornUIMainWindow::toolButtonSize() const
{
    const widget::CustomModelViewDock* jobs = mainListDock(true);
    const int height = jobs ? jobs->presetComboHeight() : 0;
    return height > 0 ? height : FALLBACK_TOOL_BUTTON_SIZE;
}

void VornUIMainWindow::shareJobListSetup(widget::CustomModelViewDock* dock) const
{
    if (const widget::CustomModelViewDock* jobs = mainListDock(true))
        jobs->copyConfigurationTo(dock);
}

void VornUIMainWindow::on_actionExit_triggered()
{
    // The feed stops before the window's state is written; the window then closes (and saves)
    // and the event loop ends even when other top-level windows are still open.
    stopLiveLists();
    close();
    QCoreApplication::quit();
}

namespace {

// The tabs of docks stacked on one another show their whole titles, in a font a little smaller
// than the window's so that the rows of the built-in layouts fit; where a row has no room it
// scrolls instead of cutting titles.
void styleDockTabs(QTabBar* bar, const QFont& windowFont)
{
    QFont font = windowFont;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    bar->setFont(font);
    bar->setElideMode(Qt::ElideNone);
    bar->setUsesScrollButtons(true);
}

} // namespace

bool VornUIMainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ChildPolished) {
        if (auto* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child()))
            styleDockTabs(bar, font());
    } else if (event->type() == QEvent::FontChange) {
        for (QTabBar* bar : findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
            styleDockTabs(bar, font());
    }
    return QMainWindow::event(event);
}

void VornUIMainWindow::showEvent(QShowEvent*)
{
    // The pipeline dock fills its lists and connects its editors once; doing it on every show
    // would list every developer again and save each edit twice.
    if (m_pipelineDockReady || !m_form->pipelineDock)
        return;
    if (auto* pipeline = qobject_cast<widget::PipelineDock*>(m_form->pipelineDock)) {
        pipeline->initialize();
        m_pipelineDockReady = true;
    }
}

} // namespace ui
