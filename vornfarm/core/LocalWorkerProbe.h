#pragma once

#include "FrameParser.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTcpSocket;
class QTimer;

namespace vornfarm {

// Asks whether the local worker, a process of its own beside a farm in the supervisor role,
// is up: a tag-400 ping on its port on 127.0.0.1 that gets the ping answer in time. Lives on
// the farm's loop thread and never blocks it.
class LocalWorkerProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kEveryTicks = 5;
    static constexpr int kTimeoutMs = 3000;

    LocalWorkerProbe(quint16 port, QObject* parent = nullptr);
    ~LocalWorkerProbe() override;

    // Starts a ping; answered(bool) follows once it ends. A ping under way is not doubled.
    void ping();
    bool busy() const { return m_socket != nullptr; }

signals:
    void answered(bool alive);

private:
    void finish(bool alive);

    quint16 m_port;
    QTcpSocket* m_socket = nullptr;
    QTimer* m_timeout = nullptr;
    FrameParser m_parser;
};

} // namespace vornfarm
