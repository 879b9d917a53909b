#pragma once

#include <QMainWindow>

namespace proxy {
class VornSupervisorProxyClient;
}

namespace ui {

namespace widget {
class CustomModelViewDock;
}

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
    widget::CustomModelViewDock* jobDock() const { return m_jobDock; }

    // Second stage, once the owner's job list and feed are set up: the mini list copies the
    // list's configuration, keeps its own view settings under the name "MiniJobs" and follows
    // the owner's feed. A hidden view waits for its first showing: its copy fetches and holds
    // every job of the farm again.
    void setup();
    // Job changes and removals of the feed reach the mini list, queued; after a reconnect or a
    // gap that could not be filled it fetches its list again. Once per client.
    void follow(proxy::VornSupervisorProxyClient* client);

    // Hidden when visible, otherwise shown and activated.
    void toggle();

protected:
    // Keeps the window's geometry and state in the settings; closing only hides it.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void copyOwnersList();

    bool m_setupWanted = false;
    QWidget* m_owner;
    widget::CustomModelViewDock* m_jobDock = nullptr;
    proxy::VornSupervisorProxyClient* m_followed = nullptr;
};

} // namespace ui
