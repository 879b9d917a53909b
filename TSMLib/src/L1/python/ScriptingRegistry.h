#pragma once

#include "PythonInclude.h"

#include <QHash>
#include <QMetaType>
#include <QVariant>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace python {

// Where each subsystem adds its own classes to `PythonQt.tsm` and the conversions of its own
// QVariant types, so that the foundation knows none of them. Filled before
// PythonEnvironment::start(); read once by the package's initialisation and by the conversions.
class ScriptingRegistry
{
public:
    using Binder = std::function<void(py::module_& tsm)>;
    using ToPython = std::function<py::object(const QVariant& value)>;
    // Sets `value` and returns true when the object is of the converter's type.
    using FromPython = std::function<bool(py::handle object, QVariant& value)>;

    static ScriptingRegistry& instance();

    void addBinder(const char* name, Binder bind);

    template<typename T> void addValueType(ToPython toPy, FromPython fromPy)
    {
        addValueType(qRegisterMetaType<T>(), std::move(toPy), std::move(fromPy));
    }

    // T* held in QVariants reaches Python as its PySide2 wrapper (every pointer type Qt marks
    // as a QObject pointer does; this makes sure T* is registered).
    template<typename T> void addQObjectPointer()
    {
        static_assert(std::is_base_of<QObject, T>::value, "QObject pointers only");
        checkNotFrozen(QMetaType::typeName(qRegisterMetaType<T*>()));
    }

    // Used by the layer.
    void bindAll(py::module_& tsm) const;
    bool toPython(const QVariant& value, py::object& object) const;
    bool fromPython(py::handle object, QVariant& value) const;
    static bool isQObjectPointer(int userType);
    void freeze() { m_frozen = true; }

private:
    ScriptingRegistry() = default;
    void addValueType(int userType, ToPython toPy, FromPython fromPy);
    void checkNotFrozen(const char* what) const;

    std::vector<std::pair<std::string, Binder>> m_binders;
    QHash<int, ToPython> m_toPython;
    std::vector<FromPython> m_fromPython;
    bool m_frozen = false;
};

} // namespace python
