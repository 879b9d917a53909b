#pragma once

#include <QObject>

namespace python {

// The one interpreter of the process. Started on the GUI thread after the application object
// and after every ScriptingRegistry registration; it cannot be started again once ended.
class PythonEnvironment : public QObject
{
    Q_OBJECT

public:
    static PythonEnvironment* instance();

    // Starts Debian's interpreter without its site module and with the program's output
    // writers, the PythonQt package and PySide2's Qt modules, then releases the interpreter
    // lock. Throws std::runtime_error when Python or PySide2 cannot start.
    static void start();
    // After the event loop, before the application object goes: waits for the global thread
    // pool and the process engine's pools, emits aboutToFinalize() so holders drop their Python
    // objects, closes the interpreter to new uses, waits for the uses in flight, then finalises.
    // Tasks still running after the shutdown limit are logged and abandoned: Python is then
    // closed to new uses but never finalised under them, and the program exits all the same.
    static void shutdown();
    static constexpr int DEFAULT_SHUTDOWN_LIMIT_MS = 10000;
    static void setShutdownLimit(int milliseconds);
    static bool isRunning();

    // A use of the interpreter begins (true) unless shutdown has closed it; see InterpreterUse.
    static bool enterUse();
    static void leaveUse();

signals:
    void aboutToFinalize();

private:
    PythonEnvironment() = default;
};

} // namespace python
