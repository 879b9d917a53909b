#include "FarmServers.h"

#include "ChangeNotifyingHandler.h"
#include "DiscoveryResponder.h"
#include "FrameServer.h"
#include "LocalWorkerProbe.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "Options.h"
#include "ProxyFeed.h"
#include "Scheduler.h"
#include "SupervisorHandler.h"
#include "SupervisorRequests.h"
#include "Switches.h"
#include "WorkerActions.h"
#include "WorkerListeners.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>
#include <QtConcurrent>

namespace vornfarm {

namespace {

constexpr int kPairAttempts = 20;
// Ticks asked for at once run in slices this long, with replies sent between them.
constexpr int kTickSliceMs = 50;
constexpr int kChurnStepMs = 50;
// A tick in slices waits this long between two of them.
constexpr unsigned long kBreatherUs = 300;
// The loop waits this long for the model, a little over a tick's slice.
constexpr int kModelWaitMs = 2 * Scheduler::kSliceMs;
constexpr int kSlowTickEvery = 10;
constexpr int kChurnReportMs = 10000;

uint32_t addressOf(const QString& dotted)
{
    uint32_t address = 0;
    NetworkPolicy::parseDottedQuad(dotted, &address);
    return address;
}

WorkerListeners::Policy listenerPolicy(const Options& options)
{
    WorkerListeners::Policy policy;
    policy.local = options.role != Options::Role::Supervisor;
    policy.others = options.role != Options::Role::Worker && options.seed != Options::Seed::Scale &&
                    options.workerListeners != 0;
    if (options.allWorkerListeners)
        policy.othersCap = -1;
    else if (options.workerListeners > 0)
        policy.othersCap = options.workerListeners;
    return policy;
}

// Ticks asked for at once, run a slice at a time.
struct TickRun
{
    int left = 0;
    int budgetMs = 0;
    std::function<void(int)> done;
    int ran = 0;
    QElapsedTimer elapsed;
};

// One slice, then the next is posted to the loop; the posted call holds the run, so the run
// ends with its last slice and nothing refers to itself.
void nextSlice(FarmServers* servers, const std::shared_ptr<TickRun>& run)
{
    const int ran = servers->runTicks(run->left, kTickSliceMs);
    run->ran += ran;
    run->left -= ran;
    if (run->left > 0 && run->elapsed.elapsed() < run->budgetMs) {
        QTimer::singleShot(0, servers, [servers, run] { nextSlice(servers, run); });
        return;
    }
    run->done(run->ran);
}

} // namespace

FarmServers::FarmServers(const Options& options, const QString& stateDir, Model& model,
                         Switches& switches, FarmControl& control, QThreadPool* pool)
    : m_options(options)
    , m_model(model)
    , m_switches(switches)
    , m_stateDir(stateDir)
    , m_pool(pool)
    , m_requests(std::make_unique<SupervisorRequests>(model, switches, control, options, stateDir))
{
    m_tickPool.setMaxThreadCount(1);
}

FarmServers::~FarmServers()
{
    closeListeners();
}

bool FarmServers::startSupervisor()
{
    const uint32_t bindAddress = addressOf(m_options.bind);
    const QString discoveryBind =
        m_options.discoveryBind.isEmpty() ? m_options.bind : m_options.discoveryBind;
    // The supervisor answers with the MAC of the machine it stands for.
    const QString mac = NetworkPolicy::syntheticMac(bindAddress ? bindAddress : 0x7F000001);
    std::shared_ptr<RequestHandler> handler =
        std::make_shared<SupervisorHandler>(*m_requests, m_switches, mac);
    // Proxy feed hook: any request may have changed the farm.
    if (m_options.proxyPort >= 0)
        handler = std::make_shared<ChangeNotifyingHandler>(handler, [this] { farmChanged(); });
    m_supervisor = new FrameServer(handler, m_pool, this, this);
    m_supervisor->setConnectionLimit([this] { return m_switches.maxConnections(); });
    m_supervisor->setIdleTimeout([this] { return m_switches.idleTimeoutMs(); });
    m_supervisor->setRequestBudget([this] { return m_switches.requestBudget(); });
    if (m_options.discovery) {
        m_discovery =
            new DiscoveryResponder(m_switches, m_options.domain, m_options.region, mac, this);
    }
    // Port 0: the TCP listener picks the number and discovery must get the same one.
    const int attempts = m_options.port == 0 ? kPairAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!m_supervisor->listen(bindAddress, quint16(m_options.port))) {
            m_error = m_supervisor->errorString();
            continue;
        }
        if (!m_discovery || m_discovery->bind(addressOf(discoveryBind), m_supervisor->port()))
            return true;
        m_error = m_discovery->errorString();
        m_supervisor->close();
    }
    return false;
}

