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

} // namespace python
