/*
 * Lets Python scripts read the job and worker records through pybind11 classes, and teaches the
 * scripting layer to carry those records in and out of a QVariant. registerScriptingTypes() is the
 * way in: it registers the Qt meta types, then gives the registry a binder function and a pair of
 * converters for each record class. A binder declares its class once it is called with a module.
 * The getters hand out copies or converted values, so nothing a script does to a result reaches
 * the record behind it.
 */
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
    // Owner is a parameter of its own because a pointer to an inherited member has the base's
    // type: &VornElement::lastUpdate gives Owner = VornElement while Record stays VornJob. Only
    // Record is written out, as in converted<J>(...); Value and Owner are deduced. The lambda must
    // take Record, since pybind11 reads the type of self from its parameter.
    return [field](const Record& record) {
        return python::toPython(QVariant(record.*field));
    };
}

// A getter returning a copy of a field (lists and records included: scripts never see the live
// record).
template<typename Record, typename Value, typename Owner> auto copied(Value Owner::*field)
{
    // The explicit Value(...) makes the lambda return by value, so pybind11 moves a fresh object
    // into Python. Returning a reference here would tie the result to the lifetime of the record.
    return [field](const Record& record) {
        return Value(record.*field);
    };
}

// Builds a new Python list on each call, with each item copied by py::cast; an empty vector gives
// an empty list. Scripts should keep the result: calling job.agenda() once per item of a 1000-item
// agenda makes 1000 lists, or a million item copies.
template<typename T> py::list copies(const QVector<T>& items)
{
    py::list result;
    for (const T& item : items)
        result.append(py::cast(item));
    return result;
}

// Registers the two directions for one record class. Towards Python, the record is copied out of
// the QVariant and the new Python object owns it; this needs the class to be bound already,
// because py::cast throws for a type pybind11 does not know. Back from Python, the record is
// copied into the QVariant.
template<typename Record> void addValueType()
{
    python::ScriptingRegistry::instance().addValueType<Record>(
        [](const QVariant& value) { return py::cast(value.value<Record>()); },
        [](py::handle object, QVariant& value) {
            // Tested first because cast<Record>() throws for an object of another class. On false,
            // value is left as it was.
            if (!py::isinstance<Record>(object))
                return false;
            value = QVariant::fromValue(object.cast<Record>());
            return true;
        });
}

