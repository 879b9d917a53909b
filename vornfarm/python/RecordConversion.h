#pragma once

// Wire records as Python values and back, driven by each record's own field list: one rule per
// member type, so every record the module hands out follows the same conventions (states and
// statuses by name, times in Unix seconds, addresses dotted, the password never shown).

#include "VnAddress.h"
#include "VnEnv.h"
#include "VnHostname.h"
#include "VnList.h"
#include "VnMacAddress.h"
#include "VnRecord.h"
#include "VnState.h"
#include "VnStatus.h"
#include "VnString.h"
#include "VnTime.h"

#include <pybind11/pybind11.h>

#include <string>
#include <type_traits>
#include <utility>

namespace vnpy {

namespace py = pybind11;

// Text of the farm as a Python str; bytes that are not UTF-8 never fail a whole reply.
py::str text(const VnString& value);
VnString vnText(py::handle value);

// A time in Unix seconds, 0 when unset.
int unixSeconds(const VnTime& time);

template<class T, class = void> struct HasFields : std::false_type
{
};
struct FieldProbe
{
    template<class... A> void operator()(A&&...) {}
};
template<class T>
struct HasFields<T, std::void_t<decltype(std::declval<T&>().fields(std::declval<FieldProbe&>()))>>
    : std::true_type
{
};

py::object value(VnString& member);
py::object value(VnStatus& member);
py::object value(VnState& member);
py::object value(VnTime& member);
py::object value(VnAddress& member);
py::object value(VnMacAddress& member);
py::object value(VnHostname& member);
py::object value(VnEnv& member);

template<class T> std::true_type listProbe(const VnList<T>*);
std::false_type listProbe(...);
// Lists are records too; they become Python lists of their converted items.
template<class T> using IsList = decltype(listProbe(std::declval<T*>()));

template<class Record> py::object value(Record& record);

// Every field of a record under its text key.
struct DictWriter
{
    py::dict& out;

    void operator()(int, const char* key, int32_t& member) { out[key] = member; }
    void operator()(int, const char* key, int64_t& member) { out[key] = member; }
    void operator()(int, const char* key, bool& member) { out[key] = member; }
    void operator()(int, const char*, VnSecretField) {}
    template<class T> void operator()(int, const char* key, T& member) { out[key] = value(member); }
};

template<class Record> py::object value(Record& record)
{
    if constexpr (IsList<Record>::value) {
        py::list out;
        for (auto* item : record)
            out.append(value(*item));
        return std::move(out);
    } else if constexpr (HasFields<Record>::value) {
        py::dict out;
        DictWriter writer{out};
        record.fields(writer);
        return std::move(out);
    } else {
        return py::none();
    }
}

// Sets the one member of a record whose text key is `key` from a Python value; false when the
// record has no such plain member (ints, flags and texts).
struct FieldSetter
{
    const char* key;
    py::handle source;
    bool done = false;

    void operator()(int, const char* name, int32_t& member) { assign(name, member); }
    void operator()(int, const char* name, bool& member) { assign(name, member); }
    void operator()(int, const char* name, VnString& member) { assign(name, member); }
    template<class T> void operator()(int, const char*, T&&) {}

private:
    template<class T> void assign(const char* name, T& member);
};

int32_t toInt(py::handle value);

template<class T> void FieldSetter::assign(const char* name, T& member)
{
    if (done || std::string(name) != key)
        return;
    if constexpr (std::is_same<T, VnString>::value)
        member = vnText(source);
    else if constexpr (std::is_same<T, bool>::value)
        member = PyObject_IsTrue(source.ptr()) == 1;
    else
        member = toInt(source);
    done = true;
}

template<class Record> bool setField(Record& record, const char* key, py::handle source)
{
    FieldSetter setter{key, source};
    record.fields(setter);
    return setter.done;
}

} // namespace vnpy
