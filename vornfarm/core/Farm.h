#pragma once

#include "FarmControl.h"
#include "FarmPorts.h"
#include "HostsFile.h"
#include "Model.h"
#include "Options.h"
#include "Switches.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QTemporaryDir;
class QThread;
class QThreadPool;
class QTimer;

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
    enum class StartError { None, BadOption, Bind, Files, InUse };

    // Ticks one control request may ask for, and how long they may run (in slices, with
    // replies to other requests between them); the requester's wait stays below 10 s.
    static constexpr int kMaxTicksPerRequest = 100000;
    static constexpr int kTickBudgetMs = 8000;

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
    // "vornfarm ready supervisor=... worker=... proxy=... recovery=... state=... seed=..."
    QString readyLine() const;
    // Sends the changes not yet sent, then returns the serial the proxy feed gives its next
    // message; 0 without a feed.
    quint64 feedNextSerial() const;
    // The proxy feed's clients now.
    int feedClients() const;
    // Where a damaged snapshot found at start was moved, or empty.
    QString damagedSnapshot() const { return m_damagedSnapshot; }
    // Lines for a person starting the farm: a damaged snapshot, services that are off and why.
    QStringList startNotes() const;

    // A switch, an action ("tick") or a table entry ("users.<name>", "password.<u>:<d>",
    // "worker.<name>.state"); false when the key or value is not accepted.
    bool set(const QString& key, const QString& value) override;
    QString problem(const QString& key, const QString& value) const override;
    QMap<QString, QString> switchValues() const override;
    void workersChanged() override;
    int runTicks(int count) override;
    int32_t clock() const override;
    // Runs count ticks, however long they take; returns how many ran.
    int tick(int count = 1);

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
    // Creates the state folder and locks it for this farm; another farm's folder is refused.
    bool claimStateDir();
    // Clears what the seed recreates, then makes the folders the farm writes into.
    bool prepareStateDir();
    bool startServers();
    bool applySets();
    // The local worker, the seed's workers and the users; touches no file. sandboxNames
    // names every simulated worker for the sandbox's hosts file.
    void seedModel(bool sandboxNames = false);
    // The seed's jobs, with their logs and images.
    void seedJobs();
    bool loadSnapshot();
    // The worker role keeps no jobs: the folder's snapshot and vn.conf belong to the
    // supervisor it may share the folder with.
    bool keepsModel() const;
    // Stops what start() began, keeping the start error; returns result.
    bool stopWith(bool result);
    void saveSnapshot();
    // The periodic save, on a thread of its own so that replies and ticks go on meanwhile.
    void saveInBackground();
    int ticksNow(int count, int budgetMs);
    QString seedText() const;
    void onLoop(const std::function<void()>& work) const;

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
    int m_stateLock = -1;
    int m_workerLock = -1;
    QString m_damagedSnapshot;
    bool m_loadedSnapshot = false;
    bool m_keepSnapshot = false;
    QTimer* m_saveTimer = nullptr; // lives on the loop thread
    QFuture<void> m_saving;
    FarmPorts m_ports;
    bool m_running = false;
    StartError m_startError = StartError::None;
    QString m_error;
};

} // namespace vornfarm