// Most getters here are plain lambdas. Their return type is deduced, which drops references, so
// "return job.hosts" also hands out a copy. The Python name is not always the field's name: id()
// reads numericId.
void bindJob(py::module_& tsm)
{
    using J = VornJob;
    // With no holder named, pybind11 uses std::unique_ptr, so each Python object owns its own
    // record. A getter returning a std::shared_ptr to a record would need the holder type changed
    // with it.
    py::class_<J>(tsm, "VornJob")
        .def(py::init<>())
        .def("agenda", [](const J& job) { return copies(job.agenda); })
        .def("subJobs", [](const J& job) { return copies(job.subJobs); })
        .def("callbacks", [](const J& job) { return copies(job.callbacks); })
        .def("packages",
             [](const J& job) {
                 // Only the top level becomes a dict. A package's own children come from
                 // VornPackage.packages() as a list, which keeps repeated names.
                 py::dict result; // a later package of the same name wins
                 for (const VornPackage& package : job.packages)
                     result[py::cast(package.name)] = py::cast(package);
                 return result;
             })
        .def("todoTally", copied<J>(&J::todoTally))
        .def("cpusTally", copied<J>(&J::cpusTally))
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
                 // Scripts get one text instead of a dict: the map's entries, built with "=",
                 // joined by commas without blanks.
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

// Follows the pattern of bindJob(). The two string maps take a detour through toVariantMap(),
// because toPython() works on a QVariant.
void bindWorker(py::module_& tsm)
{
    using W = VornWorker;
    py::class_<W>(tsm, "VornWorker")
        .def(py::init<>())
        .def("subJobs", [](const W& w) { return copies(w.subJobs); })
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

// The times go through converted() and the other fields through copied(). A new date field belongs
// with the former, or scripts would get it without the layer's date conversion.
void bindSubJob(py::module_& tsm)
{
    using S = VornSubJob;
    py::class_<S>(tsm, "VornSubJob")
        .def(py::init<>())
        .def("host", copied<S>(&S::host))
        .def("allocations", copied<S>(&S::allocations))
        .def("status", copied<S>(&S::status))
        .def("address", copied<S>(&S::address))
        .def("macAddress", copied<S>(&S::macAddress))
        .def("data", copied<S>(&S::data))
        .def("result", copied<S>(&S::result))
        .def("timeStart", converted<S>(&S::timeStart))
        .def("timeComplete", converted<S>(&S::timeComplete))
        .def("lastUpdate", converted<S>(&S::lastUpdate))
        .def("id", copied<S>(&S::id))
        .def("pid", copied<S>(&S::pid))
        .def("seq", copied<S>(&S::seq))
        .def("count", copied<S>(&S::count))
        .def("timeCumulative", copied<S>(&S::timeCumulative))
        .def("jobSlots", copied<S>(&S::jobSlots))
        .def("done", copied<S>(&S::done))
        .def("complete", copied<S>(&S::complete));
}

// Scripts get these objects from job.agenda(), each a snapshot: a later update of the job does not
// show in a work item already fetched.
void bindWork(py::module_& tsm)
{
    using K = VornWork;
    py::class_<K>(tsm, "VornWork")
        .def(py::init<>())
        .def("name", copied<K>(&K::name))
        .def("address", copied<K>(&K::address))
        .def("macAddress", copied<K>(&K::macAddress))
        .def("host", copied<K>(&K::host))
        .def("data", copied<K>(&K::data))
        .def("dependency", copied<K>(&K::dependency))
        .def("result", copied<K>(&K::result))
        .def("status", copied<K>(&K::status))
        .def("workId", copied<K>(&K::workId))
        .def("timeStart", converted<K>(&K::timeStart))
        .def("timeComplete", converted<K>(&K::timeComplete))
        .def("lastUpdate", converted<K>(&K::lastUpdate))
        .def("id", copied<K>(&K::id))
        .def("pid", copied<K>(&K::pid))
        .def("subId", copied<K>(&K::subId))
        .def("timeCumulative", copied<K>(&K::timeCumulative))
        .def("done", copied<K>(&K::done))
        .def("complete", copied<K>(&K::complete));
}

void bindCallback(py::module_& tsm)
{
    using C = VornCallback;
    py::class_<C>(tsm, "VornCallback")
        .def(py::init<>())
        .def("ready", copied<C>(&C::ready))
        .def("triggers", copied<C>(&C::triggers))
        .def("code", copied<C>(&C::code))
        .def("languageString", copied<C>(&C::languageString))
        .def("id", copied<C>(&C::id))
        .def("count", copied<C>(&C::count));
}

// The class returns lists of itself. That works because copies() casts the children when a script
// calls packages(), and by then the class is registered. Each level is copied with its whole
// subtree, so walking down a deep tree copies the lower levels again at each step.
void bindPackage(py::module_& tsm)
{
    using P = VornPackage;
    py::class_<P>(tsm, "VornPackage")
        .def(py::init<>())
        .def("packages", [](const P& p) { return copies(p.packages); })
        .def("name", copied<P>(&P::name))
        .def("value", copied<P>(&P::value))
        .def("objectType", copied<P>(&P::objectType));
}

// total is read as stored, like the other counters; it is not summed up here.
void bindStatusTally(py::module_& tsm)
{
    using T = VornStatusTally;
    py::class_<T>(tsm, "VornStatusTally")
        .def(py::init<>())
        .def("assigned", copied<T>(&T::assigned))
        .def("active", copied<T>(&T::active))
        .def("done", copied<T>(&T::done))
        .def("complete", copied<T>(&T::complete))
        .def("failed", copied<T>(&T::failed))
        .def("killed", copied<T>(&T::killed))
        .def("blocked", copied<T>(&T::blocked))
        .def("waiting", copied<T>(&T::waiting))
        .def("suspended", copied<T>(&T::suspended))
        .def("pending", copied<T>(&T::pending))
        .def("running", copied<T>(&T::running))
        .def("warning", copied<T>(&T::warning))
        .def("badlogin", copied<T>(&T::badlogin))
        .def("unknown", copied<T>(&T::unknown))
        .def("total", copied<T>(&T::total));
}

} // namespace

// QVariant holds a QVariantMap directly, so the result can be wrapped in one and passed to the
// Python conversion as a map. Each value becomes a QVariant holding a QString, even when it looks
// like a number; an empty map stays empty.
QVariantMap toVariantMap(const QMap<QString, QString>& map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// A new record class needs both halves below. The binder makes the Python class, which getters of
// other records rely on; addValueType() lets a QVariant holding such a record cross over to Python
// and back.
void registerScriptingTypes()
{
    // Comes first, so that the record types are known to Qt's meta-type system before anything
    // here hands them on inside a QVariant.
    registerRecordMetaTypes();
    python::ScriptingRegistry& registry = python::ScriptingRegistry::instance();
    // Parts before wholes: pybind11 needs a class registered before a getter returns it.
    registry.addBinder("VornStatusTally", bindStatusTally);
    registry.addBinder("VornCallback", bindCallback);
    registry.addBinder("VornPackage", bindPackage);
    registry.addBinder("VornWork", bindWork);
    registry.addBinder("VornSubJob", bindSubJob);
    // VornJob hands out objects of all five classes above, and VornWorker hands out sub-jobs, so
    // these two come last.
    registry.addBinder("VornJob", bindJob);
    registry.addBinder("VornWorker", bindWorker);
    // The order among these calls carries no dependency: each pair of converters deals with its
    // own class only.
    addValueType<VornStatusTally>();
    addValueType<VornCallback>();
    addValueType<VornPackage>();
    addValueType<VornWork>();
    addValueType<VornSubJob>();
    addValueType<VornJob>();
    addValueType<VornWorker>();
}

} // namespace type
