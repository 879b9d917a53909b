#pragma once

#include "python/Module.h"

#include <QString>

#include <functional>

namespace util {

// The operating-system account of the process, lower-cased; computed once.
QString currentUserName();

// The directory of the executable, taken once. Tests point it at a fixture folder before the
// first module set-up.
QString applicationDirectory();
void setApplicationDirectory(const QString& directory);

// Where the set-up script takes the supervisor address it hands to `vn.setsupervisor`.
void setSupervisorAddressSource(std::function<QString()> source);
// The request time-out, in milliseconds, of the farm's Python module (which keeps its own client
// library); 0 leaves the module's own.
void setScriptingTimeout(int milliseconds);

// __main__, set up by the first call only.
python::Module mainPythonModule();
// A new uniquely named module, set up.
python::Module createPythonModule();
// The set-up script: plugin folders and the farm API on sys.path, `vn` pointed at the
// supervisor, the `vornui` namespace object. A failing step is reported and the next runs.
void initPythonModule(const python::Module& module);
// Runs every ".py" file under "<application directory>/plugins/<folder>" in the module, in
// the order of their full paths.
void runPythonPlugins(const python::Module& module, const QString& folder);

} // namespace util
