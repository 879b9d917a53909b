/*
 * Swaps the form's placeholder widgets for the real administration panes and passes the selected
 * worker to the host configuration. A selection goes into m_selectedWorker first, and into
 * m_shownWorker only when the pane is really given it, so the difference between the two tells
 * whether an opening dock has to catch up. setUp has to run first, as the pane pointers are null
 * until then.
 */
#include "ui/window/AdministrationPanes.h"

#include "ui_VornUIMainWindow.h"

#include "supervisor/record/VornWorker.h"
#include "ui/dialog/SetPasswordDialog.h"
#include "ui/widget/AdministrationWidget.h"
#include "ui/widget/HostConfigurationWidget.h"
#include "ui/widget/RunningInstancesWidget.h"
#include "ui/widget/SecurityWidget.h"
#include "ui/window/FormPlaceholder.h"

#include <QDockWidget>
#include <QMainWindow>

namespace ui::window {

AdministrationPanes::AdministrationPanes(QMainWindow* window, Ui::VornUIMainWindow* form)
    : QObject(window)
    , m_window(window)
    , m_form(form)
{
}

void AdministrationPanes::setUp()
{
    if (m_form->administrationDock)
        m_administration =
            replacePlaceholder<widget::AdministrationWidget>(m_form->administrationWidget);
    if (m_form->hostConfigurationDock) {
        m_hostConfiguration =
            replacePlaceholder<widget::HostConfigurationWidget>(m_form->hostConfigurationWidget);
        connect(m_form->hostConfigurationDock, &QDockWidget::visibilityChanged, this,
                [this](bool visible) {
                    // Reopening the dock on the worker it already shows does not call setHost
                    // again, so the pane is not filled twice for the same record.
                    if (visible && m_selectedWorker != m_shownWorker)
                        showWorker(m_selectedWorker);
                });
    }
    if (m_form->runningInstancesDock)
        m_runningInstances =
            replacePlaceholder<widget::RunningInstancesWidget>(m_form->runningInstancesWidget);
    if (m_form->securityDock) {
        m_security = new widget::SecurityWidget;
        // The new widget takes over the object name, so a look-up by name still finds the dock's
        // contents. The form's pointer is redirected as well, because the widget it pointed to is
        // deleted.
        m_security->setObjectName(m_form->securityDockContents->objectName());
        delete m_form->securityDockContents;
        m_form->securityDockContents = m_security;
        m_form->securityDock->setWidget(m_security);
    }
    connect(m_form->setWindowsPasswordAction, &QAction::triggered, this, [this] {
        dialog::SetPasswordDialog dialog(m_window);
        dialog.exec();
    });
}

widget::AdministrationWidget* AdministrationPanes::administration() const
{
    return m_administration;
}

widget::HostConfigurationWidget* AdministrationPanes::hostConfiguration() const
{
    return m_hostConfiguration;
}

widget::RunningInstancesWidget* AdministrationPanes::runningInstances() const
{
    return m_runningInstances;
}

widget::SecurityWidget* AdministrationPanes::security() const
{
    return m_security;
}

void AdministrationPanes::showWorker(const std::shared_ptr<type::VornWorker>& worker)
{
    // Recorded before the checks: with the dock closed the method stops there, and the visibility
    // handler later finds the worker here.
    m_selectedWorker = worker;
    if (!m_hostConfiguration || !worker || !m_form->hostConfigurationDock ||
        !m_form->hostConfigurationDock->isVisible())
        return;
    m_shownWorker = worker;
    m_hostConfiguration->setHost(worker);
}

} // namespace ui::window
