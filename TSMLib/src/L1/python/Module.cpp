/*
 * Runs Python text in modules, moves values in and out of them and calls Python objects. Copies of
 * a Module share one Data, which owns the reference to the Python module. Operations that touch
 * Python first take an InterpreterUse and give false or an empty result when it is refused.
 * exec(), setVariable() and call() then run their body through runGuarded(), which turns
 * exceptions into printed messages and false, while lookup() reads a failed search as a missing
 * name.
 */
#include "Module.h"

#include "Conversion.h"
#include "GilLock.h"
#include "PythonEnvironment.h"

#include <atomic>

namespace python {

namespace {

// Prints the pending Python error to sys.stderr. SystemExit is only reported: printing it
// would end the process.
void printPendingError()
{
    if (!PyErr_Occurred())
        return;
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Clear();
        PySys_WriteStderr("SystemExit ignored\n");
        return;
    }
    // The 0 keeps the error out of sys.last_traceback and its siblings, which would hold the
    // failed frames and their variables alive.
    PyErr_PrintEx(0);
}

// Entry points run their body under the lock and keep every error on the Python side.
template<typename Body> bool runGuarded(Body body)
{
    try {
        return body();
    } catch (py::error_already_set& error) {
        // error_already_set is a std::exception as well, so its handler has to come first or the
        // traceback would be lost. restore() makes the error pending again, the state
        // printPendingError() looks for.
        error.restore();
        printPendingError();
    } catch (const std::exception& error) {
        // PySys_WriteStderr cuts its output at 1000 bytes; stopping the message at 900 leaves room
        // for the line break.
        PySys_WriteStderr("%.900s\n", error.what());
    }
    return false;
}

} // namespace

struct Module::Data
{
    Object module;
    QString name;
    bool created = false; // entered in sys.modules by create()

    ~Data()
    {
        InterpreterUse use;
        // A module from main() has created == false and stays in sys.modules. After this early
        // return the destructor of the Object member still deals with the reference.
        if (!created || !use)
            return;
        PyObject* modules = PyImport_GetModuleDict();
        const QByteArray key = name.toUtf8();
        PyObject* entry = PyDict_GetItemString(modules, key.constData());
        // A script may have put something else under this name, so the entry goes only while it is
        // still this very module.
        if (entry == module.ptr())
            PyDict_DelItemString(modules, key.constData());
        module.reset();
    }
};

Module Module::main()
{
    InterpreterUse use;
    if (!use)
        return {};
    PyObject* main = PyImport_AddModule("__main__"); // borrowed
    if (!main) {
        printPendingError();
        return {};
    }
    Module result;
    result.m_data = std::make_shared<Data>();
    // The reference is borrowed, so Data takes one of its own. created stays false, which keeps
    // ~Data() from removing __main__.
    result.m_data->module = Object::borrow(main);
    result.m_data->name = QStringLiteral("__main__");
    return result;
}

Module Module::create()
{
    InterpreterUse use;
    if (!use)
        return {};
    static std::atomic<int> counter{0};
    // The first module is vornui_module_1, the next vornui_module_2. The atomic counter keeps
    // names distinct when several threads create modules.
    const QString name = QStringLiteral("vornui_module_%1").arg(++counter);
    const QByteArray key = name.toUtf8();
    Object module = Object::steal(PyModule_New(key.constData()));
    if (module.isNull()) {
        printPendingError();
        return {};
    }
    PyObject* dict = PyModule_GetDict(module.ptr());
    // Text run in the module finds names such as len and print through this entry.
    PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
    // Library code looks classes' modules up by name.
    PyDict_SetItemString(PyImport_GetModuleDict(), key.constData(), module.ptr());
    Module result;
    result.m_data = std::make_shared<Data>();
    result.m_data->module = std::move(module);
    result.m_data->name = name;
    result.m_data->created = true;
    return result;
}

QString Module::name() const
{
    return m_data ? m_data->name : QString();
}

Object Module::object() const
{
    return m_data ? m_data->module : Object();
}

bool Module::exec(const QString& text, const QString& filename) const
{
    return exec(text, filename, {});
}

