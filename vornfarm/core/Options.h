#pragma once

#include <QString>
#include <QStringList>

namespace vornfarm {

// Everything the farm is started with. The command line fills it; tests fill it directly
// (port 0 everywhere picks free ports, tickMs 0 makes ticks manual).
struct Options
{
    enum class Seed { Demo, Empty, Scale };
    enum class Role { Farm, Supervisor, Worker };
    enum class WorkerNames { Default, Quad, Host };

    Seed seed = Seed::Demo;
    int jobs = 0;    // scale mode
    int workers = 0; // scale mode
    double churn = 0.0;
    // Benchmarks: a churned job's feed record carries the wall-clock millisecond of its change
    // as its last update, so the feed's lag can be measured at the far end.
    bool stampChurnMs = false;
    int randomSeed = 1;

    QString bind = QStringLiteral("127.0.0.1");
    int port = 50001; // supervisor TCP and discovery UDP; 0 picks a free pair
    int workerPort = 50011;
    // -1: the built-in cap of listening workers; 0: only the local worker; otherwise the cap.
    int workerListeners = -1;
    bool allWorkerListeners = false;
    WorkerNames workerNames = WorkerNames::Default;
    int proxyPort = 50555; // -1 turns the feed off
    int recoveryPort = 50556;
    QString discoveryBind; // empty: the bind address
    bool discovery = true;
    QString domain = QStringLiteral("vornfarm");
    QString region;

    QString stateDir;               // empty: a private temporary folder, removed at exit
    int saveIntervalMs = 60 * 1000; // with a state folder
    bool reset = false;
    QString portsFile;
    QString pidFile;
    QString logFile;
    Role role = Role::Farm;

    int tickMs = 1000; // 0: ticks run only when asked for
    int frameSecondsMin = 3;
    int frameSecondsMax = 15;
    double failRate = 0.05;
    QString frames = QStringLiteral("png");
    int frameWidth = 480;
    int frameHeight = 270;
    int feedBatch = 200;
    int feedHistory = 100000;
    // A feed client with more than this not yet taken by its socket is closed.
    qint64 feedClientBacklogBytes = qint64(16) << 20;
    // All feed clients together: past this, the one with the most waiting is closed.
    qint64 feedTotalBacklogBytes = qint64(256) << 20;
    qint64 firstSerial = 1;
    QString scrambleKey;

    QStringList adminUsers; // empty: the account running the farm
    QStringList passwords;  // "user:domain:secret"
    QStringList sets;       // "key=value", applied at start
    bool vnConfLogPath = false;

    // Where host names are looked up; the farm never asks the resolver.
    QString hostsFile = QStringLiteral("/etc/hosts");
};

} // namespace vornfarm
