/*
 * Builds the `PythonQt` module when the interpreter initialises it. The init function creates the
 * module and definePackage fills it: first the `tsm` submodule, then the stream writers, the
 * literal reader, the base exception, and last the classes that subsystems left in
 * ScriptingRegistry. What scripts write goes through an OutputWriter to PythonOutput. A standard
 * C++ exception on the way becomes a Python error, so the import fails cleanly.
 */
#include "ShimPackage.h"

#include "Conversion.h"
#include "PythonOutput.h"
#include "ScriptingRegistry.h"

namespace python {

namespace {

// Holds nothing but its target, so one Python class serves both `_stdout` and `_stderr`.
struct OutputWriter
{
    PythonOutput::Stream stream;
};

// Stored texts are read by walking the syntax tree; nothing in them is ever evaluated.
constexpr const char* kLiteralReader = R"PY(
import ast as _ast


class _NotALiteral(Exception):
    pass


def _literal_node(node, bare_booleans):
    if isinstance(node, _ast.Constant):
        if node.value is None or isinstance(node.value, (str, int, float)):
            return node.value
        raise _NotALiteral()
    if isinstance(node, _ast.UnaryOp) and isinstance(node.op, _ast.USub) \
            and isinstance(node.operand, _ast.Constant) \
            and isinstance(node.operand.value, (int, float)) \
            and not isinstance(node.operand.value, bool):
        return -node.operand.value
    if isinstance(node, (_ast.List, _ast.Tuple)):
        return [_literal_node(element, bare_booleans) for element in node.elts]
    if isinstance(node, _ast.Dict):
        if any(key is None for key in node.keys):
            raise _NotALiteral()
        return {_literal_node(key, bare_booleans): _literal_node(value, bare_booleans)
                for key, value in zip(node.keys, node.values)}
    if bare_booleans and isinstance(node, _ast.Name) and node.id in ('true', 'false'):
        return node.id == 'true'
    raise _NotALiteral()


def _literal(text, bare_booleans=False):
    """The value of a stored literal text, or None when it is not one."""
    try:
        tree = _ast.parse(text.replace('\\', '\\\\'), mode='eval')
        return _literal_node(tree.body, bare_booleans)
    except Exception:
        return None
)PY";

void definePackage(py::module_& package)
{
    package.attr("__path__") = py::list(); // a package, so `import PythonQt.tsm` works

    py::module_ tsm = package.def_submodule("tsm", "The program's classes.");
    py::module_::import("sys").attr("modules")["PythonQt.tsm"] = tsm;

    // Registered before the two assignments below, since pybind11 can convert an OutputWriter to
    // Python only once its class is known.
    py::class_<OutputWriter>(package, "_Writer")
        .def("write",
             [](const OutputWriter& writer, const QString& text) {
                 PythonOutput::instance()->write(writer.stream, text);
                 return text.size();
             })
        .def("flush", [](const OutputWriter&) {})
        .def("isatty", [](const OutputWriter&) { return false; })
        .def("writable", [](const OutputWriter&) { return true; })
        .def_property_readonly("encoding", [](const OutputWriter&) { return "utf-8"; });
    package.attr("_stdout") = OutputWriter{PythonOutput::Stream::Out};
    package.attr("_stderr") = OutputWriter{PythonOutput::Stream::Err};

    // Run in the package's own dictionary, so `_literal` becomes an attribute of `PythonQt` and
    // finds `_literal_node` and `_ast` among its globals.
    py::exec(kLiteralReader, package.attr("__dict__"));

    // Errors of the program's classes; subsystems derive theirs from it.
    tsm.attr("VornUIError") = py::reinterpret_steal<py::object>(
        PyErr_NewException("PythonQt.tsm.VornUIError", PyExc_RuntimeError, nullptr));

    // Runs last so that a binder finds `VornUIError` on `tsm` and can derive from it.
    ScriptingRegistry::instance().bindAll(tsm);
}

} // namespace

extern "C" PyObject* initPythonQtPackage()
{
    // Static because the module keeps pointing at its definition after this function returns.
    static PyModuleDef definition;
    try {
        py::module_ package = py::module_::create_extension_module(
            "PythonQt", "The program's scripting package.", &definition);
        definePackage(package);
        // Hands the reference to the interpreter; otherwise the wrapper's destructor would drop it
        // on return.
        return package.release().ptr();
    } catch (py::error_already_set& error) {
        // Keeps the original Python error type. This handler must stay first, because
        // error_already_set is itself a std::exception.
        error.restore();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_ImportError, error.what());
    }
    return nullptr;
}

} // namespace python
