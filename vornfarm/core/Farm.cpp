#include "Farm.h"

#include "DemoSeed.h"
#include "FarmServers.h"
#include "IntroText.h"
#include "NetworkPolicy.h"
#include "ProxyFeed.h"
#include "ScaleSeed.h"
#include "Scheduler.h"
#include "SimulatedWorkers.h"
#include "Snapshot.h"
#include "StateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWriteLocker>

#include <unistd.h>

namespace vornfarm {

namespace {

constexpr int kPoolThreads = 4;
constexpr int kSaveIntervalMs = 60 * 1000;
constexpr uint32_t kLoopbackAddress = 0x7F000001;

const QString kTickAction = QStringLiteral("tick");
const QString kUsersPrefix = QStringLiteral("users.");
const QString kPasswordPrefix = QStringLiteral("password.");
const QString kWorkerKeyPrefix = QStringLiteral("worker.");
const QString kStateSuffix = QStringLiteral(".state");
const QString kModeKeySuffix = QStringLiteral(".mode");
const QString kRedirectHostKey = QStringLiteral("redirect_host");

int physicalMemoryMb()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? int(qint64(pages) * pageSize / (1024 * 1024)) : 1024;
}

bool isPortNumber(int port, int lowest)
{
    return port >= lowest && port <= 65535;
}

} // namespace

Farm::Farm(const Options& options)
    : m_options(options)
{
}

Farm::~Farm()
{
    stop();
}

bool Farm::fail(StartError error, const QString& text)
{
    m_startError = error;
    m_error = text;
    return false;
}

QString Farm::localWorkerName(const HostsFile& hosts, uint32_t* address)
{
    const QString hostName = IntroText::hostName();
    uint32_t mapped = 0;
    if (hosts.addressOf(hostName, &mapped) && NetworkPolicy::isLoopback(mapped)) {
        *address = mapped;
        return hostName;
    }
    *address = kLoopbackAddress;
    return QStringLiteral("localhost");
}

QByteArray Farm::sandboxHosts(const Options& options)
{
    QByteArray text = "127.0.0.1\tlocalhost\n";
    text += "127.0.1.1\t" + IntroText::hostName().toUtf8() + '\n';
    Farm farm(options);
    farm.seedModel(true);
    for (const Worker& worker : farm.m_model.workers()) {
        if (!worker.isLocal())
            text += NetworkPolicy::toDotted(worker.address()).toLatin1() + '\t' +
                    worker.name().toUtf8() + '\n';
    }
    return text;
}

bool Farm::checkOptions()
{
    if (!NetworkPolicy::mayBind(m_options.bind))
        return fail(StartError::BadOption,
                    QStringLiteral("refusing --bind %1: only 127.x addresses").arg(m_options.bind));
    if (!m_options.discoveryBind.isEmpty() && !NetworkPolicy::mayBind(m_options.discoveryBind))
        return fail(StartError::BadOption,
                    QStringLiteral("refusing --discovery-bind %1: only 127.x addresses, or any "
                                   "address where only loopback interfaces exist")
                        .arg(m_options.discoveryBind));
    if (!isPortNumber(m_options.port, 0) || !isPortNumber(m_options.workerPort, 0) ||
        !isPortNumber(m_options.proxyPort, -1) || !isPortNumber(m_options.recoveryPort, 0))
        return fail(StartError::BadOption, QStringLiteral("port out of range"));
    for (const QString& password : m_options.passwords) {
        if (password.split(QLatin1Char(':')).size() < 3)
            return fail(StartError::BadOption,
                        QStringLiteral("--password wants USER:DOMAIN:SECRET"));
    }
    return true;
}

