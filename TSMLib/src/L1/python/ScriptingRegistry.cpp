/*
 * Collects the bindings and value converters that other code adds for the scripting layer.
 * Registration comes first; PythonEnvironment::start() then freezes the registry, and later
 * additions throw. bindAll() applies the binders to a module, while toPython() and fromPython()
 * look for a converter and return false if none fits.
 */
#include "ScriptingRegistry.h"

#include <stdexcept>

namespace python {

ScriptingRegistry& ScriptingRegistry::instance()
{
    static ScriptingRegistry registry;
    return registry;
}

void ScriptingRegistry::checkNotFrozen(const char* what) const
{
    // Registrations are read without a lock once Python runs, so they must all come first.
    if (m_frozen)
        throw std::logic_error(std::string("Scripting registration after the interpreter "
                                           "started: ") +
                               what);
}

void ScriptingRegistry::addBinder(const char* name, Binder bind)
{
    checkNotFrozen(name);
    m_binders.emplace_back(name, std::move(bind));
}

void ScriptingRegistry::addValueType(int userType, ToPython toPy, FromPython fromPy)
{
    // Checked before anything is stored, so a late call changes nothing. Either converter may be
    // empty, which leaves that direction out.
    checkNotFrozen(QMetaType::typeName(userType));
    if (toPy)
        m_toPython.insert(userType, std::move(toPy));
    if (fromPy)
        m_fromPython.push_back(std::move(fromPy));
}

void ScriptingRegistry::bindAll(py::module_& tsm) const
{
    // Binders run in the order they were added; one whose class derives from another's must
    // therefore be added after it.
    for (const auto& [name, bind] : m_binders) {
        try {
            bind(tsm);
        } catch (py::error_already_set& error) {
            // Rethrown as a runtime_error to add the binder's name; the text is copied, so no
            // Python object travels with it.
            throw std::runtime_error("Binding " + name + " failed: " + error.what());
        } catch (const std::exception& error) {
            throw std::runtime_error("Binding " + name + " failed: " + error.what());
        }
    }
}

bool ScriptingRegistry::toPython(const QVariant& value, py::object& object) const
{
    // Found by exact type id, so a second converter for the same type replaces the first.
    const auto found = m_toPython.constFind(value.userType());
    if (found == m_toPython.constEnd())
        return false;
    object = (*found)(value);
    return true;
}

bool ScriptingRegistry::fromPython(py::handle object, QVariant& value) const
{
    // Python objects carry no type id, so converters are tried in order of registration and the
    // first to accept wins.
    for (const FromPython& convert : m_fromPython) {
        if (convert(object, value))
            return true;
    }
    return false;
}

bool ScriptingRegistry::isQObjectPointer(int userType)
{
    // QObject* has a type id of its own; pointers to derived classes are recognised by the flag.
    return userType == QMetaType::QObjectStar ||
           (QMetaType::typeFlags(userType) & QMetaType::PointerToQObject);
}

} // namespace python
