#include "GilLock.h"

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

} // namespace python