bool Farm::prepareStateDir()
{
    if (m_options.stateDir.isEmpty()) {
        m_temporaryState =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vornfarm-XXXXXX"));
        if (!m_temporaryState->isValid())
            return fail(StartError::Files, QStringLiteral("cannot create a state folder"));
        m_stateDir = m_temporaryState->path();
    } else {
        m_stateDir = QDir(m_options.stateDir).absolutePath();
    }
    if (!QDir().mkpath(StateFiles::logDir(m_stateDir)))
        return fail(StartError::Files,
                    QStringLiteral("cannot create %1").arg(StateFiles::logDir(m_stateDir)));
    return true;
}

void Farm::seedModel(bool sandboxNames)
{
    QWriteLocker locker(&m_model.lock());
    m_model.workers().clear();
    const HostsFile hosts = HostsFile::read(m_options.hostsFile);
    uint32_t localAddress = 0;
    const QString localName = localWorkerName(hosts, &localAddress);
    m_model.workers().append(Worker(localName, localAddress, qMax(1, QThread::idealThreadCount()),
                                    physicalMemoryMb(), true));
    SimulatedWorkers::Naming naming;
    naming.hostNames = sandboxNames || SimulatedWorkers::useHostNames(m_options);
    // The sandbox's hosts file is written for these names, so they need no entry yet.
    naming.unchecked = sandboxNames;
    naming.hosts = hosts;
    // A worker alone is just the local worker.
    const bool withFarm = m_options.role != Options::Role::Worker;
    if (withFarm && m_options.seed == Options::Seed::Demo)
        DemoSeed::addWorkers(m_model, naming);
    else if (withFarm && m_options.seed == Options::Seed::Scale)
        ScaleSeed::addWorkers(m_model, m_options.workers, naming);

    const QStringList admins = m_options.adminUsers.isEmpty() ? QStringList{Users::currentAccount()}
                                                              : m_options.adminUsers;
    for (const QString& admin : admins)
        m_model.users().addAdmin(admin);
    for (const QString& password : m_options.passwords) {
        const QString user = password.section(QLatin1Char(':'), 0, 0);
        const QString domain = password.section(QLatin1Char(':'), 1, 1);
        m_model.setPassword(user, domain, password.section(QLatin1Char(':'), 2));
    }
}

void Farm::seedJobs()
{
    if (m_options.role == Options::Role::Worker)
        return;
    QVector<DemoSeed::Fixup> fixups;
    QVector<FrameImages::Request> images;
    {
        QWriteLocker locker(&m_model.lock());
        if (m_options.seed == Options::Seed::Demo)
            fixups = DemoSeed::addJobs(m_model, *m_scheduler, m_stateDir);
        else if (m_options.seed == Options::Seed::Scale)
            ScaleSeed::addJobs(m_model, *m_scheduler, m_options.jobs);
        m_scheduler->refreshWorkers(m_model.now());
        images = m_scheduler->events().takeImages();
    }
    m_scheduler->images().write(images);
    DemoSeed::applyFixups(fixups);
}

bool Farm::loadSnapshot()
{
    if (m_options.stateDir.isEmpty() || m_options.reset || !Snapshot::exists(m_stateDir))
        return false;
    QWriteLocker locker(&m_model.lock());
    QString error;
    const Worker* local = m_model.localWorker();
    if (!Snapshot::load(m_model, m_stateDir, local ? local->name() : QString(), &error)) {
        qWarning("vornfarm: %s; starting afresh", qPrintable(error));
        return false;
    }
    return true;
}

bool Farm::save(QString* error)
{
    if (m_options.stateDir.isEmpty() || m_stateDir.isEmpty())
        return false;
    QReadLocker locker(&m_model.lock());
    return Snapshot::save(m_model, m_stateDir, m_options.randomSeed, error);
}

void Farm::saveSnapshot()
{
    QString error;
    if (!m_options.stateDir.isEmpty() && !save(&error))
        qWarning("vornfarm: %s", qPrintable(error));
}