bool FarmServers::start()
{
    if (m_options.role != Options::Role::Worker && !startSupervisor())
        return false;
    m_workers = new WorkerListeners(m_model, m_switches, m_stateDir, listenerPolicy(m_options),
                                    m_pool, this, this);
    if (!m_workers->start(quint16(m_options.workerPort))) {
        m_error = m_workers->errorString();
        return false;
    }
    if (m_options.role != Options::Role::Worker && m_options.proxyPort >= 0) {
        m_feed = new ProxyFeed(m_options, m_stateDir, !m_options.stateDir.isEmpty(), m_model, this);
        if (!m_feed->start(addressOf(m_options.bind))) {
            m_error = m_feed->errorString();
            return false;
        }
    }
    m_requests->setPorts(ports());
    if (m_options.role == Options::Role::Supervisor)
        createLocalWorkerProbe();
    return true;
}

void FarmServers::createLocalWorkerProbe()
{
    // The port clients are told of in vn.conf, where the worker of this farm listens.
    const int port = ports().worker;
    m_localProbe = new LocalWorkerProbe(quint16(port > 0 ? port : 0), this);
    connect(m_localProbe, &LocalWorkerProbe::answered, this, &FarmServers::applyLocalWorkerAnswer);
}

void FarmServers::probeLocalWorker()
{
    if (m_localProbe)
        m_localProbe->ping();
}

void FarmServers::applyLocalWorkerAnswer(bool alive)
{
    bool changed = false;
    {
        QWriteLocker locker(&m_model.lock());
        for (Worker& worker : m_model.workers()) {
            if (!worker.isLocal() || worker.isBanned())
                continue;
            // No answer takes it down, whatever it showed; an answer brings a down worker back,
            // unless a restart ordered on the farm is still under way.
            const bool down = worker.state() == Worker::kDown;
            if (alive ? down && !worker.isRestarting() : !down) {
                worker.setState(alive ? Worker::kActive : Worker::kDown);
                m_model.markWorker(worker.name());
                changed = true;
            }
        }
    }
    if (changed) {
        refreshWorkers();
        farmChanged();
    }
}

bool FarmServers::stateFailed() const
{
    return m_feed && m_feed->stateFailed();
}

void FarmServers::closeListeners()
{
    if (m_tickTimer)
        m_tickTimer->stop();
    if (m_churnTimer)
        m_churnTimer->stop();
    // A tick under way ends first; what it posts back is dropped with this object.
    m_tickPool.waitForDone();
    if (m_supervisor)
        m_supervisor->close();
    if (m_discovery)
        m_discovery->close();
    if (m_workers)
        m_workers->close();
    if (m_feed)
        m_feed->close();
}

FarmPorts FarmServers::ports() const
{
    FarmPorts ports;
    if (m_supervisor && m_supervisor->port())
        ports.supervisor = m_supervisor->port();
    if (m_discovery && m_discovery->port())
        ports.discovery = m_discovery->port();
    if (m_workers && m_workers->port())
        ports.worker = m_workers->port();
    if (m_feed) {
        ports.proxy = m_feed->proxyPort();
        ports.recovery = m_feed->recoveryPort();
    }
    return ports;
}

QStringList FarmServers::workerEndpoints() const
{
    return m_workers ? m_workers->endpoints() : QStringList();
}

void FarmServers::refreshWorkers()
{
    if (m_workers)
        m_workers->refresh();
}

bool FarmServers::tickOnce(bool* probeDue, bool inSlices)
{
    bool workersChanged = false;
    QVector<FrameImages::Request> images;
    {
        QMutexLocker oneTick(&m_tickMutex);
        QWriteLocker locker(&m_model.lock());
        const auto breather = [this] {
            m_model.lock().unlock();
            // The readers the unlock woke take the lock before the tick takes it again.
            QThread::usleep(kBreatherUs);
            m_model.lock().lockForWrite();
        };
        // Restarting workers first: one back in this tick takes work in it.
        workersChanged = WorkerActions::advance(m_model);
        if (m_scheduler) {
            m_scheduler->tick(inSlices ? std::function<void()>(breather) : nullptr);
            images = m_scheduler->events().takeImages();
        } else {
            m_model.addTicks(1);
        }
        *probeDue = *probeDue || m_model.ticks() % LocalWorkerProbe::kEveryTicks == 0;
    }
    if (m_scheduler)
        m_scheduler->images().write(images);
    return workersChanged;
}

