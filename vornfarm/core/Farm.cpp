/*
 * Runs a farm, or just its supervisor or worker part, inside one process. start claims the state
 * folder, fills the model from a snapshot or a seed, and puts FarmServers on a loop thread; a step
 * that fails unwinds through stopWith, and stop takes everything down again. Callers, the loop and
 * background saves share m_model, which has its own read-write lock, while work for the servers
 * goes through onLoop, which waits for it. Changes at run time come as key and value pairs that
 * problem judges and set applies.
 */
#include "Farm.h"

#include "DemoSeed.h"
#include "FarmServers.h"
#include "IntroText.h"
#include "LogFolder.h"
#include "NetworkPolicy.h"
#include "ProxyFeed.h"
#include "ScaleSeed.h"
#include "Scheduler.h"
#include "SimulatedWorkers.h"
#include "Snapshot.h"
#include "StateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWriteLocker>
#include <QtConcurrent>

#include <future>
#include <unistd.h>

namespace vornfarm {

namespace {

constexpr int kPoolThreads = 4;
constexpr uint32_t kLoopbackAddress = 0x7F000001;

const QString kTickAction = QString::fromLatin1(FarmControl::kTickKey);
const QString kUsersPrefix = QStringLiteral("users.");
const QString kPasswordPrefix = QStringLiteral("password.");
const QString kWorkerKeyPrefix = QStringLiteral("worker.");
const QString kStateSuffix = QStringLiteral(".state");
const QString kModeKeySuffix = QStringLiteral(".mode");
const QString kRedirectHostKey = QStringLiteral("redirect_host");

// The product is taken in 64 bits, as it could overflow a 32-bit long: 4194304 pages of 4096 bytes
// give 16384 MB. When sysconf cannot tell, 1024 MB is assumed.
int physicalMemoryMb()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? int(qint64(pages) * pageSize / (1024 * 1024)) : 1024;
}

// lowest is 0 for most ports but -1 for the proxy, where -1 turns the feed off.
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

// Returns false so that a caller can record the error and leave in one statement.
bool Farm::fail(StartError error, const QString& text)
{
    m_startError = error;
    m_error = text;
    return false;
}

// The machine's own name is used only when the hosts file maps it to a loopback address; a machine
// listed under a network address, or not at all, becomes localhost at 127.0.0.1. address is
// written on both paths, so it must not be null.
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

// Seeds the workers of a second farm that is never started, only to learn their names and
// addresses, and prints them as hosts file lines. The options must be those of the farm that will
// use the file, or the two lists may differ.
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
        // More than three parts are allowed, since the secret may hold colons of its own.
        if (password.split(QLatin1Char(':')).size() < 3)
            return fail(StartError::BadOption,
                        QStringLiteral("--password wants USER:DOMAIN:SECRET"));
    }
    return true;
}

bool Farm::claimStateDir()
{
    // With no folder named, a temporary one serves for this run and is deleted in stop(). That is
    // why loading and saving ask whether the option is empty, and not whether m_stateDir is.
    if (m_options.stateDir.isEmpty()) {
        m_temporaryState =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vornfarm-XXXXXX"));
        if (!m_temporaryState->isValid())
            return fail(StartError::Files, QStringLiteral("cannot create a state folder"));
        m_stateDir = m_temporaryState->path();
    } else {
        m_stateDir = QDir(m_options.stateDir).absolutePath();
        if (!QDir().mkpath(m_stateDir))
            return fail(StartError::Files, QStringLiteral("cannot create %1").arg(m_stateDir));
    }
    QString error;
    // Each role has its own lock, so a supervisor and a worker in two processes can share one
    // folder, while a second process of the same role is turned away. A farm with both roles takes
    // both locks; if the second fails, stop() lets go of the first.
    if (m_options.role != Options::Role::Worker) {
        m_stateLock = StateFiles::lockStateDir(m_stateDir, StateFiles::kSupervisorLock, &error);
        if (m_stateLock < 0)
            return fail(StartError::InUse, error);
    }
    if (m_options.role != Options::Role::Supervisor) {
        m_workerLock = StateFiles::lockStateDir(m_stateDir, StateFiles::kWorkerLock, &error);
        if (m_workerLock < 0)
            return fail(StartError::InUse, error);
    }
    return true;
}

// A worker alone does not load, save or clear the farm's state: it holds only the worker lock, and
// another process may be the supervisor of the same folder.
bool Farm::keepsModel() const
{
    return m_options.role != Options::Role::Worker;
}

