/*
 * Sets up Python modules for scripts and runs plugin files in them. The application directory, the
 * address source and the time-out sit in one mutex-guarded state, which initPythonModule() reads
 * and hands to Python statement by statement. They should be set before the first module is made:
 * of the three, only the time-out is passed on to a main module that is already set up. The mutex
 * is not recursive, so code that may come back here, such as a script or the address source, runs
 * without it held.
 */
#include "PythonModules.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "util/Constants.h"
#include "util/StringConversion.h"

#include "VnRequests.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace util {

namespace {

// Takes the place of a plugin's path in exec() for statements that come from no file.
const QString kSetupFile = QStringLiteral("<module set-up>");
// Where the farm installs its Python API on Linux.
const QString kFarmApiFolder = QStringLiteral("/usr/local/tsm/vorn/api/python");

// With 0 or less the statement does nothing, so `vn` keeps the time-out it has at that moment; the
// hasattr test lets a `vn` without settimeout pass without an error.
const QString kTimeoutStatement =
    QStringLiteral("if timeout > 0 and hasattr(vn, 'settimeout'):\n    vn.settimeout(timeout)");

struct ModulesState
{
    QMutex mutex;
    QString applicationDirectory;
    std::function<QString()> supervisorAddress;
    int scriptTimeoutMs = 0;
    bool mainModuleSetUp = false;
};

ModulesState& modulesState()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static ModulesState state;
    return state;
}

QString accountName()
{
    const uid_t uid = geteuid();
    // sysconf() gives -1 when the system states no limit; 16384 bytes are used then. The strings
    // of `entry` point into this buffer, so the name is copied into a QString before the buffer
    // goes.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(bufferSize > 0 ? bufferSize : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    // An account without a passwd entry (a container's bare uid) is known by its number.
    return QString::number(uid);
}

// Asks the registered source first, then the client library's override, then the configuration.
QString supervisorAddress()
{
    // Copied under the lock and called after its release: a source that calls
    // applicationDirectory(), for one, would otherwise wait for ever on a mutex its own thread
    // holds.
    std::function<QString()> source;
    {
        ModulesState& state = modulesState();
        QMutexLocker locker(&state.mutex);
        source = state.supervisorAddress;
    }
    if (source)
        return source();
    // The host the program's own requests go to, so that scripts reach the same farm; with
    // none the module would fall back to discovery on every failed request.
    const QString overridden = fromVnString(vn_supervisor_host_override());
    return overridden.isEmpty() ? config::InternalConfigManager::supervisorAddress() : overridden;
}

int scriptTimeout()
{
    ModulesState& state = modulesState();
    QMutexLocker locker(&state.mutex);
    return state.scriptTimeoutMs;
}

} // namespace

void setScriptingTimeout(int milliseconds)
{
    // Copied out under the lock so that Python runs with the mutex free.
    bool setUp = false;
    {
        ModulesState& state = modulesState();
        QMutexLocker locker(&state.mutex);
        state.scriptTimeoutMs = milliseconds;
        setUp = state.mainModuleSetUp;
    }
    // One `vn` serves every module; before the set-up, the set-up passes it on.
    if (setUp)
        mainPythonModule().exec(kTimeoutStatement, kSetupFile,
                                {{QStringLiteral("timeout"), milliseconds}});
}

QString currentUserName()
{
    static const QString name = accountName().toLower();
    return name;
}

QString applicationDirectory()
{
    ModulesState& state = modulesState();
    QMutexLocker locker(&state.mutex);
    // Empty means not taken yet, so setting an empty directory brings back the executable's folder
    // on the next call. A QCoreApplication must exist by then, since Qt derives the path through
    // it.
    if (state.applicationDirectory.isEmpty())
        state.applicationDirectory = QCoreApplication::applicationDirPath();
    return state.applicationDirectory;
}

// Folders already appended to sys.path stay there; only later set-ups and plugin runs use the new
// directory.
void setApplicationDirectory(const QString& directory)
{
    ModulesState& state = modulesState();
    QMutexLocker locker(&state.mutex);
    state.applicationDirectory = directory;
}

void setSupervisorAddressSource(std::function<QString()> source)
{
    ModulesState& state = modulesState();
    QMutexLocker locker(&state.mutex);
    state.supervisorAddress = std::move(source);
}

python::Module mainPythonModule()
{
    python::Module module = python::Module::main();
    ModulesState& state = modulesState();
    if (!module.isNull() && !state.mainModuleSetUp) {
        // Raised before the set-up runs, so a nested call made by one of its statements gets the
        // module back instead of starting the set-up again. A null module leaves the flag down,
        // and the next call tries again.
        state.mainModuleSetUp = true;
        initPythonModule(module);
    }
    return module;
}

