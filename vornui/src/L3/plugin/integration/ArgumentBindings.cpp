/*
 * Lets Python scripts read, set, enable and configure the arguments of a form. Python gets a small
 * handle instead of the argument itself, and every access first checks that the argument still
 * exists. Errors of the program are caught at this border and raised again as Python exceptions.
 * Registration supplies a binder that creates the Python class and a pair of converters that carry
 * arguments between QVariant and Python.
 */
#include "plugin/integration/ScriptingBindings.h"

#include "plugin/Argument.h"

#include "logging/LogManager.h"
#include "python/Conversion.h"
#include "python/ScriptingRegistry.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/Path.h"
#include "util/StringConversion.h"
#include "util/VornUIError.h"

#include <QPointer>

namespace plugin::integration {

namespace {

namespace py = python::py;

const char* const ARGUMENT_CLASS = "Argument";
const QString TOO_LATE_TEXT = QStringLiteral(
    "Setting a parameter on or after on_post_dialog() is invalid, set the value in the job "
    "instead.");

// What Python holds of an argument: a guarded pointer, so that a script keeping it after the
// form went gets an error instead of a crash. Arguments made in Python belong to their object.
struct ArgumentHandle
{
    QPointer<Argument> argument;
    // Filled only when a script constructs the argument; handles made from an existing argument
    // leave it empty and do not keep that argument alive.
    std::shared_ptr<Argument> owned;
};

// Looks up the exception class by name in the module at the time of the error, sets it as the
// pending Python error and throws the C++ exception that pybind11 turns back into it.
[[noreturn]] void raise(const char* errorClass, const QString& text)
{
    const py::object type = py::module_::import("PythonQt.tsm").attr(errorClass);
    PyErr_SetString(type.ptr(), text.toUtf8().constData());
    throw py::error_already_set();
}

// The program's errors reach the script as tsm.VornUIError.
template<typename Function> auto translated(Function function)
{
    // Only VornUIError is caught, so a Python error raised inside the function passes through
    // unchanged. The message is added after the headline only when there is one: "headline:
    // message".
    try {
        return function();
    } catch (const exception::VornUIError& error) {
        const QString headline = QString::fromUtf8(error.what());
        raise("VornUIError", error.message().isEmpty()
                                 ? headline
                                 : headline + QStringLiteral(": ") + error.message());
    }
}

// The guarded pointer turns null when the argument is deleted. Call this inside translated, so
// that a failed check reaches the script as a Python exception.
Argument* checked(const ArgumentHandle& handle, const QString& message)
{
    exception::assertCondition(handle.argument != nullptr, QStringLiteral(__FILE__), __LINE__,
                               message);
    return handle.argument;
}

Argument* checkedWithWidget(const ArgumentHandle& handle, const QString& message,
                            const QString& widgetMessage)
{
    Argument* argument = checked(handle, message);
    exception::assertCondition(argument->widget() != nullptr, QStringLiteral(__FILE__), __LINE__,
                               widgetMessage.arg(argument->name()));
    return argument;
}

py::object valueOf(const ArgumentHandle& handle)
{
    return translated([&] {
        const Argument* argument =
            checked(handle, QStringLiteral("Trying to get value from an invalid argument"));
        QVariant value = argument->value();
        // The path type is compared by its name and turned into text, so scripts receive a string
        // for it.
        if (QString::fromLatin1(value.typeName()) == QLatin1String("type::Path"))
            value = value.value<type::Path>().toString(1);
        return python::toPython(value);
    });
}

void setValue(const ArgumentHandle& handle, const py::object& object)
{
    Argument* argument = translated([&] {
        return checked(handle, QStringLiteral("Trying to set value of an invalid argument"));
    });
    // Checked before the value is converted or stored, so a call that comes too late changes
    // nothing. The refusal is logged as well, so it leaves a trace even if the script catches the
    // exception.
    if (!argument->isSettable()) {
        logging::LogManager::log(LOG_LEVEL_WARNING, TOO_LATE_TEXT, QStringLiteral(__FILE__),
                                 __LINE__);
        raise("SubmissionViewError", TOO_LATE_TEXT);
    }
    const QVariant value = python::fromPython(object);
    // Types with a registered converter use its text form, the others what QVariant makes of them,
    // for example "5" for the integer 5.
    const bool hasTextForm =
        util::stringConverterRegistry().contains(QString::fromLatin1(value.typeName()));
    translated([&] {
        argument->setValueFromText(hasTextForm ? util::variantToString(value) : value.toString(),
                                   true);
    });
}

void setEnabled(const ArgumentHandle& handle, bool enabled)
{
    translated([&] {
        checkedWithWidget(handle, QStringLiteral("Trying to enable an invalid argument"),
                          QStringLiteral("Trying to enable an invalid widget from argument '%1'"))
            ->setEnabled(enabled);
    });
}

void configure(const ArgumentHandle& handle, const QString& name, const py::object& value)
{
    translated([&] {
        checkedWithWidget(
            handle, QStringLiteral("Trying to configure an invalid argument"),
            QStringLiteral("Trying to configure an invalid widget from argument '%1'"))
            ->configure(name, python::fromPython(value));
    });
}

void bindArgument(py::module_& tsm)
{
    // Created once, even if the binder runs again on the same module. It derives from VornUIError,
    // which must therefore be in the module already, and a script catching VornUIError catches
    // this one too.
    if (!py::hasattr(tsm, "SubmissionViewError")) {
        tsm.attr("SubmissionViewError") = py::reinterpret_steal<py::object>(PyErr_NewException(
            "PythonQt.tsm.SubmissionViewError", tsm.attr("VornUIError").ptr(), nullptr));
    }
    py::class_<ArgumentHandle>(tsm, ARGUMENT_CLASS)
        .def(py::init([](const QString& name, const QString& key, const py::dict& config) {
            auto argument =
                std::make_shared<Argument>(name, key, python::fromPython(config).toMap());
            // The handle needs both members: the guarded pointer is what the methods use, the
            // shared one keeps the argument alive as long as Python holds the object.
            return ArgumentHandle{argument.get(), argument};
        }))
        .def("getValue", valueOf)
        .def("value", valueOf)
        .def("setValue", setValue)
        .def("setEnabled", setEnabled)
        .def("configure", configure);
}

} // namespace

void registerArgumentBindings()
{
    python::ScriptingRegistry& registry = python::ScriptingRegistry::instance();
    registry.addBinder(ARGUMENT_CLASS, bindArgument);
    registry.addValueType<Argument*>(
        [](const QVariant& value) {
            return py::cast(ArgumentHandle{value.value<Argument*>(), {}});
        },
        [](py::handle object, QVariant& value) {
            if (!py::isinstance<ArgumentHandle>(object))
                return false;
            // The variant carries a bare pointer, null if the argument is gone. Ownership stays
            // with the Python object, which must outlive the use of the variant when the script
            // made the argument.
            value = QVariant::fromValue<Argument*>(object.cast<ArgumentHandle>().argument);
            return true;
        });
}

} // namespace plugin::integration
