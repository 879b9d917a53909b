/*
 * Converts single values between record types and Python: texts both ways, whole numbers in, and
 * one overload per member type out. The header's templates pick among these overloads while they
 * walk a record's fields. Failures are thrown as C++ exceptions, which pybind11 raises in Python.
 */
#include "RecordConversion.h"

#include <stdexcept>

namespace vnpy {

py::str text(const VnString& value)
{
    // Invalid bytes become replacement characters instead of raising an error.
    PyObject* decoded = PyUnicode_DecodeUTF8(value.constData(), value.length(), "replace");
    if (!decoded)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// None gives an empty text; other objects go through str(), so 5 becomes "5".
VnString vnText(py::handle value)
{
    if (value.is_none())
        return VnString();
    const std::string bytes = py::str(value).cast<std::string>();
    return VnString(bytes.data(), int(bytes.size()));
}

int32_t toInt(py::handle value)
{
    if (py::isinstance<py::str>(value)) {
        const VnString digits = vnText(value);
        if (!digits.isInteger())
            throw py::value_error("not a whole number: " + value.cast<std::string>());
        return digits.toInt();
    }
    // The pybind11 cast throws for a float or for a number beyond 32 bits.
    return value.cast<int32_t>();
}

int unixSeconds(const VnTime& time)
{
    // Zero means unset and bypasses the conversion.
    return time.value() == 0 ? 0 : time.unixTime();
}

py::object value(VnString& member)
{
    return text(member);
}

py::object value(VnStatus& member)
{
    return text(member.name());
}

py::object value(VnState& member)
{
    return text(member.name());
}

py::object value(VnTime& member)
{
    return py::int_(unixSeconds(member));
}

py::object value(VnAddress& member)
{
    return text(member.toString());
}

py::object value(VnMacAddress& member)
{
    return text(member.value());
}

py::object value(VnHostname& member)
{
    return text(member.toString());
}

py::object value(VnEnv& member)
{
    py::dict out;
    const int count = member.keys().count();
    for (int i = 0; i < count; ++i) {
        const VnString* key = member.keys().at(i);
        const VnString* entry = member.values().at(i);
        // A missing entry is written as an empty str, so its key is kept.
        out[text(*key)] = entry ? text(*entry) : py::str();
    }
    return std::move(out);
}

} // namespace vnpy