python::Module createPythonModule()
{
    python::Module module = python::Module::create();
    initPythonModule(module);
    return module;
}

void initPythonModule(const python::Module& module)
{
    const QString appDir = applicationDirectory();
    // Values reach the statements as data (`folder`, `address`), never spliced into the text.
    const auto folder = [](const QString& path) {
        return QVariantMap{{QStringLiteral("folder"), path}};
    };
    // Order matters: a folder must be on sys.path before an import that looks there, and `vn` must
    // be imported before it is given the address and the time-out. The whole array is built before
    // the first statement runs, so both values are read up front. sys.path is shared by the
    // interpreter's modules, so a second set-up appends the same folders again; the unique_path
    // step keeps the first of each, turning a, b, a into a, b.
    const struct
    {
        QString text;
        QVariantMap values;
    } steps[] = {
        {QStringLiteral("import sys"), {}},
        {QStringLiteral("sys.path.append(folder)"), folder(appDir)},
        {QStringLiteral("sys.path.append(folder)"), folder(appDir + "/plugins/submission")},
        {QStringLiteral("sys.path.append(folder)"), folder(appDir + "/plugins/python")},
        {QStringLiteral("sys.path.append(folder)"), folder(appDir + "/plugins/support")},
        {QStringLiteral("sys.path.append(folder)"), folder(appDir + "/plugins/appui")},
        {QStringLiteral("import os"), {}},
        {QStringLiteral("import collections"), {}},
        {QStringLiteral("import string"), {}},
        {QStringLiteral("os.chdir(folder)"), folder(appDir)},
        {QStringLiteral("import vnUtils"), {}},
        {QStringLiteral("import sys"), {}},
        {QStringLiteral("import pprint"), {}},
        {QStringLiteral("from PythonQt.tsm import *"), {}},
        {QStringLiteral("import PythonQt"), {}},
        {QStringLiteral("sys.path.append(folder)"), folder(kFarmApiFolder)},
        {QStringLiteral("import vn"), {}},
        {QStringLiteral("vn.setsupervisor(address)"),
         {{QStringLiteral("address"), supervisorAddress()}}},
        // The module keeps its own copy of the client library: it takes the program's request
        // time-out, or a stopped farm would hold a script for the library's default (minutes).
        {kTimeoutStatement, {{QStringLiteral("timeout"), scriptTimeout()}}},
        {QStringLiteral("unique_path = []\n"
                        "for path in sys.path:\n"
                        " if path not in unique_path:\n"
                        "  unique_path.append(path)\n"
                        "sys.path = unique_path"),
         {}},
        {QStringLiteral("class VornUI:\n  pass\nvornui = VornUI()"), {}},
        {QStringLiteral("vornui.menus = VornUI()"), {}},
        {QStringLiteral("vornui.plugins = VornUI()"), {}},
        {QStringLiteral("vornui.global_parameters = VornUI()"), {}},
    };
    for (const auto& step : steps)
        module.exec(step.text, kSetupFile, step.values);
}

// The files share one module, so names defined by an earlier file are visible to later ones. A
// folder that does not exist yields no entries, and nothing runs.
void runPythonPlugins(const python::Module& module, const QString& folder)
{
    const QString root = applicationDirectory() + QStringLiteral("/plugins/") + folder;
    logging::LogManager::log(LOG_LEVEL_INFO, QStringLiteral("Loading Python plugins from %1").arg(root),
                             QStringLiteral(__FILE__), __LINE__);

    QStringList paths;
    QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // The test is case-sensitive and also lets through a directory named like "tools.py";
        // opening that fails below, which logs it and goes on to the next path.
        if (path.endsWith(QLatin1String(".py")))
            paths.append(path);
    }
    // The iterator promises no order, so the paths are sorted by character code: "B.py" runs
    // before "a.py" in the same folder.
    paths.sort(Qt::CaseSensitive);
    paths.removeDuplicates();

    for (const QString& path : qAsConst(paths)) {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            logging::LogManager::log(LOG_LEVEL_ERROR, QStringLiteral("Failed to load: %1").arg(path),
                                     QStringLiteral(__FILE__), __LINE__);
            continue;
        }
        logging::LogManager::log(LOG_LEVEL_INFO, QStringLiteral("Loading Python plugin %1").arg(path),
                                 QStringLiteral(__FILE__), __LINE__);
        // Decoded once: text that went through Latin-1 and back would lose every non-ASCII
        // character.
        module.exec(QString::fromUtf8(file.readAll()), path);
    }
}

} // namespace util
