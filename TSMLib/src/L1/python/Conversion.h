#pragma once

// Values between Qt and Python, for the layer and the binding code (which sees pybind11).
// Every function here needs the interpreter lock.

#include "Object.h"
#include "PythonInclude.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace python {

// Run about every 10 ms while a long list is converted, either way, on the thread that set it
// (a long operation lets its window answer there); not while it runs. An empty function
// removes it. Takes the interpreter lock itself.
void setConversionPause(std::function<void()> pause);

// QVariant -> Python: invalid gives None; a type without conversion gives None and one warning.
py::object toPython(const QVariant& value);
// The memory one conversion from Python may build, as estimated while it goes; more raises
// ValueError (py::error_already_set). A job of a million frames with its agenda needs about a
// fifth of it (under half when each agenda item is a dict of its name).
constexpr qint64 kMaxConvertedBytes = qint64(512) << 20;

// Python -> QVariant: what has no Qt form stays a python::Object (callables keep their identity).
// Throws py::error_already_set when the value exceeds the limits above.
QVariant fromPython(py::handle object);
// Python -> QVariant of the given type where the caller knows it: the foundation's value types
// (StringMap, ChoiceValue, type::Table, type::Path, QVariantMapMap, QStringMap) come back from
// the Python forms they are given in; other types as Qt converts them.
QVariant fromPython(py::handle object, int type);

// Exact text both ways, lone surrogates included.
py::str toPythonString(const QString& text);
QString fromPythonString(py::handle text);

} // namespace python

namespace pybind11::detail {

template<> struct type_caster<QString>
{
    PYBIND11_TYPE_CASTER(QString, const_name("str"));

    bool load(handle source, bool)
    {
        if (!source || !PyUnicode_Check(source.ptr()))
            return false;
        value = python::fromPythonString(source);
        return true;
    }
    static handle cast(const QString& text, return_value_policy, handle)
    {
        return python::toPythonString(text).release();
    }
};

template<> struct type_caster<QStringList>
{
    PYBIND11_TYPE_CASTER(QStringList, const_name("list[str]"));

    bool load(handle source, bool)
    {
        if (!source)
            return false;
        value = python::fromPython(source).toStringList();
        return true;
    }
    static handle cast(const QStringList& list, return_value_policy, handle)
    {
        return python::toPython(QVariant(list)).release();
    }
};

template<> struct type_caster<QVariant>
{
    PYBIND11_TYPE_CASTER(QVariant, const_name("object"));

    bool load(handle source, bool)
    {
        if (!source)
            return false;
        value = python::fromPython(source);
        return true;
    }
    static handle cast(const QVariant& variant, return_value_policy, handle)
    {
        return python::toPython(variant).release();
    }
};

template<> struct type_caster<python::Object>
{
    PYBIND11_TYPE_CASTER(python::Object, const_name("object"));

    bool load(handle source, bool)
    {
        if (!source)
            return false;
        value = python::Object::borrow(source.ptr());
        return true;
    }
    static handle cast(const python::Object& object, return_value_policy, handle)
    {
        return handle(object.isNull() ? Py_None : object.ptr()).inc_ref();
    }
};

} // namespace pybind11::detail
