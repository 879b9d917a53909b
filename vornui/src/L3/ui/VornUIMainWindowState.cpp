// The window's search fields, its close and the wiring of its state (window::WindowState).
#include "ui/VornUIMainWindow.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "supervisor/record/ListTable.h"
#include "ui/widget/CustomModelViewDock.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QRegularExpression>

namespace ui {

QString VornUIMainWindow::joinSearchTerms(const QString& text, const QString& separator)
{
    // The separator is text, not a pattern: "|" or "." must not change what is matched.
    const QRegularExpression around(
        QStringLiteral("\\s*%1\\s*").arg(QRegularExpression::escape(separator)));
    return QString(text).replace(around, separator);
}

void VornUIMainWindow::jobsSearchChange(const QString& text)
{
    QString separator = QStringLiteral(",");
    if (config::ConfigManager::contains(UI_FILTER_TERM_SEPARATOR))
        separator = config::ConfigManager::get(UI_FILTER_TERM_SEPARATOR)->value().toString();
    if (auto* dock = qobject_cast<widget::CustomModelViewDock*>(mainListDock(true)))
        dock->searchChanged(joinSearchTerms(text, separator));
}

void VornUIMainWindow::workersSearchChange(const QString& text)
{
    if (auto* dock = qobject_cast<widget::CustomModelViewDock*>(mainListDock(false)))
        dock->searchChanged(text);
}

void VornUIMainWindow::jobsDockFloated(bool floating)
{
    if (!floating)
        mainListDock(true)->setWindowFlags(Qt::WindowFlags());
}

void VornUIMainWindow::closeEvent(QCloseEvent* event)
{
    stopLiveLists();
    if (m_state->stateRestored())
        saveWindowSettings();
    QMainWindow::closeEvent(event);
}

void VornUIMainWindow::setUpWindowState()
{
    m_state->setUp();
    // Additional lists saved with the window come back as the user's own lists.
    setAdditionalDockCreator([this](const QString& kind, const QString& name) -> QDockWidget* {
        if (kind == type::list::kJobKindName)
            return addCustomJobDock(name, true);
        if (kind == type::list::kWorkerKindName)
            return addCustomWorkerDock(name, true);
        return nullptr;
    });
    setUpEvents();
}

} // namespace ui
