// The native half of the farm's Python API: requests to the supervisor through the module's
// own copy of the client library. Every exchange runs without the interpreter lock.

#include "JobFields.h"
#include "RecordConversion.h"

#include "VnAccess.h"
#include "VnClient.h"
#include "VnCommand.h"
#include "VnError.h"
#include "VnField.h"
#include "VnFilter.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnJobId.h"
#include "VnMessage.h"
#include "VnModifyCommand.h"
#include "VnQuery.h"
#include "VnRequests.h"
#include "VnResult.h"

#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace py = pybind11;
using namespace vnpy;

namespace {

constexpr int32_t kSubmitTag = 200;
// A result error of -1 means no error.
constexpr int32_t kNoError = -1;

struct FarmError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The request reached the supervisor whole and no answer came back (none in time, or the
// connection closed): it may have been carried out, so it is reported as neither done nor
// failed.
struct NoAnswerError : FarmError
{
    using FarmError::FarmError;
};

// The names of the rights a user mask holds, bit by bit; bit 30 is "admin".
const char* const kJobRights[] = {"submit_job",
                                  "submit_callback",
                                  "submit_global_callback",
                                  "bump",
                                  "kill",
                                  "remove",
                                  "modify",
                                  "preempt",
                                  "block",
                                  "interrupt",
                                  "complete",
                                  "unblock",
                                  "suspend",
                                  "resume",
                                  "retry",
                                  "requeue",
                                  "migrate",
                                  "shove",
                                  "fail",
                                  "retire",
                                  "reset"};
const std::pair<int, const char*> kAdminRights[] = {
    {27, "lock_host"}, {28, "sudo_admin"}, {29, "impersonate"}, {30, "admin"}};

py::list rightNames(int32_t mask)
{
    py::list names;
    int bit = 0;
    for (const char* name : kJobRights) {
        if (mask & (1 << bit++))
            names.append(name);
    }
    for (const auto& right : kAdminRights) {
        if (mask & (1 << right.first))
            names.append(right.second);
    }
    return names;
}

// A callable run about every 10 ms on the thread that set it while one of its requests waits
// for the supervisor: a program with a window keeps it answering. Never freed: a Python object
// must not outlive the interpreter in a static.
struct Waiter
{
    PyObject* callable = nullptr;
    std::thread::id thread;
};

Waiter& waiter()
{
    static Waiter* instance = new Waiter;
    return *instance;
}

void setWaiter(py::object callable)
{
    Waiter& current = waiter();
    PyObject* previous = current.callable;
    current.callable = nullptr;
    if (!callable.is_none()) {
        if (!PyCallable_Check(callable.ptr()))
            throw py::type_error("the waiter must be callable or None");
        current.callable = callable.release().ptr();
        current.thread = std::this_thread::get_id();
    }
    Py_XDECREF(previous);
}

// The waiter of this thread, if one is set.
PyObject* threadWaiter()
{
    const Waiter& current = waiter();
    return current.callable && current.thread == std::this_thread::get_id() ? current.callable
                                                                            : nullptr;
}

// Runs the waiter of this thread at most every 10 ms while a long job is read (GIL held).
class FillPulse
{
public:
    void operator()()
    {
        PyObject* wait = threadWaiter();
        const auto now = std::chrono::steady_clock::now();
        if (!wait || now - m_last < std::chrono::milliseconds(10))
            return;
        Py_INCREF(wait);
        PyObject* result = PyObject_CallNoArgs(wait);
        if (result)
            Py_DECREF(result);
        else
            PyErr_WriteUnraisable(wait);
        Py_DECREF(wait);
        m_last = std::chrono::steady_clock::now();
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// `work` on a thread of its own while the caller (GIL released) runs the waiter between 10 ms
// waits. The caller's objects stay untouched until the work has ended.
void runWaiting(const std::function<void()>& work, PyObject* wait)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread exchange([&] {
        work();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; }))
                break;
        }
        py::gil_scoped_acquire locked;
        PyObject* result = PyObject_CallNoArgs(wait);
        if (result)
            Py_DECREF(result);
        else
            PyErr_WriteUnraisable(wait);
    }
    exchange.join();
}

bool exchangeWaiting(VnClient& client, VnMessage& request, VnMessage& reply, PyObject* wait)
{
    bool sent = false;
    runWaiting([&] { sent = client.send(request, reply); }, wait);
    return sent;
}

