/*
 * Keeps a frame server open for each worker address that should be reachable. The wanted set is
 * derived from worker states, switch modes and the policy; starting opens it afresh, all or
 * nothing, while refreshing compares it with the open servers and changes just the difference. The
 * map of servers, keyed by worker name and address, is the record of what is open, and the port
 * settled at the start is reused by later refreshes.
 */
#include "WorkerListeners.h"

#include "FrameServer.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "Switches.h"
#include "WorkerHandler.h"

#include <QReadLocker>

namespace vornfarm {

namespace {

constexpr int kPortAttempts = 20;
constexpr uint32_t kLoopback = 0x7F000001;

} // namespace

WorkerListeners::WorkerListeners(Model& model, Switches& switches, const QString& stateDir,
                                 const Policy& policy, QThreadPool* pool, QObject* deliveryContext,
                                 QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_switches(switches)
    , m_stateDir(stateDir)
    , m_policy(policy)
    , m_pool(pool)
    , m_deliveryContext(deliveryContext)
{
}

WorkerListeners::~WorkerListeners()
{
    // The servers hold callbacks into this object, so they are deleted here, while its members
    // still exist. Left to the QObject parent, they would go after those members.
    close();
}

QVector<WorkerListeners::Endpoint> WorkerListeners::wanted() const
{
    QVector<Endpoint> endpoints;
    QReadLocker locker(&m_model.lock());
    const auto listens = [this](const Worker& worker) {
        return worker.state() == Worker::kActive &&
               m_switches.workerMode(worker.name()) != Switches::WorkerMode::Refuse;
    };
    // Active workers count even in refuse mode. The cap is all or nothing: with a cap of 100, 101
    // active others means that none of them listens.
    int activeOthers = 0;
    for (const Worker& worker : m_model.workers()) {
        if (!worker.isLocal() && worker.state() == Worker::kActive)
            ++activeOthers;
    }
    const bool othersListen =
        m_policy.others && (m_policy.othersCap < 0 || activeOthers <= m_policy.othersCap);
    for (const Worker& worker : m_model.workers()) {
        if (!listens(worker))
            continue;
        if (worker.isLocal()) {
            if (!m_policy.local)
                continue;
            endpoints.append({worker.name(), kLoopback});
            // A local worker whose own address is the loopback is listed once; a second listen on
            // the same address and port would make the start fail.
            if (worker.address() != kLoopback)
                endpoints.append({worker.name(), worker.address()});
        } else if (othersListen) {
            endpoints.append({worker.name(), worker.address()});
        }
    }
    return endpoints;
}

bool WorkerListeners::open(const Endpoint& endpoint, quint16 port)
{
    auto* server = new FrameServer(
        std::make_shared<WorkerHandler>(endpoint.first, m_model, m_switches, m_stateDir), m_pool,
        m_deliveryContext, this);
    // Functions are passed rather than numbers, so the server can ask for the current switch
    // values.
    server->setIdleTimeout([this] { return m_switches.idleTimeoutMs(); });
    server->setRequestBudget([this] { return m_switches.requestBudget(); });
    if (!server->listen(endpoint.second, port)) {
        // The error text has to be copied before the server that holds it is deleted.
        m_error = server->errorString();
        delete server;
        return false;
    }
    m_servers.insert(endpoint, server);
    return true;
}

bool WorkerListeners::start(quint16 port)
{
    close();
    const QVector<Endpoint> endpoints = wanted();
    // With port 0 the system picks a port for the first endpoint, and the rest must get the same
    // one. If it is taken on another address, all are closed and a new pick is tried, up to 20
    // times. A fixed port gets one try.
    const int attempts = port == 0 ? kPortAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        quint16 shared = port;
        bool allOpen = true;
        for (const Endpoint& endpoint : endpoints) {
            if (!open(endpoint, shared)) {
                allOpen = false;
                break;
            }
            shared = m_servers.value(endpoint)->port();
        }
        if (allOpen) {
            // With nothing to open, a requested port 0 stays 0 until a refresh opens the first
            // listener and adopts its port.
            m_port = endpoints.isEmpty() ? port : shared;
            m_error.clear();
            return true;
        }
        // The error text survives the close, so after a failed start it tells of the last attempt.
        close();
    }
    return false;
}

void WorkerListeners::refresh()
{
    const QVector<Endpoint> endpoints = wanted();
    for (auto it = m_servers.begin(); it != m_servers.end();) {
        if (!endpoints.contains(it.key())) {
            delete it.value();
            it = m_servers.erase(it);
        } else {
            ++it;
        }
    }
    // An endpoint that fails to open stays out of the map, so the next refresh tries it again.
    for (const Endpoint& endpoint : endpoints) {
        if (!m_servers.contains(endpoint) && open(endpoint, m_port) && m_port == 0)
            m_port = m_servers.value(endpoint)->port();
    }
}

void WorkerListeners::close()
{
    qDeleteAll(m_servers);
    m_servers.clear();
}

QStringList WorkerListeners::endpoints() const
{
    QStringList names;
    for (auto it = m_servers.constBegin(); it != m_servers.constEnd(); ++it)
        names.append(it.key().first + QLatin1Char('@') + NetworkPolicy::toDotted(it.key().second));
    names.sort();
    return names;
}

} // namespace vornfarm