bool Farm::prepareStateDir()
{
    QString error;
    if (m_options.reset && keepsModel() && !StateFiles::clearSeeded(m_stateDir, &error))
        return fail(StartError::Files, error);
    if (!QDir().mkpath(StateFiles::logDir(m_stateDir)))
        return fail(StartError::Files,
                    QStringLiteral("cannot create %1").arg(StateFiles::logDir(m_stateDir)));
    return true;
}

// Fills in workers, admins and passwords; the jobs follow in seedJobs once the listeners are
// bound. It takes the write lock itself. The worker list is emptied first, so that a second start
// does not double it.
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
        // With no end given, the section runs to the end of the text: USER:DOMAIN:a:b yields the
        // secret a:b.
        m_model.setPassword(user, domain, password.section(QLatin1Char(':'), 2));
    }
}

// Works in two halves. Jobs are added and their image requests collected under the write lock; the
// image files are written after it is released, so that slow disk work does not keep readers of
// the model waiting.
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
            ScaleSeed::addJobs(m_model, *m_scheduler, m_options.jobs, [](int done, int total) {
                // A large seed takes a while; say it is under way.
                qInfo("vornfarm: seeding jobs: %d of %d", done, total);
            });
        m_scheduler->refreshWorkers(m_model.now());
        images = m_scheduler->events().takeImages();
    }
    m_scheduler->images().write(images);
    LogFolder::drainAll();
    DemoSeed::applyFixups(fixups);
}

// Returns true only when the model now holds the snapshot; otherwise start() seeds the jobs. A
// temporary folder, a reset or a folder without a snapshot gives a quiet false. A snapshot that
// fails to load is logged, and m_keepSnapshot then decides whether this run may save at all.
bool Farm::loadSnapshot()
{
    m_loadedSnapshot = false;
    if (m_options.stateDir.isEmpty() || m_options.reset || !keepsModel() ||
        !Snapshot::exists(m_stateDir))
        return false;
    QString error;
    bool damaged = false;
    {
        QWriteLocker locker(&m_model.lock());
        // seedModel has already put the local worker in, so its present name can be handed to the
        // load.
        const Worker* local = m_model.localWorker();
        m_loadedSnapshot = Snapshot::load(m_model, m_stateDir, local ? local->name() : QString(),
                                          &error, &damaged);
    }
    if (m_loadedSnapshot)
        return true;
    if (damaged) {
        // Kept for a look, and out of the way of the next save.
        m_damagedSnapshot = Snapshot::moveAside(m_stateDir);
        // If the damaged snapshot could not be moved, it still lies where the next save would
        // write, so saving is turned off for this run.
        m_keepSnapshot = m_damagedSnapshot.isEmpty();
        qWarning("vornfarm: %s; kept as %s; starting afresh", qPrintable(error),
                 qPrintable(m_damagedSnapshot.isEmpty() ? QStringLiteral("(could not be moved)")
                                                        : m_damagedSnapshot));
    } else {
        // A whole snapshot this process could not take in stays as it is, for a later start.
        m_keepSnapshot = true;
        qWarning("vornfarm: %s; starting afresh, and not overwriting it", qPrintable(error));
    }
    return false;
}

// A false result does not always come with a text: a farm without a named folder has nowhere to
// save and leaves error as it was.
bool Farm::save(QString* error)
{
    if (m_options.stateDir.isEmpty() || m_stateDir.isEmpty())
        return false;
    if (m_keepSnapshot) {
        if (error)
            *error = QStringLiteral("the snapshot found at start was not loaded and could "
                                    "not be moved aside; not overwriting it");
        return false;
    }
    return Snapshot::save(m_model, m_stateDir, m_options.randomSeed, error);
}

void Farm::saveSnapshot()
{
    QString error;
    // The folder option is tested before save() is called, or a farm on a temporary folder would
    // log an empty warning each time.
    if (!m_options.stateDir.isEmpty() && keepsModel() && !save(&error))
        qWarning("vornfarm: %s", qPrintable(error));
}

// Called by the timer on the loop thread, so the work goes to another thread and replies are not
// held up. If the last save is still running this one is skipped, and the next timeout tries
// again.
void Farm::saveInBackground()
{
    if (m_saving.isRunning())
        return;
    m_saving = QtConcurrent::run([this] { saveSnapshot(); });
}

