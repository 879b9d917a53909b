#pragma once

struct _object;

namespace python {

// Initialisation of the built-in `PythonQt` package that scripts import: `PythonQt.tsm` with
// the registered classes, the output writers and the literal reader. For PyImport_AppendInittab.
extern "C" _object* initPythonQtPackage();

} // namespace python
