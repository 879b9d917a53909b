#pragma once

#include <QObject>

class QSocketNotifier;

namespace vornfarm {

// Turns SIGTERM and SIGINT into a quit of the event loop, so the farm shuts down in order.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void terminationRequested();

private:
    static void onSignal(int signalNumber);

    QSocketNotifier* m_notifier = nullptr;
    static int s_pipe[2];
};

} // namespace vornfarm
