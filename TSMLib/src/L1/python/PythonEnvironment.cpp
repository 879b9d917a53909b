#include "PythonEnvironment.h"

#include "Conversion.h"
#include "Object.h"
#include "PythonOutput.h"
#include "QtBridge.h"
#include "ScriptingRegistry.h"
#include "ShimPackage.h"

#include "logging/LogManager.h"
#include "process/ProcessEngine.h"
#include "util/Constants.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>
#include <string>

namespace python {

namespace {

std::atomic<bool> s_running{false};
// Open to new uses from start until shutdown; uses in flight are counted.
std::atomic<bool> s_open{false};
std::atomic<int> s_usesInFlight{0};
bool s_started = false;
std::atomic<int> s_shutdownLimitMs{PythonEnvironment::DEFAULT_SHUTDOWN_LIMIT_MS};
PyThreadState* s_mainThreadState = nullptr;

void checkStatus(const PyStatus& status, PyConfig& config)
{
    if (PyStatus_Exception(status)) {
        PyConfig_Clear(&config);
        throw std::runtime_error(std::string("Python could not start: ") +
                                 (status.err_msg ? status.err_msg : "unknown error"));
    }
}

// Everything after Py_InitializeFromConfig, with the interpreter lock held.
void prepareInterpreter()
{
    py::module_ sys = py::module_::import("sys");
    // Debian puts PySide2 in dist-packages, which only the site module would have added.
    py::list path = sys.attr("path");
    const py::str distPackages(VORN_PY_DIST_PACKAGES);
    if (!path.contains(distPackages))
        path.append(distPackages);

    py::module_ package = py::module_::import("PythonQt");
    sys.attr("stdout") = package.attr("_stdout");
    sys.attr("stderr") = package.attr("_stderr");

    QtBridge::initialise();
    py::dict modules = sys.attr("modules");
    for (const char* name : {"QtCore", "QtGui", "QtWidgets"}) {
        py::module_ qtModule = py::module_::import((std::string("PySide2.") + name).c_str());
        package.attr(name) = qtModule;
        modules[(std::string("PythonQt.") + name).c_str()] = qtModule;
    }
}

} // namespace

PythonEnvironment* PythonEnvironment::instance()
{
    static PythonEnvironment* environment = new PythonEnvironment;
    return environment;
}

bool PythonEnvironment::isRunning()
{
    return s_running.load();
}

bool PythonEnvironment::enterUse()
{
    // Counted first, checked second: shutdown closes first and counts second, so it either sees
    // this use or this use sees it closed.
    s_usesInFlight.fetch_add(1);
    if (s_open.load())
        return true;
    s_usesInFlight.fetch_sub(1);
    return false;
}

void PythonEnvironment::leaveUse()
{
    s_usesInFlight.fetch_sub(1);
}

void PythonEnvironment::start()
{
    if (s_started)
        throw std::runtime_error("Python can be started only once per process");
    s_started = true;
    instance();
    PythonOutput::instance();
    qRegisterMetaType<Object>("python::Object");
    QMetaType::registerEqualsComparator<Object>();
    ScriptingRegistry::instance().freeze();

    if (PyImport_AppendInittab("PythonQt", &initPythonQtPackage) != 0)
        throw std::runtime_error("Cannot register the PythonQt package");

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.site_import = 0;
    config.install_signal_handlers = 0; // Ctrl+C stays the program's
    config.parse_argv = 0;
    config.user_site_directory = 0;
    config.configure_c_stdio = 0; // the program's C streams stay as they are
    // A fixed interpreter: found on PATH it could be another Python's, and a PYTHONHOME left by
    // another Python makes start-up fail.
    checkStatus(PyConfig_SetBytesString(&config, &config.program_name, VORN_PY_EXECUTABLE), config);
    checkStatus(PyConfig_SetBytesString(&config, &config.executable, VORN_PY_EXECUTABLE), config);
    checkStatus(PyConfig_SetBytesString(&config, &config.home, VORN_PY_PREFIX), config);
    checkStatus(Py_InitializeFromConfig(&config), config);
    PyConfig_Clear(&config);

    std::string failure;
    try {
        prepareInterpreter();
    } catch (const std::exception& error) {
        failure = std::string("Python could not start: ") + error.what();
    }
    // Finalised only here: the caught error held Python objects until its handler ended.
    if (!failure.empty()) {
        PyErr_Clear();
        Py_FinalizeEx();
        throw std::runtime_error(failure);
    }
    s_mainThreadState = PyEval_SaveThread();
    s_running = true;
    s_open = true;
}

void PythonEnvironment::setShutdownLimit(int milliseconds)
{
    s_shutdownLimitMs = milliseconds;
}

void PythonEnvironment::shutdown()
{
    if (!s_running)
        return;
    const QDeadlineTimer deadline(s_shutdownLimitMs.load());
    QStringList abandoned;
    QThreadPool* global = QThreadPool::globalInstance();
    if (!global->waitForDone(static_cast<int>(deadline.remainingTime()))) {
        global->clear();
        abandoned << QStringLiteral("global (%1 running)").arg(global->activeThreadCount());
    }
    abandoned << process::ProcessEngine::waitForDone(static_cast<int>(deadline.remainingTime()));
    if (!abandoned.isEmpty()) {
        // A task that never ends must not keep the program from exiting; finalising Python
        // under it could crash, so the interpreter is only closed.
        logging::LogManager::log(
            LOG_LEVEL_WARNING,
            QStringLiteral("Python shutdown abandoned tasks still running after %1 ms: %2")
                .arg(s_shutdownLimitMs.load())
                .arg(abandoned.join(QStringLiteral(", "))),
            QStringLiteral(__FILE__), __LINE__);
        PythonOutput::instance()->flush();
        s_open = false;
        s_running = false;
        return;
    }
    emit instance()->aboutToFinalize();
    PythonOutput::instance()->flush();
    s_open = false;
    // Threads outside the pools may still be inside Python; their uses end on their own.
    while (s_usesInFlight.load() > 0)
        QThread::msleep(1);
    PyEval_RestoreThread(s_mainThreadState);
    s_running = false;
    Py_FinalizeEx();
}

} // namespace python
