#pragma once

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>

class QLabel;
class QFrame;
class QTableWidget;

namespace ui::dialog {

// Pings the farm's supervisor while it is built (under a 5 s time-out) and shows what it runs.
class PingSupervisorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PingSupervisorDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

// The same for the worker of this computer.
class PingWorkerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PingWorkerDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

// Pings a list of workers one after another on the thread pool, a table row per worker.
class PingResultDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PingResultDialog(const QStringList& hosts, QWidget* parent = nullptr);
    ~PingResultDialog() override;

    QTableWidget* table() const { return m_table; }
    bool isFinished() const { return m_state->finished; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct State
    {
        std::atomic_bool stopRequested{false};
        std::atomic_bool finished{true};
    };

    void pingAll();
    void setCell(int row, int column, const QString& text);
    void waitForTask();

    QTableWidget* m_table;
    QStringList m_hosts;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Splits a worker's ping answer at runs of white space.
QStringList pingFields(const QString& text);

} // namespace ui::dialog
