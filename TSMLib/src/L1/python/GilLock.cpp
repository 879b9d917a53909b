/*
 * Ties PyGILState_Ensure and PyGILState_Release to a scope, optionally inside a use counted by
 * PythonEnvironment.
 */
#include "GilLock.h"

#include "PythonEnvironment.h"
#include "PythonInclude.h"

namespace python {

GilLock::GilLock()
    : m_state(static_cast<int>(PyGILState_Ensure()))
{
}

GilLock::~GilLock()
{
    PyGILState_Release(static_cast<PyGILState_STATE>(m_state));
}

InterpreterUse::InterpreterUse()
    : m_entered(PythonEnvironment::enterUse())
{
    if (m_entered)
        m_state = static_cast<int>(PyGILState_Ensure());
}

InterpreterUse::~InterpreterUse()
{
    if (!m_entered)
        return;
    // Released before the use ends, since shutdown may finalise Python once no use is left.
    PyGILState_Release(static_cast<PyGILState_STATE>(m_state));
    PythonEnvironment::leaveUse();
}

} // namespace python
