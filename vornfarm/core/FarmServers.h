#pragma once

#include "FarmPorts.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QThreadPool;
class QTimer;

namespace vornfarm {

class DiscoveryResponder;
class FarmControl;
class FrameServer;
class LocalWorkerProbe;
class Model;
class ProxyFeed;
class Scheduler;
class SupervisorRequests;
class Switches;
class WorkerListeners;
struct Options;

// Everything that lives on the farm's event-loop thread: the listeners and the tick timer.
// Pool tasks send their replies back through this object, so it outlives them.
class FarmServers : public QObject
{
    Q_OBJECT

public:
    FarmServers(const Options& options, const QString& stateDir, Model& model, Switches& switches,
                FarmControl& control, QThreadPool* pool);
    ~FarmServers() override;

    // Binds every listener; false with errorString() naming the address and port.
    bool start();
    // Stops accepting and drops open connections; the object stays usable as reply target.
    void closeListeners();

    FarmPorts ports() const;
    QString errorString() const { return m_error; }
    QStringList workerEndpoints() const;
    void refreshWorkers();
    // The simulation the ticks drive; without one a tick only counts.
    void setScheduler(Scheduler* scheduler) { m_scheduler = scheduler; }
    // Runs ticks now, each under the model's write lock; the images of finished frames are
    // written after it is released. With a budget, stops once budgetMs have passed (after one
    // tick at least). Returns how many ran.
    int runTicks(int count, int budgetMs = -1);
    // Runs up to count ticks in short slices, going back to the event loop between them so
    // that replies keep flowing, until budgetMs have passed; then calls done with how many ran.
    void runTicksInSlices(int count, int budgetMs, std::function<void(int ran)> done);
    void startTicking(int intervalMs);
    // In the supervisor role the local worker is a process of its own: it counts as active
    // while it answers a ping, sent now and every few ticks, and as down otherwise. Nothing
    // happens in the other roles.
    void probeLocalWorker();
    // The proxy feed, or null when it is off.
    ProxyFeed* feed() const { return m_feed; }
    // start() failed on a file of the state folder rather than on a port.
    bool stateFailed() const;
    // Thread-safe: the farm's state may have changed.
    void farmChanged();

private:
    bool startSupervisor();
    void createLocalWorkerProbe();
    void applyLocalWorkerAnswer(bool alive);
    void churnStep();
    // One tick under the write lock, from any thread; true when a worker's state changed.
    // In slices, the tick lets go of the lock between jobs now and then.
    bool tickOnce(bool* probeDue, bool inSlices = false);
    // On the loop thread after ticks: worker listeners, the local probe and the feed.
    void afterTicks(bool workersChanged, bool probeDue, bool wait);
    void tickInBackground();

    const Options& m_options;
    Model& m_model;
    Switches& m_switches;
    QString m_stateDir;
    QThreadPool* m_pool;
    std::unique_ptr<SupervisorRequests> m_requests;
    FrameServer* m_supervisor = nullptr;
    DiscoveryResponder* m_discovery = nullptr;
    WorkerListeners* m_workers = nullptr;
    QTimer* m_tickTimer = nullptr;
    QTimer* m_churnTimer = nullptr;
    QElapsedTimer m_churnClock;
    QElapsedTimer m_churnReportClock;
    qint64 m_churnDone = 0;
    double m_churnDropped = 0;
    int m_slowTicks = 0;
    QThreadPool m_tickPool;
    std::atomic<bool> m_tickRunning{false};
    // One tick at a time, also while a tick in slices has let go of the model.
    QMutex m_tickMutex;
    ProxyFeed* m_feed = nullptr;
    Scheduler* m_scheduler = nullptr;
    LocalWorkerProbe* m_localProbe = nullptr;
    QString m_error;
};

} // namespace vornfarm