bool Module::exec(const QString& text, const QString& filename, const QVariantMap& values) const
{
    InterpreterUse use;
    if (!m_data || !use)
        return false;
    return runGuarded([&] {
        const QByteArray source = text.toUtf8();
        const QByteArray file = filename.toUtf8();
        // The text is already decoded: a coding declaration in it must not decode it again.
        PyCompilerFlags flags;
        flags.cf_flags = PyCF_IGNORE_COOKIE;
        // flags is declared without an initialiser, so both fields must be set by hand.
        flags.cf_feature_version = PY_MINOR_VERSION;
        py::object code = py::reinterpret_steal<py::object>(Py_CompileStringExFlags(
            source.constData(), file.constData(), Py_file_input, &flags, -1));
        if (!code)
            throw py::error_already_set();
        py::handle globals = PyModule_GetDict(m_data->module.ptr());
        // Without values, locals is the module's own dict, so "x = 1" leaves x in the module. With
        // values {v: 2}, "x = v" puts x in a temporary dict that is dropped on return. Functions
        // defined by such text still use the module's dict as globals, so they do not see v.
        py::object locals = py::reinterpret_borrow<py::object>(globals);
        if (!values.isEmpty())
            locals = toPython(values);
        py::object result = py::reinterpret_steal<py::object>(
            PyEval_EvalCode(code.ptr(), globals.ptr(), locals.ptr()));
        if (!result)
            throw py::error_already_set();
        return true;
    });
}

void Module::setVariable(const QString& name, const QVariant& value) const
{
    InterpreterUse use;
    if (!m_data || !use)
        return;
    runGuarded([&] {
        py::handle globals = PyModule_GetDict(m_data->module.ptr());
        py::object converted = toPython(value);
        // PyDict_SetItem takes its own references to key and value, so the temporaries here can
        // release theirs.
        if (PyDict_SetItem(globals.ptr(), toPythonString(name).ptr(), converted.ptr()) != 0)
            throw py::error_already_set();
        return true;
    });
}

void Module::setObject(const QString& name, const Object& object) const
{
    // QVariant can hold an Object because Object.h declares it as a metatype.
    setVariable(name, QVariant::fromValue(object));
}

Object Module::object(const QString& name) const
{
    InterpreterUse use;
    if (!m_data || !use)
        return {};
    // Handing over the dict rather than the module makes lookup() search by key, so a __getattr__
    // defined in the module is not asked.
    return lookup(Object::borrow(PyModule_GetDict(m_data->module.ptr())), name);
}

QVariant Module::variable(const QString& name) const
{
    return object(name).toVariant();
}

CallResult call(const Object& callable, const QVariantList& arguments)
{
    CallResult result;
    InterpreterUse use;
    if (callable.isNull() || !use)
        return result;
    // Both conversions run inside the guard, so a failing argument or result leaves ok false just
    // as an exception from the callable does.
    result.ok = runGuarded([&] {
        py::tuple args(arguments.size());
        for (int i = 0; i < arguments.size(); ++i)
            args[static_cast<size_t>(i)] = toPython(arguments.at(i));
        py::object value =
            py::reinterpret_steal<py::object>(PyObject_CallObject(callable.ptr(), args.ptr()));
        if (!value)
            throw py::error_already_set();
        result.value = fromPython(value);
        return true;
    });
    return result;
}

Object lookup(const Object& object, const QString& name)
{
    InterpreterUse use;
    if (object.isNull() || !use)
        return {};
    py::str key = toPythonString(name);
    PyObject* found = nullptr;
    // Both branches must end with an owned reference for steal() below. PyObject_GetAttr gives
    // one, while the dict only lends its entry, hence the extra increment.
    if (PyDict_Check(object.ptr())) {
        found = PyDict_GetItemWithError(object.ptr(), key.ptr()); // borrowed
        Py_XINCREF(found);
    } else {
        found = PyObject_GetAttr(object.ptr(), key.ptr());
    }
    if (!found) {
        // A missing attribute leaves an AttributeError pending; uncleared, it would surface in
        // some later, unrelated Python call.
        PyErr_Clear();
        return {};
    }
    return Object::steal(found);
}

QString literal(const QString& text)
{
    InterpreterUse use;
    if (!use)
        return {};
    // repr() adds the quotes and escapes: the three characters a, line break, b become the six
    // characters 'a\nb'.
    py::object repr = py::reinterpret_steal<py::object>(PyObject_Repr(toPythonString(text).ptr()));
    if (!repr) {
        PyErr_Clear();
        return {};
    }
    try {
        return fromPythonString(repr);
    } catch (py::error_already_set&) {
        // Too long for a QString: no literal, as when repr fails.
        return {};
    }
}

} // namespace python
