#include "supervisor/RecordScripting.h"

#include "python/Conversion.h"
#include "python/ScriptingRegistry.h"
#include "supervisor/record/RecordMetaTypes.h"
#include "util/StringHelpers.h"

namespace type {

namespace {

namespace py = python::py;

// A getter that hands Python a value through the layer's own conversion (dates become PySide2
// objects, "--" stays a text).
template<typename Record, typename Value, typename Owner> auto converted(Value Owner::*field)
{
    return [field](const Record& record) {
        return python::toPython(QVariant(record.*field));
    };
}

template<typename Record> void addValueType()
{
    python::ScriptingRegistry::instance().addValueType<Record>(
        [](const QVariant& value) { return py::cast(value.value<Record>()); },
        [](py::handle object, QVariant& value) {
            if (!py::isinstance<Record>(object))
                return false;
            value = QVariant::fromValue(object.cast<Record>());
            return true;
        });
}

void bindJob(py::module_& tsm)
{
    using J = VornJob;
    py::class_<J>(tsm, "VornJob")
        .def(py::init<>())
        .def("id", [](const J& job) { return job.numericId; })
        .def("hosts", [](const J& job) { return job.hosts; })
        .def("groups", [](const J& job) { return job.groups; })
        .def("omitHosts", [](const J& job) { return job.omitHosts; })
        .def("omitGroups", [](const J& job) { return job.omitGroups; })
        .def("name", [](const J& job) { return job.name; })
        .def("user", [](const J& job) { return job.user; })
        .def("reason", [](const J& job) { return job.reason; })
        .def("range", [](const J& job) { return job.range; })
        .def("prototype", [](const J& job) { return job.prototype; })
        .def("cluster", [](const J& job) { return job.cluster; })
        .def("status", [](const J& job) { return job.status; })
        .def("client", [](const J& job) { return job.client; })
        .def("show", [](const J& job) { return job.show; })
        .def("sequence", [](const J& job) { return job.sequence; })
        .def("shot", [](const J& job) { return job.shot; })
        .def("department", [](const J& job) { return job.department; })
        .def("custom1", [](const J& job) { return job.custom1; })
        .def("custom2", [](const J& job) { return job.custom2; })
        .def("custom3", [](const J& job) { return job.custom3; })
        .def("custom4", [](const J& job) { return job.custom4; })
        .def("custom5", [](const J& job) { return job.custom5; })
        .def("requirements", [](const J& job) { return job.requirements; })
        .def("restrictions", [](const J& job) { return job.restrictions; })
        .def("reservations",
             [](const J& job) {
                 return util::joinMapEntries(job.reservations, QStringLiteral("="))
                     .join(QLatin1Char(','));
             })
        .def("timeSubmit", converted<J>(&J::timeSubmit))
        .def("lastUpdate", converted<J>(&VornElement::lastUpdate))
        .def("timeStart", converted<J>(&J::timeStart))
        .def("timeComplete", converted<J>(&J::timeComplete))
        .def("eta", converted<J>(&J::eta))
        .def("pgrp", [](const J& job) { return job.pgrp; })
        .def("priority", [](const J& job) { return job.priority; })
        .def("cpus", [](const J& job) { return job.cpus; })
        .def("maxCpus", [](const J& job) { return job.maxCpus; })
        .def("todo", [](const J& job) { return job.todo; });
}

void bindWorker(py::module_& tsm)
{
    using W = VornWorker;
    py::class_<W>(tsm, "VornWorker")
        .def(py::init<>())
        .def("resources",
             [](const W& w) { return python::toPython(QVariant(toVariantMap(w.resources))); })
        .def("properties",
             [](const W& w) { return python::toPython(QVariant(toVariantMap(w.properties))); })
        .def("jobTypes", [](const W& w) { return w.jobTypes; })
        .def("name", [](const W& w) { return w.name; })
        .def("state", [](const W& w) { return w.state; })
        .def("os", [](const W& w) { return w.os; })
        .def("slot", [](const W& w) { return w.slot; })
        .def("runningJobs", [](const W& w) { return w.runningJobs; })
        .def("description", [](const W& w) { return w.description; })
        .def("cluster", [](const W& w) { return w.cluster; })
        .def("groups", [](const W& w) { return w.groups; })
        .def("restrictions", [](const W& w) { return w.restrictions; })
        .def("locks", [](const W& w) { return w.locks; })
        .def("reason", [](const W& w) { return w.reason; })
        .def("statistics", [](const W& w) { return w.statistics; })
        .def("address", [](const W& w) { return w.address; })
        .def("macAddress", [](const W& w) { return w.macAddress; })
        .def("flags", [](const W& w) { return w.flags; })
        .def("version", [](const W& w) { return w.version; })
        .def("patchVersion", [](const W& w) { return w.patchVersion; })
        .def("lastUpdate", converted<W>(&VornElement::lastUpdate))
        .def("lastContact", converted<W>(&W::lastContact))
        .def("processors", [](const W& w) { return w.processors; })
        .def("cores", [](const W& w) { return w.cores; })
        .def("memory", [](const W& w) { return w.memory; })
        .def("majorVersion", [](const W& w) { return w.majorVersion; })
        .def("minorVersion", [](const W& w) { return w.minorVersion; })
        .def("pointVersion", [](const W& w) { return w.pointVersion; });
}

} // namespace

QVariantMap toVariantMap(const QMap<QString, QString>& map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

void registerScriptingTypes()
{
    registerRecordMetaTypes();
    python::ScriptingRegistry& registry = python::ScriptingRegistry::instance();
    registry.addBinder("VornJob", bindJob);
    registry.addBinder("VornWorker", bindWorker);
    addValueType<VornJob>();
    addValueType<VornWorker>();
}

} // namespace type