void FarmServers::afterTicks(bool workersChanged, bool probeDue, bool wait)
{
    if (workersChanged)
        refreshWorkers();
    if (probeDue)
        probeLocalWorker();
    // The ticks' changes go out now.
    if (m_feed)
        wait ? m_feed->flush() : m_feed->flushSoon();
}

int FarmServers::runTicks(int count, int budgetMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    bool workersChanged = false;
    bool probeDue = false;
    int ran = 0;
    for (; ran < count && (budgetMs < 0 || ran == 0 || elapsed.elapsed() < budgetMs); ++ran)
        workersChanged = tickOnce(&probeDue) || workersChanged;
    afterTicks(workersChanged, probeDue, true);
    return ran;
}

void FarmServers::tickInBackground()
{
    // The tick runs beside the event loop, which meanwhile accepts requests and sends the
    // feed; one at a time, and a late one is skipped rather than queued.
    if (m_switches.schedulerPaused() || m_tickRunning.exchange(true))
        return;
    QtConcurrent::run(&m_tickPool, [this] {
        QElapsedTimer took;
        took.start();
        bool probeDue = false;
        const bool workersChanged = tickOnce(&probeDue, true);
        const qint64 ms = took.elapsed();
        QMetaObject::invokeMethod(
            this,
            [this, workersChanged, probeDue, ms] {
                m_tickRunning = false;
                afterTicks(workersChanged, probeDue, false);
                // A tick that outlasts its interval delays the farm: said, now and then.
                if (m_tickTimer && ms > m_tickTimer->interval() / 2 &&
                    ++m_slowTicks % kSlowTickEvery == 1)
                    qWarning("vornfarm: a tick took %lld ms (%d slow so far)", ms, m_slowTicks);
            },
            Qt::QueuedConnection);
    });
}

void FarmServers::runTicksInSlices(int count, int budgetMs, std::function<void(int ran)> done)
{
    auto run = std::make_shared<TickRun>();
    run->left = count;
    run->budgetMs = budgetMs;
    run->done = std::move(done);
    run->elapsed.start();
    nextSlice(this, run);
}

void FarmServers::farmChanged()
{
    if (m_feed)
        m_feed->farmChanged();
}

void FarmServers::startTicking(int intervalMs)
{
    if (intervalMs <= 0)
        return;
    if (!m_tickTimer) {
        m_tickTimer = new QTimer(this);
        connect(m_tickTimer, &QTimer::timeout, this, &FarmServers::tickInBackground);
    }
    m_tickTimer->start(intervalMs);
    if (m_options.churn > 0 && m_scheduler) {
        // Churn goes by the clock in small steps: a tick late by its work does not slow it,
        // and each step's changes go out at once.
        m_scheduler->setChurnByClock(true);
        if (!m_churnTimer) {
            m_churnTimer = new QTimer(this);
            m_churnTimer->setTimerType(Qt::PreciseTimer);
            connect(m_churnTimer, &QTimer::timeout, this, &FarmServers::churnStep);
        }
        m_churnClock.start();
        m_churnReportClock.start();
        m_churnTimer->start(kChurnStepMs);
    }
}

void FarmServers::churnStep()
{
    if (m_switches.schedulerPaused()) {
        m_churnClock.restart();
        return;
    }
    // A tick in slices lets go of the model soon; a tick that does not (one asked for) makes
    // the churn wait for its next step, and the clock keeps its due.
    if (!m_model.lock().tryLockForWrite(kModelWaitMs))
        return;
    const qint64 elapsed = m_churnClock.restart();
    double behind = 0;
    m_churnDone += m_scheduler->churnFor(elapsed, m_model.now(), &behind);
    m_model.lock().unlock();
    m_churnDropped += behind;
    if (m_feed)
        m_feed->flushSoon();
    const qint64 span = m_churnReportClock.elapsed();
    if (span >= kChurnReportMs) {
        if (m_churnDropped >= 1)
            qWarning("vornfarm: churn of %.0f changes/s asked, only %.0f/s reached",
                     m_options.churn, double(m_churnDone) * 1000.0 / double(span));
        m_churnDone = 0;
        m_churnDropped = 0;
        m_churnReportClock.restart();
    }
}

} // namespace vornfarm