bool Farm::startServers()
{
    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(kPoolThreads);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("vornfarm"));
    // An empty object that lives on the loop thread and gives onLoop and ticksNow something to
    // post to. It is separate from m_servers because stop() still needs the loop while it deletes
    // the servers.
    m_loopContext = std::make_unique<QObject>();
    m_servers = new FarmServers(m_options, m_stateDir, m_model, m_switches, *this, m_pool.get());
    m_servers->setScheduler(m_scheduler.get());
    // Only the thread an object lives in may move it to another, so its maker does this here,
    // before start() is run on the loop.
    m_loopContext->moveToThread(m_thread.get());
    m_servers->moveToThread(m_thread.get());
    m_thread->start();

    bool bound = false;
    onLoop([this, &bound] {
        bound = m_servers->start();
        m_ports = m_servers->ports();
    });
    if (!bound) {
        // Both values are read before stop(), which deletes m_servers.
        const QString error = m_servers->errorString();
        const StartError kind = m_servers->stateFailed() ? StartError::Files : StartError::Bind;
        stop();
        return fail(kind, error);
    }
    return true;
}

// Assignments are applied in the order given, so the last one for a key wins. The first bad one
// ends the start, although those before it have taken effect by then.
bool Farm::applySets()
{
    for (const QString& assignment : m_options.sets) {
        // Only the first equals sign splits, so KEY=a=b sets KEY to a=b. No sign gives -1 and an
        // empty key gives 0; both are refused below.
        const int equals = assignment.indexOf(QLatin1Char('='));
        const QString key = assignment.left(equals);
        const QString value = assignment.mid(equals + 1);
        const QString why = equals > 0 ? problem(key, value) : QStringLiteral("KEY=VALUE wanted");
        if (!why.isEmpty())
            return fail(StartError::BadOption,
                        QStringLiteral("bad switch --set %1: %2").arg(assignment, why));
        set(key, value);
    }
    return true;
}

// The order carries the rules. Workers are in the model before the servers are made, and jobs
// before the feed takes its baseline. The pid and ports files come after the switches, so whoever
// waits for them finds a farm with its jobs and settings in place. Periodic ticks and saves begin
// last.
bool Farm::start()
{
    if (m_running)
        return true;
    // Left from an earlier run otherwise, as a stopped farm can be started again.
    m_startError = StartError::None;
    m_error.clear();
    m_damagedSnapshot.clear();
    m_keepSnapshot = false;
    // The folder is claimed, and the listeners bound, before anything is written into it:
    // a farm that cannot run leaves another farm's folder alone.
    if (!checkOptions() || !claimStateDir())
        return stopWith(false);
    m_scheduler = std::make_unique<Scheduler>(m_model, m_options, m_stateDir);
    seedModel();
    if (!startServers() || !prepareStateDir())
        return stopWith(false);
    if (!loadSnapshot())
        seedJobs();
    {
        // From here on only changed jobs wake up; this once every job is looked at.
        QWriteLocker locker(&m_model.lock());
        m_model.rescanLiveJobs();
    }
    onLoop([this] {
        if (m_servers->feed())
            m_servers->feed()->takeBaseline();
    });
    // From here on a plain stop() would save the model. stopWith lowers the flag first, so a bad
    // --set still leaves the folder's snapshot as it was.
    m_running = true;
    if (!applySets())
        return stopWith(false);

    QString error;
    const qint64 pid = QCoreApplication::applicationPid();
    // The first write that fails ends the chain and leaves its reason in error. The ports written
    // are those the servers report, not those asked for.
    if ((keepsModel() && !StateFiles::writeClientConfig(m_stateDir, m_options, m_ports, &error)) ||
        (!m_options.pidFile.isEmpty() &&
         !StateFiles::writePidFile(m_options.pidFile, pid, &error)) ||
        (!m_options.portsFile.isEmpty() &&
         !StateFiles::writePortsFile(m_options.portsFile, pid, m_ports, m_stateDir, &error))) {
        fail(StartError::Files, error);
        return stopWith(false);
    }
    onLoop([this] {
        m_servers->probeLocalWorker();
        m_servers->startTicking(m_options.tickMs);
        if (!m_options.stateDir.isEmpty() && keepsModel()) {
            // Owned by the servers, so that it dies on the loop thread with them.
            m_saveTimer = new QTimer(m_servers);
            // Connected without a context object, the lambda runs on the thread that emits the
            // signal, which is the loop's. The timer is also started there, as a QTimer must be
            // started on its own thread.
            QObject::connect(m_saveTimer, &QTimer::timeout, [this] { saveInBackground(); });
            m_saveTimer->start(m_options.saveIntervalMs);
        }
    });
    return true;
}

