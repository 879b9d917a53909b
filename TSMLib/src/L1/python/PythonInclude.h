#pragma once

// The one way into pybind11 (and so Python.h). Qt's `slots` macro breaks Python's object.h,
// so it is put aside while the Python headers are read.
#pragma push_macro("slots")
#undef slots
#include <pybind11/embed.h>
#pragma pop_macro("slots")

namespace python {
namespace py = pybind11;
}
