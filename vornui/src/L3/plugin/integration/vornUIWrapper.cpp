/*
 * Gives Python scripts a VornUI class and supplies the data behind it. registerBindings hands
 * bindVornUI to the scripting registry next to the record, package and submission bindings. The
 * bound methods ask windowActions() for the main window at the time of the call and do not keep
 * it, so the selection methods return an empty list while no window is set. The functions at the
 * end work in Qt types alone, and the bindings convert their maps and variants with
 * python::toPython.
 */
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/IconTint.h"
#include "logging/LogManager.h"
#include "plugin/integration/PackageWrapper.h"
#include "plugin/integration/ScriptingBindings.h"
#include "plugin/integration/WindowActions.h"
#include "preference/Preference.h"
#include "preference/PreferenceManager.h"
#include "python/Conversion.h"
#include "python/ScriptingRegistry.h"
#include "supervisor/RecordScripting.h"
#include "ui/ThemeManager.h"
#include "ui/util/ModalDialogs.h"
#include "util/Platform.h"
#include "util/ViewerPath.h"

#include <QtDebug>

#include <cstdio>

namespace plugin::integration {

namespace {

namespace py = python::py;

// Scripts reach the program through this class; it has no state of its own.
struct VornUI
{
};

// Copies: a script keeping a record never holds a pointer into the live lists.
template<typename List> py::list recordCopies(const List& records)
{
    // Takes lists of shared pointers. Each one is dereferenced before the cast, since pybind11
    // copies an object passed as an lvalue, whereas casting the pointer would hand out the shared
    // record. The pointers must not be null.
    py::list result;
    for (const auto& record : records)
        result.append(py::cast(*record));
    return result;
}

template<typename T> py::list valueCopies(const QList<T>& records)
{
    // For lists that hold the records themselves. The window returns such a list by value and it
    // ends with the call, so Python needs copies, not references to its elements.
    py::list result;
    for (const T& record : records)
        result.append(py::cast(record));
    return result;
}

void openSubmit(int jobId)
{
    // A missing window and a window that returns false for this job end in the same message.
    if (windowActions() && windowActions()->openSubmit(jobId))
        return;
    ::ui::util::information(
        nullptr, QStringLiteral("Could not resubmit job"),
        QStringLiteral("Could not resubmit job.\n\nThis is most probably because it does not "
                       "contain 'package.submitType' or it is an unsupported type.\n\nIf this job "
                       "was submitted using a different app try resubmitting it there."));
}

void bindVornUI(py::module_& tsm)
{
    py::class_<VornUI>(tsm, "VornUI")
        .def(py::init<>())
        .def("flushOutput", [](const VornUI&) { std::fflush(stdout); })
        .def("selectedJobs",
             [](const VornUI&) {
                 WindowActions* w = windowActions();
                 return w ? recordCopies(w->selectedJobs()) : py::list();
             })
        .def("selectedFrames",
             [](const VornUI&) {
                 WindowActions* w = windowActions();
                 return w ? valueCopies(w->selectedFrames()) : py::list();
             })
        .def("selectedInstances",
             [](const VornUI&) {
                 WindowActions* w = windowActions();
                 return w ? valueCopies(w->selectedInstances()) : py::list();
             })
        .def("selectedRunningInstances",
             [](const VornUI&) {
                 WindowActions* w = windowActions();
                 return w ? valueCopies(w->selectedRunningInstances()) : py::list();
             })
        .def("selectedWorkers",
             [](const VornUI&) {
                 WindowActions* w = windowActions();
                 return w ? recordCopies(w->selectedWorkers()) : py::list();
             })
        .def("openSubmit", [](const VornUI&, int jobId) { openSubmit(jobId); })
        .def("log",
             [](const VornUI&, const QString& message) {
                 logging::LogManager::log(QStringLiteral("PLUGIN"), message,
                                          QStringLiteral(__FILE__), __LINE__);
                 qDebug() << message;
             })
        .def("mapOutputPath",
             [](const VornUI&, const QString& path) { return mapOutputPath(path); })
        .def("config", [](const VornUI&) { return python::toPython(configValues()); })
        .def("theme", [](const VornUI&) { return python::toPython(themeColors()); })
        .def("pipelineVariable", [](const VornUI&, const QString& name) {
            return python::toPython(pipelineVariable(name));
        });
}

} // namespace

void registerBindings()
{
    type::registerScriptingTypes();
    python::ScriptingRegistry::instance().addBinder("VornUI", bindVornUI);
    registerPackage();
    registerSubmissionBindings();
}

QString mapOutputPath(const QString& outputPath)
{
    // The remapping sees the separators as the caller wrote them; the slashes are turned only in
    // its result. On Windows a path that comes back as P:/show/a.exr is returned as P:\show\a.exr.
    QString path = util::remapViewerPath(outputPath);
    if (util::operatingSystemName() == QLatin1String("Windows"))
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

QVariantMap configValues()
{
    // Builds a map of maps, area name first and then entry name, holding copies of the current
    // values; changing the result does not change the configuration.
    QVariantMap result;
    const config::ConfigRegistry& areas = config::ConfigManager::areas();
    for (auto area = areas.cbegin(); area != areas.cend(); ++area) {
        QVariantMap values;
        for (auto entry = area->cbegin(); entry != area->cend(); ++entry) {
            // An entry with a null pointer is left out. Its area is still inserted below, if need
            // be as an empty map, so a script can tell an area without values from an unknown one.
            if (entry.value())
                values.insert(entry.key(), entry.value()->value());
        }
        result.insert(area.key(), values);
    }
    return result;
}

QVariantMap themeColors()
{
    QVariantMap result;
    ui::ThemeManager* theme = ui::ThemeManager::instancePointer();
    // Without a theme manager the caller gets an empty map, not an error.
    if (!theme)
        return result;
    const QMap<QString, QColor>& colours = theme->jobStatusColors();
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        // A copy, so that saturating it leaves the theme's own colour as it is.
        QColor colour = it.value();
        image::saturateColor(colour);
        result.insert(it.key(), colour);
    }
    return result;
}

QVariant pipelineVariable(const QString& variableName)
{
    // Kept in a local for the whole function because the iterator found below points into it.
    const preference::PreferenceMap preferences =
        preference::PreferenceManager::pipelinePreferences();
    const auto found = preferences.constFind(variableName);
    if (found == preferences.cend()) {
        logging::LogManager::log(QStringLiteral("WARNING"),
                                 QStringLiteral("No such pipeline variable '%1'").arg(variableName),
                                 QStringLiteral(__FILE__), __LINE__);
        return {};
    }
    // An invalid QVariant comes back in two cases: an unknown name, which is logged above, and a
    // known name whose preference pointer is null, which is not.
    return found.value() ? found.value()->value() : QVariant();
}

} // namespace plugin::integration
