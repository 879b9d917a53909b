#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QMainWindow;

namespace type {
class VornWorker;
}
namespace ui::Ui {
class VornUIMainWindow;
}
namespace ui::widget {
class AdministrationWidget;
class HostConfigurationWidget;
class RunningInstancesWidget;
class SecurityWidget;
} // namespace ui::widget

namespace ui::window {

// The administration, host configuration, running-instances and security panes in the
// window's docks, and the File menu's "Set Windows password...". The host configuration follows
// the worker selection while its dock is open, and catches up when the dock opens.
class AdministrationPanes : public QObject
{
    Q_OBJECT

public:
    // `form` is the window's form, set up on `window`.
    AdministrationPanes(QMainWindow* window, Ui::VornUIMainWindow* form);

    // The panes in place of the form's placeholders (docks the window already removed are
    // left out) and the password action. Run once.
    void setUp();
    // The first selected worker of the worker list.
    void showWorker(const std::shared_ptr<type::VornWorker>& worker);

    // Null for a pane whose dock the window removed.
    widget::AdministrationWidget* administration() const;
    widget::HostConfigurationWidget* hostConfiguration() const;
    widget::RunningInstancesWidget* runningInstances() const;
    widget::SecurityWidget* security() const;

private:
    QMainWindow* m_window;
    Ui::VornUIMainWindow* m_form;
    QPointer<widget::AdministrationWidget> m_administration;
    QPointer<widget::HostConfigurationWidget> m_hostConfiguration;
    QPointer<widget::RunningInstancesWidget> m_runningInstances;
    QPointer<widget::SecurityWidget> m_security;
    // The worker selected last, and the one the host configuration shows.
    std::shared_ptr<type::VornWorker> m_selectedWorker;
    std::shared_ptr<type::VornWorker> m_shownWorker;
};

} // namespace ui::window