// Freeing a long job's items takes a while: with a waiter they go on another thread meanwhile.
// Nothing else holds any part of them.
template<class T> void releaseWaiting(std::unique_ptr<T> owned)
{
    PyObject* wait = threadWaiter();
    if (!wait)
        return;
    Py_INCREF(wait);
    {
        py::gil_scoped_release unlocked;
        runWaiting([&owned] { owned.reset(); }, wait);
    }
    Py_DECREF(wait);
}

std::string errorText(const VnError& error)
{
    return std::string(error.message().constData());
}

// One request and its reply. The reply's content must be of the expected class; refusals,
// supervisor errors and unusable replies raise VnError.
template<class Expected> class Request
{
public:
    Request(int32_t tag, VnPack* content)
        : m_request(tag)
    {
        if (content)
            m_request.setContent(content);
    }
    ~Request() { m_request.setContent(nullptr); }

    Expected* send()
    {
        bool sent = false;
        bool cut = false;
        bool unanswered = false;
        PyObject* wait = threadWaiter();
        // Held for the exchange: the waiter may replace itself meanwhile.
        Py_XINCREF(wait);
        {
            py::gil_scoped_release unlocked;
            VnClient client;
            client.setHost(vn_supervisor_host_override());
            client.setTimeout(vn_client_timeout());
            // A submission another supervisor got again would make a second job.
            client.setSendOnce(m_request.tag() == kSubmitTag);
            sent = wait ? exchangeWaiting(client, m_request, m_reply, wait)
                        : client.send(m_request, m_reply);
            cut = !sent && client.replyCut();
            unanswered = !sent && client.requestUnanswered();
        }
        Py_XDECREF(wait);
        if (cut)
            throw FarmError("the supervisor's reply is too large to read whole.");
        if (unanswered)
            throw NoAnswerError("the supervisor did not answer; it may have carried out the "
                                "request, so look before sending it again.");
        if (!sent)
            throw FarmError("unable to contact supervisor.");
        const int32_t tag = m_reply.tag();
        if (tag == VnReplyRefused)
            throw FarmError("request refused by the supervisor.");
        if (tag == VnReplyError) {
            auto* error = dynamic_cast<VnError*>(m_reply.content());
            throw FarmError(error ? errorText(*error) : "the supervisor reported an error.");
        }
        if (tag == VnReplyUnusable || tag == VnReplyConnectionLimit)
            throw FarmError("the supervisor could not take the request.");
        return dynamic_cast<Expected*>(m_reply.content());
    }

    VnMessage& reply() { return m_reply; }

private:
    VnMessage m_request;
    VnMessage m_reply;
};

template<class Expected> Expected& required(Expected* content)
{
    if (!content)
        throw FarmError("the supervisor's reply was not understood.");
    return *content;
}

// Ids a reply names: from a result (whose error other than -1 is raised) or a plain id list.
py::list affectedIds(VnMessage& reply)
{
    py::list ids;
    const VnJobIdList* list = dynamic_cast<VnJobIdList*>(reply.content());
    if (auto* result = dynamic_cast<VnResult*>(reply.content())) {
        if (result->error().number() != kNoError && result->error().number() != 0)
            throw FarmError(errorText(result->error()));
        list = &result->jobIdList();
    }
    if (!list)
        throw FarmError("the supervisor's reply was not understood.");
    for (const VnJobId* id : *list)
        ids.append(id->id());
    return ids;
}

std::vector<int32_t> idList(py::handle ids)
{
    if (py::isinstance<py::int_>(ids))
        return {ids.cast<int32_t>()};
    std::vector<int32_t> out;
    for (auto id : ids)
        out.push_back(toInt(id));
    return out;
}

void addJobIds(VnJobIdList& list, const std::vector<int32_t>& ids)
{
    for (int32_t id : ids)
        list.append(new VnJobId(id));
}

VnFilter* filter(const char* name, const std::vector<VnString>& values)
{
    auto* filter = new VnFilter(name);
    for (const VnString& value : values)
        filter->values().append(new VnField(value));
    return filter;
}

py::list jobinfo(py::handle id, bool agenda, bool subjobs, bool callbacks)
{
    const std::vector<int32_t> ids = idList(id);
    if (ids.empty())
        return py::list();
    VnQuery query;
    std::vector<VnString> idTexts;
    for (int32_t value : ids)
        idTexts.emplace_back(value);
    query.filterList().append(filter("id", idTexts));
    for (const std::string& name : jobColumnNames())
        query.fieldList().append(new VnField(VnString(name.c_str())));
    const std::pair<bool, const char*> lists[] = {
        {agenda, "work"}, {subjobs, "subjobs"}, {callbacks, "callbacks"}};
    for (const auto& list : lists) {
        if (list.first)
            query.fieldList().append(new VnField(VnString(list.second)));
    }

    Request<VnJobList> request(VnTagJobs, &query);
    VnJobList& jobs = required(request.send());
    std::map<int32_t, VnJob*> byId;
    for (VnJob* job : jobs)
        byId[job->id()] = job;
    py::list out;
    for (int32_t wanted : ids) {
        auto found = byId.find(wanted);
        if (found == byId.end())
            continue;
        VnJob& job = *found->second;
        py::dict entry = jobDict(job);
        if (agenda)
            entry["_agenda"] = value(job.agenda());
        if (subjobs)
            entry["_subjobs"] = value(job.subjobs());
        if (callbacks)
            entry["_callbacks"] = value(job.callbacks());
        out.append(entry);
    }
    return out;
}

