#pragma once

#include "FarmControl.h"
#include "FarmPorts.h"
#include "HostsFile.h"
#include "Model.h"
#include "Options.h"
#include "Switches.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QTemporaryDir;
class QThread;
class QThreadPool;

namespace vornfarm {

class FarmServers;
class Scheduler;

// The stand-in farm in this process: listeners on their own event-loop thread, requests on
// a small pool. Tests start it on free ports with manual ticks:
//
//     Options o; o.port = o.workerPort = o.proxyPort = o.recoveryPort = 0; o.tickMs = 0;
//     Farm farm(o); farm.start(); ... farm.ports() ... farm.set(key, value) ... farm.tick(n)
class Farm : public FarmControl
{
public:
    enum class StartError { None, BadOption, Bind, Files };

    explicit Farm(const Options& options);
    ~Farm() override;
    Farm(const Farm&) = delete;
    Farm& operator=(const Farm&) = delete;

    bool start();
    // Closes every listener, drains running requests and joins the thread.
    void stop();
    bool isRunning() const { return m_running; }
    StartError startError() const { return m_startError; }
    QString errorString() const { return m_error; }

    FarmPorts ports() const { return m_ports; }
    QString stateDir() const { return m_stateDir; }
    // "vornfarm ready supervisor=... worker=... proxy=... recovery=..."
    QString readyLine() const;
    // Sends the changes not yet sent, then returns the serial the proxy feed gives its next
    // message; 0 without a feed.
    quint64 feedNextSerial() const;

    // A switch, an action ("tick") or a table entry ("users.<name>", "password.<u>:<d>",
    // "worker.<name>.state"); false when the key or value is not accepted.
    bool set(const QString& key, const QString& value) override;
    QMap<QString, QString> switchValues() const override;
    void workersChanged() override;
    void tick(int count = 1);

    Model& model() { return m_model; }
    // Saves the snapshot now (only a farm with --state-dir keeps one).
    bool save(QString* error = nullptr);
    Switches& switches() { return m_switches; }
    const Options& options() const { return m_options; }
    // "name@address" of every worker listener.
    QStringList workerEndpoints() const;

    // The name the local worker goes by: the host name when the hosts file maps it to a
    // loopback address, else "localhost".
    static QString localWorkerName(const HostsFile& hosts, uint32_t* address);
    // The hosts file for the sandbox: the machine's own name on a loopback address of its
    // own, and every named worker of the farm these options create.
    static QByteArray sandboxHosts(const Options& options);

private:
    bool fail(StartError error, const QString& text);
    bool checkOptions();
    bool prepareStateDir();
    // The local worker, the seed's workers and the users; touches no file. sandboxNames
    // names every simulated worker for the sandbox's hosts file.
    void seedModel(bool sandboxNames = false);
    // The seed's jobs, with their logs and images.
    void seedJobs();
    bool loadSnapshot();
    void saveSnapshot();
    void onLoop(const std::function<void()>& work) const;
    bool setTableEntry(const QString& key, const QString& value, bool* handled);

    Options m_options;
    Model m_model;
    Switches m_switches;
    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<QThread> m_thread;
    // Lives on the loop thread; cross-thread calls run through it.
    std::unique_ptr<QObject> m_loopContext;
    FarmServers* m_servers = nullptr;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<QTemporaryDir> m_temporaryState;
    QString m_stateDir;
    FarmPorts m_ports;
    bool m_running = false;
    StartError m_startError = StartError::None;
    QString m_error;
};

} // namespace vornfarm
