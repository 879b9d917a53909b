#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

class QThreadPool;

namespace vornfarm {

class FrameServer;
class Model;
class Switches;

// One listener per live worker address, all on one port number. The local worker listens on
// 127.0.0.1 and on its hosts-file address; other active workers listen while they are few
// enough; inactive workers and workers in "refuse" mode have no listener.
class WorkerListeners : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultCap = 100;

    struct Policy
    {
        bool local = true;           // the local worker listens
        bool others = true;          // other workers listen ...
        int othersCap = kDefaultCap; // ... while at most this many are active; -1: always
    };

    WorkerListeners(Model& model, Switches& switches, const QString& stateDir, const Policy& policy,
                    QThreadPool* pool, QObject* deliveryContext, QObject* parent = nullptr);
    ~WorkerListeners() override;

    // Opens the listeners; port 0 picks a number free on every address.
    bool start(quint16 port);
    // Opens and closes listeners after a change of worker states or modes.
    void refresh();
    void close();

    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // "name@address" of every open listener, sorted.
    QStringList endpoints() const;

private:
    using Endpoint = QPair<QString, uint32_t>;
    QVector<Endpoint> wanted() const;
    bool open(const Endpoint& endpoint, quint16 port);

    Model& m_model;
    Switches& m_switches;
    QString m_stateDir;
    Policy m_policy;
    QThreadPool* m_pool;
    QObject* m_deliveryContext;
    quint16 m_port = 0;
    QString m_error;
    QMap<Endpoint, FrameServer*> m_servers;
};

} // namespace vornfarm