py::list hostinfo(py::handle names)
{
    std::vector<VnString> wanted;
    for (auto name : names) {
        VnString text = vnText(name);
        if (!text.isEmpty())
            wanted.push_back(text);
    }
    if (wanted.empty())
        return py::list();
    VnQuery query;
    query.filterList().append(filter("name", wanted));
    Request<VnHostList> request(VnTagHosts, &query);
    return py::reinterpret_borrow<py::list>(value(required(request.send())));
}

py::dict getusers()
{
    Request<VnAccessList> request(VnTagAccessList, nullptr);
    py::dict users;
    for (const VnAccess* access : required(request.send())) {
        py::dict entry;
        const py::list rights = rightNames(access->access());
        // The default entry keeps its rights under the empty key, a user under 'user'.
        entry[access->name().isEmpty() ? "" : "user"] = rights;
        for (const VnGroupAccess* group : access->groupAccess())
            entry[text(group->name())] = rightNames(group->access());
        users[text(access->name())] = entry;
    }
    return users;
}

py::list modify(const py::dict& fields, py::handle jobid)
{
    VnModifyCommand command;
    VnJob job;
    for (const std::string& name : fillJob(job, fields))
        command.fieldList().append(new VnField(VnString(name.c_str())));
    command.setJob(job);
    addJobIds(command.jobIdList(), idList(jobid));
    Request<VnPack> request(VnTagModify, &command);
    request.send();
    return affectedIds(request.reply());
}

py::list submit(py::handle jobs)
{
    auto list = std::make_unique<VnJobList>();
    py::list entries;
    if (py::isinstance<py::dict>(jobs))
        entries.append(jobs);
    else
        entries = py::list(py::reinterpret_borrow<py::object>(jobs));
    FillPulse pulse;
    for (auto entry : entries) {
        auto* job = new VnJob;
        list->append(job);
        fillJob(*job, py::reinterpret_borrow<py::dict>(entry), std::ref(pulse));
    }
    py::list out;
    {
        Request<VnPack> request(kSubmitTag, list.get());
        request.send();
        for (auto id : affectedIds(request.reply())) {
            py::dict entry;
            entry["id"] = id;
            out.append(entry);
        }
    }
    releaseWaiting(std::move(list));
    return out;
}

py::list command(int32_t code, py::handle jobid)
{
    if (!vn_is_command_code(code))
        throw py::value_error("not a command code: " + std::to_string(code));
    VnCommand command;
    command.setAction(code);
    addJobIds(command.jobIdList(), idList(jobid));
    Request<VnPack> request(code, &command);
    request.send();
    return affectedIds(request.reply());
}

} // namespace

PYBIND11_MODULE(_wire, m)
{
    m.doc() = "Requests to the farm's supervisor; use the package vn.";
    const auto& farmError = py::register_exception<FarmError>(m, "VnError");
    // Registered after its base, so that its own translation is tried first.
    py::register_exception<NoAnswerError>(m, "VnNoAnswer", farmError.ptr());
    m.attr("VN_TIME_EPOCH_OFFSET") = VnTime::kEpoch;
    m.def("setsupervisor", [](const std::string& host) {
        vn_set_supervisor_host_override(VnString(host.data(), int(host.size())));
    });
    m.def("settimeout", [](int32_t ms) { vn_set_client_timeout(ms); });
    m.def("setwaiter", &setWaiter, py::arg("callable"));
    m.def("jobinfo", &jobinfo, py::arg("id"), py::arg("agenda") = false, py::arg("subjobs") = false,
          py::arg("callbacks") = false);
    m.def("hostinfo", &hostinfo, py::arg("name"));
    m.def("getusers", &getusers);
    m.def("modify", &modify, py::arg("fields"), py::arg("jobid"));
    m.def("submit", &submit, py::arg("jobs"));
    m.def("command", &command, py::arg("code"), py::arg("jobid"));
}