bool Farm::start()
{
    if (m_running)
        return true;
    m_startError = StartError::None;
    m_error.clear();
    if (!checkOptions() || !prepareStateDir())
        return false;
    m_scheduler = std::make_unique<Scheduler>(m_model, m_options, m_stateDir);
    seedModel();
    if (!loadSnapshot())
        seedJobs();
    for (const QString& assignment : m_options.sets) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0 || !set(assignment.left(equals), assignment.mid(equals + 1)))
            return fail(StartError::BadOption,
                        QStringLiteral("bad switch --set %1").arg(assignment));
    }

    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(kPoolThreads);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("vornfarm"));
    m_loopContext = std::make_unique<QObject>();
    m_servers = new FarmServers(m_options, m_stateDir, m_model, m_switches, *this, m_pool.get());
    m_servers->setScheduler(m_scheduler.get());
    m_loopContext->moveToThread(m_thread.get());
    m_servers->moveToThread(m_thread.get());
    m_thread->start();

    bool bound = false;
    onLoop([this, &bound] {
        bound = m_servers->start();
        m_ports = m_servers->ports();
    });
    if (!bound) {
        const QString error = m_servers->errorString();
        stop();
        return fail(StartError::Bind, error);
    }
    m_running = true;

    QString error;
    const qint64 pid = QCoreApplication::applicationPid();
    if (!StateFiles::writeClientConfig(m_stateDir, m_options, m_ports, &error) ||
        (!m_options.pidFile.isEmpty() &&
         !StateFiles::writePidFile(m_options.pidFile, pid, &error)) ||
        (!m_options.portsFile.isEmpty() &&
         !StateFiles::writePortsFile(m_options.portsFile, pid, m_ports, m_stateDir, &error))) {
        stop();
        return fail(StartError::Files, error);
    }
    onLoop([this] {
        m_servers->startTicking(m_options.tickMs);
        if (!m_options.stateDir.isEmpty()) {
            // Owned by the servers, so that it dies on the loop thread with them.
            auto* timer = new QTimer(m_servers);
            QObject::connect(timer, &QTimer::timeout, [this] { saveSnapshot(); });
            timer->start(kSaveIntervalMs);
        }
    });
    return true;
}

void Farm::stop()
{
    if (m_thread) {
        onLoop([this] { m_servers->closeListeners(); });
        // Requests still running may call back into the loop; it keeps running meanwhile.
        m_pool->waitForDone();
        if (m_running)
            onLoop([this] { saveSnapshot(); });
        onLoop([this] {
            delete m_servers;
            m_servers = nullptr;
        });
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_loopContext.reset();
        m_pool.reset();
        if (m_running && !m_options.pidFile.isEmpty())
            QFile::remove(m_options.pidFile);
    }
    m_running = false;
    m_temporaryState.reset();
}

void Farm::onLoop(const std::function<void()>& work) const
{
    if (!m_thread || !m_thread->isRunning() || QThread::currentThread() == m_thread.get())
        work();
    else
        QMetaObject::invokeMethod(m_loopContext.get(), work, Qt::BlockingQueuedConnection);
}

QString Farm::readyLine() const
{
    const auto endpoint = [this](int port) {
        return port > 0 ? m_options.bind + QLatin1Char(':') + QString::number(port)
                        : QStringLiteral("off");
    };
    const QString proxy = m_ports.proxy > 0
                              ? QStringLiteral("ws://%1:%2/").arg(m_options.bind).arg(m_ports.proxy)
                              : QStringLiteral("off");
    return QStringLiteral("vornfarm ready supervisor=%1 worker=%2 proxy=%3 recovery=%4")
        .arg(endpoint(m_ports.supervisor), endpoint(m_ports.worker), proxy,
             endpoint(m_ports.recovery));
}

quint64 Farm::feedNextSerial() const
{
    quint64 serial = 0;
    onLoop([this, &serial] {
        if (m_servers && m_servers->feed()) {
            m_servers->feed()->flush();
            serial = m_servers->feed()->nextSerial();
        }
    });
    return serial;
}