bool Farm::stopWith(bool result)
{
    // A farm that did not start saves nothing: its model is not what the folder holds.
    const StartError error = m_startError;
    const QString text = m_error;
    // With the flag down, stop() leaves out the feed's finish and the last save.
    m_running = false;
    stop();
    m_startError = error;
    m_error = text;
    return result;
}

// Works from the outside in: listeners close, requests in the pool run out, the periodic save
// ends, and only then are the feed finished and the last snapshot written, when no request changes
// the model any more. It can be called twice, or on a farm that never started; without m_thread
// only the locks and the temporary folder are left to release. Call it from outside the loop
// thread, since it waits for that thread to end.
void Farm::stop()
{
    if (m_thread) {
        onLoop([this] { m_servers->closeListeners(); });
        // Requests still running may call back into the loop; it keeps running meanwhile.
        m_pool->waitForDone();
        // The timer goes before the wait below, so that no timeout can begin another save once the
        // wait is over.
        onLoop([this] {
            delete m_saveTimer;
            m_saveTimer = nullptr;
        });
        m_saving.waitForFinished();
        if (m_running) {
            onLoop([this] {
                QString error;
                if (m_servers->feed() && !m_servers->feed()->finish(&error))
                    qWarning("vornfarm: %s", qPrintable(error));
            });
            saveSnapshot();
        }
        // Deleted on the loop, where the servers live, and before quit(), because a blocking call
        // needs a loop that still runs.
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
    m_saving.waitForFinished();
    m_running = false;
    StateFiles::unlockStateDir(m_stateLock);
    StateFiles::unlockStateDir(m_workerLock);
    // Reset so that a later stop(), such as the destructor's, does not hand in the old values
    // again.
    m_stateLock = -1;
    m_workerLock = -1;
    m_temporaryState.reset();
}

// Runs work on the loop thread and returns when it is done, so work may capture the caller's
// locals by reference. On the loop itself, work is called directly, as a blocking call to one's
// own thread would deadlock; with no loop running it is also called directly. A caller that holds
// the model's lock can hang here if the loop is waiting for that lock.
void Farm::onLoop(const std::function<void()>& work) const
{
    if (!m_thread || !m_thread->isRunning() || QThread::currentThread() == m_thread.get())
        work();
    else
        QMetaObject::invokeMethod(m_loopContext.get(), work, Qt::BlockingQueuedConnection);
}

// Builds the one line that tells where the farm listens; a port of 0 or less shows as off. All
// values go into a single arg() call, so a percent sign in the folder's name is not taken for a
// place marker.
QString Farm::readyLine() const
{
    const auto endpoint = [this](int port) {
        return port > 0 ? m_options.bind + QLatin1Char(':') + QString::number(port)
                        : QStringLiteral("off");
    };
    const QString proxy = m_ports.proxy > 0
                              ? QStringLiteral("ws://%1:%2/").arg(m_options.bind).arg(m_ports.proxy)
                              : QStringLiteral("off");
    // The state folder goes last: it is the one value that may hold blanks.
    return QStringLiteral("vornfarm ready supervisor=%1 worker=%2 proxy=%3 recovery=%4 %5 state=%6")
        .arg(endpoint(m_ports.supervisor), endpoint(m_ports.worker), proxy,
             endpoint(m_ports.recovery), seedText(), m_stateDir);
}

// The flush comes first, so the serial is read after whatever the feed had pending. Without
// servers or a feed the result is 0.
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

int Farm::feedClients() const
{
    int clients = 0;
    onLoop([this, &clients] {
        if (m_servers && m_servers->feed())
            clients = m_servers->feed()->clientCount();
    });
    return clients;
}

QString Farm::seedText() const
{
    QString kind;
    // A loaded snapshot wins over the seed option, because seedJobs did not run then.
    if (m_loadedSnapshot)
        kind = QStringLiteral("snapshot");
    else if (m_options.role == Options::Role::Worker || m_options.seed == Options::Seed::Empty)
        kind = QStringLiteral("empty");
    else
        kind = m_options.seed == Options::Seed::Demo ? QStringLiteral("demo")
                                                     : QStringLiteral("scale");
    QReadLocker locker(&m_model.lock());
    return QStringLiteral("seed=%1 jobs=%2 workers=%3")
        .arg(kind)
        .arg(m_model.jobs().size())
        .arg(m_model.workers().size());
}

QStringList Farm::startNotes() const
{
    QStringList notes;
    if (!m_damagedSnapshot.isEmpty())
        notes << QStringLiteral("the snapshot was damaged; it is kept as %1 and the farm was "
                                "seeded afresh")
                     .arg(m_damagedSnapshot);
    // The options tell the two reasons apart: a negative port was asked for, otherwise the role
    // has no feed.
    if (m_ports.proxy <= 0)
        notes << QStringLiteral("the live feed (proxy and recovery) is off: %1")
                     .arg(m_options.proxyPort < 0
                              ? QStringLiteral("turned off with --proxy-port -1")
                              : QStringLiteral("a worker alone serves no feed"));
    if (m_options.tickMs == 0)
        notes << QStringLiteral("ticks are manual (--tick-ms 0): vornfarm ctl --port %1 tick=N")
                     .arg(m_ports.supervisor);
    return notes;
}

// Returns why the pair cannot be set, or an empty text when it can, and changes nothing. set()
// calls it first, so its branches parse without checking again; a new rule for a key belongs here.
// Keys that no branch settles go on to Switches::problem.
QString Farm::problem(const QString& key, const QString& value) const
{
    if (key == kTickAction) {
        bool ok = false;
        const int count = value.toInt(&ok);
        return ok && count >= 1
                   ? QString()
                   : QStringLiteral("tick wants a count of 1 or more, not \"%1\"").arg(value);
    }
    const auto bad = [&key, &value](const QString& wanted) {
        return QStringLiteral("%1 wants %2, not \"%3\"").arg(key, wanted, value);
    };
    if (key.startsWith(kUsersPrefix)) {
        uint32_t mask = 0;
        return key.size() > kUsersPrefix.size() && Users::parseMask(value, &mask)
                   ? QString()
                   : bad(QStringLiteral("a rights mask (decimal or 0x...)"));
    }
    if (key.startsWith(kPasswordPrefix)) {
        // The user must not be empty but the domain may be: password.USER: passes,
        // password.:DOMAIN does not.
        const int colon = key.indexOf(QLatin1Char(':'), kPasswordPrefix.size());
        return colon > kPasswordPrefix.size() && !value.isEmpty()
                   ? QString()
                   : QStringLiteral("password.USER:DOMAIN wants a secret");
    }
    // Only worker keys that end in .state belong to the model; others, such as .mode, go on to the
    // switches.
    if (key.startsWith(kWorkerKeyPrefix) && key.endsWith(kStateSuffix)) {
        // Cuts 7 characters off the front and 6 off the end, so worker.node1.state gives node1.
        const QString name = key.mid(kWorkerKeyPrefix.size(),
                                     key.size() - kWorkerKeyPrefix.size() - kStateSuffix.size());
        int state = 0;
        if (!Worker::stateFromName(value, &state))
            return bad(QStringLiteral("active, panic, down or registering"));
        QReadLocker locker(&m_model.lock());
        return m_model.worker(name)
                   ? QString()
                   : QStringLiteral("%1: there is no worker named %2").arg(key, name);
    }
    // Unlike the branches above, this one does not return on a good value: Switches::problem still
    // has to accept it.
    if (key == kRedirectHostKey && !value.isEmpty()) {
        // The client connects to this host: it must not need the resolver to get there.
        uint32_t mapped = 0;
        if (!NetworkPolicy::isLoopbackText(value) &&
            !(HostsFile::read(m_options.hostsFile).addressOf(value, &mapped) &&
              NetworkPolicy::isLoopback(mapped)))
            return bad(QStringLiteral("a 127.x address, or a name the hosts file maps to one"));
    }
    if (ProxyFeed::isFeedKey(key)) {
        // The feed is made once at start and lives as long as the servers.
        const QString why = ProxyFeed::problem(key, value);
        // A bad value is reported first; a good one is still refused when there is no feed to take
        // it.
        return !why.isEmpty() || (m_servers && m_servers->feed())
                   ? why
                   : QStringLiteral("%1: the live feed is off").arg(key);
    }
    return Switches::problem(key, value);
}

// Applies one pair, or returns false and changes nothing if problem() objects. Feed keys are
// applied on the loop, and users, passwords and worker states in the model under the write lock;
// the rest go to the switches.
bool Farm::set(const QString& key, const QString& value)
{
    if (!problem(key, value).isEmpty())
        return false;
    if (key == kTickAction) {
        // The count is capped and limited in time, so fewer ticks than asked for may run, and the
        // result is true all the same.
        runTicks(value.toInt());
        return true;
    }
    if (ProxyFeed::isFeedKey(key)) {
        // Stays false if the feed has gone since problem() looked.
        bool done = false;
        onLoop(
            [&] { done = m_servers && m_servers->feed() && m_servers->feed()->set(key, value); });
        return done;
    }
    if (key.startsWith(kUsersPrefix)) {
        uint32_t mask = 0;
        Users::parseMask(value, &mask);
        QWriteLocker locker(&m_model.lock());
        m_model.users().setMask(key.mid(kUsersPrefix.size()), mask);
        return true;
    }
    if (key.startsWith(kPasswordPrefix)) {
        const QString who = key.mid(kPasswordPrefix.size());
        // The first colon splits, so USER:a:b means the domain a:b.
        const int colon = who.indexOf(QLatin1Char(':'));
        QWriteLocker locker(&m_model.lock());
        m_model.setPassword(who.left(colon), who.mid(colon + 1), value);
        return true;
    }
    if (key.startsWith(kWorkerKeyPrefix) && key.endsWith(kStateSuffix)) {
        const QString name = key.mid(kWorkerKeyPrefix.size(),
                                     key.size() - kWorkerKeyPrefix.size() - kStateSuffix.size());
        int state = 0;
        Worker::stateFromName(value, &state);
        {
            QWriteLocker locker(&m_model.lock());
            // Looked up again, because the lock was released after problem() found the worker.
            if (Worker* worker = m_model.worker(name)) {
                worker->setState(state);
                m_model.markWorker(name);
            }
        }
        // Called after the write lock is released: it waits for the loop, which may itself be
        // waiting for that lock.
        workersChanged();
        return true;
    }
    if (!m_switches.set(key, value))
        return false;
    // A worker's mode is kept in the switches, not the model, but the servers have to hear of it
    // just as they do of a state.
    if (key.startsWith(kWorkerKeyPrefix) && key.endsWith(kModeKeySuffix))
        workersChanged();
    return true;
}

// m_servers is tested again on the loop, as stop() may delete the servers there before this work
// gets its turn.
void Farm::workersChanged()
{
    if (m_servers)
        onLoop([this] {
            if (m_servers) {
                m_servers->refreshWorkers();
                m_servers->farmChanged();
            }
        });
}

// Adds the model's rights masks and worker states to the switches, under the keys that set()
// takes. A mask of 255 shows as 0x000000ff. Users with an empty name are left out, since problem()
// refuses the bare prefix.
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

// The negative budget makes ticksNow do the whole count in one blocking call.
int Farm::tick(int count)
{
    return ticksNow(count, -1);
}

int Farm::runTicks(int count)
{
    // However many are asked for, the loop gets back to its replies soon.
    return ticksNow(qMin(count, kMaxTicksPerRequest), kTickBudgetMs);
}

// Returns how many ticks were run. Without servers, only the model's clock is moved on, and no
// loop is involved.
int Farm::ticksNow(int count, int budgetMs)
{
    if (count < 1)
        return 0;
    if (!m_servers) {
        QWriteLocker locker(&m_model.lock());
        m_model.addTicks(count);
        return count;
    }
    // On the loop thread slices cannot be used: waiting for their result would block the very loop
    // that has to run them.
    if (budgetMs < 0 || QThread::currentThread() == m_thread.get()) {
        int ran = count;
        onLoop([this, count, budgetMs, &ran] { ran = m_servers->runTicks(count, budgetMs); });
        // Ticks asked for are done when their log lines are on disk too.
        LogFolder::drainAll();
        return ran;
    }
    // In slices on the loop, which answers other requests between them; this thread waits.
    auto ran = std::make_shared<std::promise<int>>();
    // A promise cannot be copied, so both lambdas hold it through a shared pointer, which keeps it
    // alive until the last slice has reported.
    std::future<int> result = ran->get_future();
    QMetaObject::invokeMethod(
        m_loopContext.get(),
        [this, count, budgetMs, ran] {
            m_servers->runTicksInSlices(count, budgetMs, [ran](int n) { ran->set_value(n); });
        },
        Qt::QueuedConnection);
    const int done = result.get();
    LogFolder::drainAll();
    return done;
}

int32_t Farm::clock() const
{
    QReadLocker locker(&m_model.lock());
    return m_model.now();
}

// The list is put together on the loop, and is empty when the farm has no servers.
QStringList Farm::workerEndpoints() const
{
    QStringList endpoints;
    if (m_servers)
        onLoop([this, &endpoints] { endpoints = m_servers->workerEndpoints(); });
    return endpoints;
}

} // namespace vornfarm
