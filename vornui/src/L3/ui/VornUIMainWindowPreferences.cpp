// Preferences that act on the window as soon as they change: the client's request timeout and
// the font size (the log refresh is with the window's events).
#include "ui/VornUIMainWindow.h"

#include "ui_VornUIMainWindow.h"

#include "VnRequests.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "ui/widget/BookmarkText.h"
#include "util/PythonModules.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTimer>
#include <QWidget>

namespace ui {

// Puts the supervisor timeout and the font size into effect, once at installation and again on
// each change. installPreferenceApplyFunctions attaches one apply function to each preference. The
// timeout needs no window and is attached directly, while the font size changes the window's panes
// and so goes through installApplyFunction, which guards against a window that has gone.
void VornUIMainWindow::applySupervisorTimeout(config::IConfig* preference)
{
    const double seconds = preference->value().toDouble();
    // A value of 0 leaves the current timeouts as they are, and so does a preference that is not
    // listed in its area.
    if (seconds == 0.0 || !config::ConfigManager::areas()
                               .value(VORN_SUPERVISOR_TIMEOUT.area)
                               .contains(VORN_SUPERVISOR_TIMEOUT.key))
        return;
    // Both receivers get whole milliseconds: 2.5 seconds becomes 2500, and any fraction of a
    // millisecond is cut off.
    vn_set_client_timeout(int32_t(seconds * 1000));
    ::util::setScriptingTimeout(int32_t(seconds * 1000));
}

void VornUIMainWindow::applyFontSize(config::IConfig* preference)
{
    const int size = preference->value().toInt();
    QFont font = QApplication::font();
    // Nothing is done for an unmodified preference, for the size already in use, or for 0 and
    // below, which are not valid point sizes.
    if (!preference->isModified() || size == font.pointSize() || size <= 0)
        return;
    font.setPointSize(size);
    QApplication::setFont(font);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(size);
    // The log panes are given a fixed-width font of their own, so the application font set above
    // does not serve them.
    for (QWidget* pane : {m_form->stdoutBookmarkText, m_form->stderrBookmarkText}) {
        pane->setFont(fixed);
        if (auto* text = qobject_cast<widget::BookmarkText*>(pane))
            text->setFontSize(size);
    }
    config::InternalConfigManager::setDefaultFont(font);
    config::InternalConfigManager::setFixedFont(fixed);
    // The detail panes take their fonts when they are filled: fill them again.
    if (const JobPtr job = m_currentJob)
        QTimer::singleShot(1000, this, [this, job] { updateJobsTree(job); });
}

void VornUIMainWindow::installPreferenceApplyFunctions()
{
    const auto timeout = config::ConfigManager::get(VORN_SUPERVISOR_TIMEOUT);
    timeout->setApplyFunction(&VornUIMainWindow::applySupervisorTimeout);
    // Setting the function does not count on it being run, so the stored value is applied here by
    // hand.
    applySupervisorTimeout(timeout.get());
    const auto fontSize = config::ConfigManager::get(UI_FONT_SIZE);
    installApplyFunction(fontSize.get(), &VornUIMainWindow::applyFontSize);
}

void VornUIMainWindow::installApplyFunction(config::IConfig* preference,
                                            void (VornUIMainWindow::*apply)(config::IConfig*))
{
    // The preferences outlive the window.
    QPointer<VornUIMainWindow> window(this);
    // The function stays with the preference after the window is destroyed; the QPointer is null
    // by then and the change is ignored.
    preference->setApplyFunction([window, apply](config::IConfig* changed) {
        if (window)
            (window->*apply)(changed);
    });
    (this->*apply)(preference);
}

} // namespace ui
