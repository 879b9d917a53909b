/*
 * Exposes the submission form to Python as `Argument`, `SubmissionView` and `SubmissionJob`.
 * Arguments and views reach scripts as handles with a guarded pointer, which is checked before
 * each use, and errors of the program are turned into Python exceptions by translated().
 * registerSubmissionBindings adds one binder for the three classes, plus converters that carry
 * argument and view pointers between QVariant and Python. Objects made by a script are owned by
 * their handle; those of the program are only referred to.
 */
#include "plugin/integration/ScriptingBindings.h"

#include "plugin/Argument.h"
#include "plugin/integration/SubmissionWrappers.h"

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
const char* const VIEW_CLASS = "SubmissionView";
const char* const JOB_CLASS = "SubmissionJob";

// What Python holds of an argument: a guarded pointer, so that a script keeping it after the
// form went gets an error instead of a crash. Arguments made in Python belong to their object.
struct ArgumentHandle
{
    // Turns null by itself when the argument is destroyed, which checked() then detects.
    QPointer<Argument> argument;
    // Filled only by the Python constructor. It stays empty for the form's arguments, so dropping
    // such a handle does not delete them.
    std::shared_ptr<Argument> owned;
};

// Looks the class up in the module by name when it is needed. The Python error has to be set
// before the throw, because error_already_set picks up the pending error.
[[noreturn]] void raise(const char* errorClass, const QString& text)
{
    const py::object type = py::module_::import("PythonQt.tsm").attr(errorClass);
    PyErr_SetString(type.ptr(), text.toUtf8().constData());
    throw py::error_already_set();
}

// The program's errors reach the script as tsm.VornUIError, a refused change as
// tsm.SubmissionViewError.
template<typename Function> auto translated(Function function)
{
    // The catch branches need no return value because raise() never returns. Exceptions of other
    // types pass through unchanged.
    try {
        return function();
    } catch (const SubmissionViewError& error) {
        raise("SubmissionViewError", QString::fromUtf8(error.what()));
    } catch (const exception::VornUIError& error) {
        const QString headline = QString::fromUtf8(error.what());
        raise("VornUIError", error.message().isEmpty()
                                 ? headline
                                 : headline + QStringLiteral(": ") + error.message());
    }
}

// Callers use the result without testing it, so a handle whose argument is gone has to be stopped
// by the assertion. They call it inside translated(), which lets the failure reach the script as a
// Python error.
Argument* checked(const ArgumentHandle& handle, const QString& message)
{
    exception::assertCondition(handle.argument != nullptr, QStringLiteral(__FILE__), __LINE__,
                               message);
    return handle.argument;
}