bool Farm::setTableEntry(const QString& key, const QString& value, bool* handled)
{
    *handled = true;
    if (key.startsWith(kUsersPrefix)) {
        uint32_t mask = 0;
        if (!Users::parseMask(value, &mask))
            return false;
        QWriteLocker locker(&m_model.lock());
        m_model.users().setMask(key.mid(kUsersPrefix.size()), mask);
        return true;
    }
    if (key.startsWith(kPasswordPrefix)) {
        const QString who = key.mid(kPasswordPrefix.size());
        const int colon = who.indexOf(QLatin1Char(':'));
        if (colon <= 0 || value.isEmpty())
            return false;
        QWriteLocker locker(&m_model.lock());
        m_model.setPassword(who.left(colon), who.mid(colon + 1), value);
        return true;
    }
    if (key.startsWith(kWorkerKeyPrefix) && key.endsWith(kStateSuffix)) {
        const QString name = key.mid(kWorkerKeyPrefix.size(),
                                     key.size() - kWorkerKeyPrefix.size() - kStateSuffix.size());
        int state = 0;
        if (!Worker::stateFromName(value, &state))
            return false;
        {
            QWriteLocker locker(&m_model.lock());
            Worker* worker = m_model.worker(name);
            if (!worker)
                return false;
            worker->setState(state);
        }
        workersChanged();
        return true;
    }
    *handled = false;
    return false;
}

bool Farm::set(const QString& key, const QString& value)
{
    if (key == kTickAction) {
        bool ok = false;
        const int count = value.toInt(&ok);
        if (!ok || count < 1)
            return false;
        tick(count);
        return true;
    }
    if (ProxyFeed::isFeedKey(key)) {
        bool done = false;
        onLoop(
            [&] { done = m_servers && m_servers->feed() && m_servers->feed()->set(key, value); });
        return done;
    }
    bool handled = false;
    const bool tableResult = setTableEntry(key, value, &handled);
    if (handled)
        return tableResult;
    if (key == kRedirectHostKey && !value.isEmpty()) {
        // The client connects to this host: it must not need the resolver to get there.
        uint32_t mapped = 0;
        if (!NetworkPolicy::isLoopbackText(value) &&
            !(HostsFile::read(m_options.hostsFile).addressOf(value, &mapped) &&
              NetworkPolicy::isLoopback(mapped)))
            return false;
    }
    if (!m_switches.set(key, value))
        return false;
    if (key.startsWith(kWorkerKeyPrefix) && key.endsWith(kModeKeySuffix))
        workersChanged();
    return true;
}

void Farm::workersChanged()
{
    if (m_servers)
        onLoop([this] {
            if (m_servers)
                m_servers->refreshWorkers();
        });
}

QMap<QString, QString> Farm::switchValues() const
{
    QMap<QString, QString> values = m_switches.all();
    QReadLocker locker(&m_model.lock());
    const auto& users = m_model.users().entries();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
        if (!it.key().isEmpty())
            values.insert(kUsersPrefix + it.key(),
                          QStringLiteral("0x%1").arg(it->mask, 8, 16, QLatin1Char('0')));
    }
    for (const Worker& worker : m_model.workers())
        values.insert(kWorkerKeyPrefix + worker.name() + kStateSuffix,
                      Worker::stateName(worker.state()));
    return values;
}

void Farm::tick(int count)
{
    if (count < 1)
        return;
    if (m_servers)
        onLoop([this, count] { m_servers->runTicks(count); });
    else {
        QWriteLocker locker(&m_model.lock());
        m_model.addTicks(count);
    }
}

QStringList Farm::workerEndpoints() const
{
    QStringList endpoints;
    if (m_servers)
        onLoop([this, &endpoints] { endpoints = m_servers->workerEndpoints(); });
    return endpoints;
}

} // namespace vornfarm
