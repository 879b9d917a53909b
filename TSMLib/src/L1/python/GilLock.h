#pragma once

namespace python {

// Holds the interpreter lock for its scope; re-entrant, usable from any thread.
// Only valid while the interpreter runs (PythonEnvironment::isRunning()).
class GilLock
{
public:
    GilLock();
    ~GilLock();
    GilLock(const GilLock&) = delete;
    GilLock& operator=(const GilLock&) = delete;

private:
    int m_state;
};

// A use of the interpreter from any thread: while Python runs, it counts as in flight (shutdown
// waits for every use to end before finalising) and holds the interpreter lock. Once shutdown
// has begun it is empty and takes nothing; callers then leave Python alone.
class InterpreterUse
{
public:
    InterpreterUse();
    ~InterpreterUse();
    InterpreterUse(const InterpreterUse&) = delete;
    InterpreterUse& operator=(const InterpreterUse&) = delete;

    explicit operator bool() const { return m_entered; }

private:
    bool m_entered;
    int m_state = 0;
};

} // namespace python