// An argument can exist without a widget, hence the second check. It has to come second, because
// its message reads the argument's name.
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
        // A path reaches the script as text; other values go to toPython as they are.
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
    const QVariant value = python::fromPython(object);
    translated([&] {
        // Once the argument can no longer be set, the attempt is logged and refused, and the
        // script sees a SubmissionViewError instead of a change that has no effect.
        if (!argument->isSettable()) {
            const QString& text = SubmissionViewWrapper::tooLateText();
            logging::LogManager::log(LOG_LEVEL_WARNING, text, QStringLiteral(__FILE__), __LINE__);
            throw SubmissionViewError(text);
        }
        argument->setValueFromVariant(value);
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

// What Python holds of a form wrapper: the hooks' and the module's wrappers stay the program's;
// one made by `SubmissionView()` belongs to its Python object.
struct ViewHandle
{
    QPointer<SubmissionViewWrapper> view;
    // Filled only for a view made by `SubmissionView()`; for the program's own views it stays
    // empty and `view` merely watches them.
    std::shared_ptr<SubmissionViewWrapper> owned;
};

SubmissionViewWrapper* checkedView(const ViewHandle& handle)
{
    exception::assertCondition(handle.view != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("The submission view is no longer available"));
    return handle.view;
}

// A missing argument becomes None, which a script can test for. Otherwise the handle has no owner
// part, so the argument's lifetime stays with the program.
py::object argumentObject(Argument* argument)
{
    if (!argument)
        return py::none();
    return py::cast(ArgumentHandle{argument, {}});
}

void bindSubmission(py::module_& tsm)
{
    // An existing class is kept, since replacing it would break `except` clauses that hold the old
    // one. VornUIError must already be in the module, as it is the base: a script catching
    // VornUIError also catches refused changes. PyErr_NewException returns a new reference, hence
    // the steal.
    if (!py::hasattr(tsm, "SubmissionViewError")) {
        tsm.attr("SubmissionViewError") = py::reinterpret_steal<py::object>(PyErr_NewException(
            "PythonQt.tsm.SubmissionViewError", tsm.attr("VornUIError").ptr(), nullptr));
    }
    py::class_<ArgumentHandle>(tsm, ARGUMENT_CLASS)
        .def(py::init([](const QString& name, const QString& key, const py::dict& config) {
            auto argument =
                std::make_shared<Argument>(name, key, python::fromPython(config).toMap());
            // Both members point to the same object: the guarded pointer is what the methods use,
            // the shared one keeps the argument alive as long as a copy of the handle exists.
            return ArgumentHandle{argument.get(), argument};
        }))
        .def("getValue", valueOf)
        .def("value", valueOf)
        .def("setValue", setValue)
        .def("setEnabled", setEnabled)
        .def("configure", configure);
    py::class_<ViewHandle>(tsm, VIEW_CLASS)
        .def(py::init([] {
            auto view = std::make_shared<SubmissionViewWrapper>();
            return ViewHandle{view.get(), view};
        }))
        .def("field",
             [](const ViewHandle& handle, const QString& pageName, const QString& fieldName) {
                 return translated([&] {
                     return argumentObject(checkedView(handle)->field(pageName, fieldName));
                 });
             })
        .def("setField",
             [](const ViewHandle& handle, const QString& pageName, const QString& fieldName,
                const py::object& value) {
                 const QVariant converted = python::fromPython(value);
                 translated([&] { checkedView(handle)->setField(pageName, fieldName, converted); });
             })
        .def("getJob",
             [](const ViewHandle& handle) {
                 return translated([&] { return python::toPython(checkedView(handle)->getJob()); });
             })
        .def("setCommandLineTemplate", [](const ViewHandle& handle, const QString& text) {
            translated([&] { checkedView(handle)->setCommandLineTemplate(text); });
        });
    // Held by shared_ptr directly, without a handle: these objects are made by the script, so no
    // form can take them away.
    py::class_<SubmissionJobWrapper, std::shared_ptr<SubmissionJobWrapper>>(tsm, JOB_CLASS)
        .def(py::init([] { return std::make_shared<SubmissionJobWrapper>(); }))
        .def("getJob",
             [](const SubmissionJobWrapper& job) { return python::toPython(job.getJob()); });
}

} // namespace

void registerSubmissionBindings()
{
    python::ScriptingRegistry& registry = python::ScriptingRegistry::instance();
    // Registered under one name, yet this binder defines all three classes and the error type.
    registry.addBinder(ARGUMENT_CLASS, bindSubmission);
    // From C++ to Python the handle does not own the argument. On the way back the QVariant
    // carries a bare pointer, null if the argument is gone, so for an argument made in Python the
    // script's object must outlive its use.
    registry.addValueType<Argument*>(
        [](const QVariant& value) {
            return py::cast(ArgumentHandle{value.value<Argument*>(), {}});
        },
        [](py::handle object, QVariant& value) {
            // False tells the registry that the object is not of this type and leaves `value`
            // untouched.
            if (!py::isinstance<ArgumentHandle>(object))
                return false;
            value = QVariant::fromValue<Argument*>(object.cast<ArgumentHandle>().argument);
            return true;
        });
    // Same rules as for arguments: the view is not owned on the way in, and a bare pointer,
    // possibly null, comes out.
    registry.addValueType<SubmissionViewWrapper*>(
        [](const QVariant& value) {
            return py::cast(ViewHandle{value.value<SubmissionViewWrapper*>(), {}});
        },
        [](py::handle object, QVariant& value) {
            if (!py::isinstance<ViewHandle>(object))
                return false;
            value = QVariant::fromValue<SubmissionViewWrapper*>(object.cast<ViewHandle>().view);
            return true;
        });
}

} // namespace plugin::integration
