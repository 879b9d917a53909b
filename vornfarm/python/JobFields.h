#pragma once

// The Python face of a job: the supervisor's column names as dict keys, both ways.

#include "VnJob.h"

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

namespace vnpy {

namespace py = pybind11;

// Every column a job query names, without the three lists.
const std::vector<std::string>& jobColumnNames();

// The job's columns, "user" for the owner, plus "package" (the data text read as a package).
py::dict jobDict(VnJob& job);

// Fills a job from a submission or modification dict and answers the columns it set. Read-only
// keys of a loaded job and unknown keys are ignored. `pulse`, when given, is called every few
// thousand agenda items: a long agenda takes a while.
std::vector<std::string> fillJob(VnJob& job, const py::dict& source,
                                 const std::function<void()>& pulse = {});

// The data text of a package dict: "(package=(key=value)...)", with ( ) = \ escaped.
VnString packageText(py::handle package);

} // namespace vnpy
