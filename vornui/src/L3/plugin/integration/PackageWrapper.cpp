/*
 * Gives Python scripts a `Package` class that reads take names, render options and camera names
 * from Cinema 4D and Maxwell files. registerPackage hands bindPackage to the scripting registry,
 * and the bound methods forward to the plain functions at the end, which open the given file anew
 * on each call.
 */
#include "plugin/integration/PackageWrapper.h"

#include "python/Conversion.h"
#include "python/ScriptingRegistry.h"
#include "renderfile/pack/Cinema4DRenderFile.h"
#include "renderfile/pack/MaxwellRenderFile.h"

namespace plugin::integration {

namespace {

namespace py = python::py;

// Carries the methods only.
struct Package
{
};

void bindPackage(py::module_& tsm)
{
    py::class_<Package>(tsm, "Package")
        .def(py::init<>())
        .def("getCinema4DTakeNames",
             [](const Package&, const QString& fileName) { return cinema4DTakeNames(fileName); })
        .def("getMaxwellRenderOptions",
             [](const Package&, const QString& fileName) {
                 // The map is wrapped in a QVariant for toPython, while the two name lists are
                 // returned as they are and left to the binding's own conversion.
                 return python::toPython(QVariant(maxwellRenderOptions(fileName)));
             })
        .def("getMaxwellCameraNames",
             [](const Package&, const QString& fileName) { return maxwellCameraNames(fileName); });
}

} // namespace

void registerPackage()
{
    python::ScriptingRegistry::instance().addBinder("Package", bindPackage);
}

QStringList cinema4DTakeNames(const QString& fileName)
{
    return renderfile::pack::Cinema4DRenderFile(fileName).takeNames();
}

QVariantMap maxwellRenderOptions(const QString& fileName)
{
    return renderfile::pack::toVariantMap(
        renderfile::pack::MaxwellRenderFile(fileName).renderOptions());
}

QStringList maxwellCameraNames(const QString& fileName)
{
    return renderfile::pack::MaxwellRenderFile(fileName).cameraNames();
}

} // namespace plugin::integration
