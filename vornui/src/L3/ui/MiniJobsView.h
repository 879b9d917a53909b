#pragma once

#include <QMainWindow>

class QDockWidget;

namespace ui {

// The small, slightly transparent job window that stays above the others and that the global
// hot key calls up and sends away. It holds one dock, "MiniCustomJobDock", which cannot be
// closed, moved or floated; the job list goes into it.
class MiniJobsView : public QMainWindow
{
    Q_OBJECT

public:
    explicit MiniJobsView(QWidget* owner, QWidget* parent = nullptr);
    ~MiniJobsView() override;

    QWidget* owner() const { return m_owner; }
    // The dock that shows the job list.
    QDockWidget* jobDock() const { return m_jobDock; }

    // Hidden when visible, otherwise shown and activated.
    void toggle();

protected:
    // Keeps the window's geometry and state in the settings; closing only hides it.
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_owner;
    QDockWidget* m_jobDock = nullptr;
};

} // namespace ui
