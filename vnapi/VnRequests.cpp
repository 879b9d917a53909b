/*
 * Carries out requests to the supervisor or to a named worker. A request function lends its
 * content to an Exchange, which sets the host and time-out, sends one tagged message and holds the
 * reply; helpers then check the reply's tag, version and content class and move the result into
 * the caller's objects. Commands and worker orders are answered with a VnResult by peers above
 * version 529 and with plain lists by lower ones. Logs may instead come from a directory, or be
 * fetched in pages that are joined per job and instance. The host and time-out overrides are
 * shared state, read while an Exchange is constructed.
 */
#include "VnRequests.h"

#include "VnAccess.h"
#include "VnAdminOrder.h"
#include "VnBumpCommand.h"
#include "VnClient.h"
#include "VnCommand.h"
#include "VnConfig.h"
#include "VnConnection.h"
#include "VnDebug.h"
#include "VnDefaults.h"
#include "VnDuty.h"
#include "VnEncryption.h"
#include "VnError.h"
#include "VnFilter.h"
#include "VnHistory.h"
#include "VnHost.h"
#include "VnHostname.h"
#include "VnIntro.h"
#include "VnJob.h"
#include "VnLog.h"
#include "VnLogDirectory.h"
#include "VnMessage.h"
#include "VnModifyCommand.h"
#include "VnOldError.h"
#include "VnOrder.h"
#include "VnQuery.h"
#include "VnResult.h"
#include "VnStringList.h"
#include "VnUser.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// The override is set from the settings' thread while requests on other threads copy it.
std::mutex g_hostOverrideLock;

// The function-local static is built on first use, so it does not depend on the initialisation
// order of other globals. Callers must hold g_hostOverrideLock for as long as they use the
// reference.
VnString& hostOverrideText()
{
    static VnString host;
    return host;
}

VnString hostOverride()
{
    // The returned copy is constructed before the guard is released, so the caller never reads the
    // shared string itself.
    std::lock_guard<std::mutex> guard(g_hostOverrideLock);
    return hostOverrideText();
}

// Atomic, so that threads can set and read it without a lock; the per-thread value below needs
// neither, since each thread has its own.
std::atomic<int32_t> g_timeoutOverride{0};
thread_local int32_t t_threadTimeout = 0;

// Log pages fetched without a caller's "len"; a supervisor that never reports the end cannot
// keep the client paging for ever.
constexpr int kLogPageBytes = 1024000;
// With pages of 1024000 bytes, 4096 pages come to 4194304000 bytes for one log.
constexpr int kMaxLogPages = 4096;

void errorLine(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

void errorLine(const char* text, int32_t value)
{
    std::fprintf(stderr, "%s%d\n", text, value);
}

// One exchange with the supervisor (or a worker): the request borrows its content, which is
// detached again whatever happens.
class Exchange
{
public:
    // The content must outlive the exchange, because only its pointer is handed over. With
    // effectiveTimeout false, setTimeout is not called and the client keeps the time-out it was
    // constructed with.
    Exchange(int32_t tag, VnPack* content, bool effectiveTimeout = true)
        : m_request(tag)
    {
        m_client.setHost(hostOverride());
        if (effectiveTimeout)
            m_client.setTimeout(vn_client_timeout());
        if (content)
            m_request.setContent(content);
    }
    // The destructor body runs before the members are destroyed, so m_request has let go of the
    // caller's object by the time it goes away itself.
    ~Exchange() { m_request.setContent(nullptr); }

    bool send() { return m_client.send(m_request, m_reply); }
    // Answers into the caller's message, so the reply remains usable after the exchange has ended;
    // m_reply stays unused.
    bool sendInto(VnMessage& reply) { return m_client.send(m_request, reply); }
    bool sendToWorker(const VnString& host)
    {
        return m_client.sendToWorker(host, m_request, m_reply);
    }
    // Replaces the host override set by the constructor, so it has to be called before sending.
    void setHost(const VnString& host) { m_client.setHost(host); }
    VnMessage& request() { return m_request; }
    VnMessage& reply() { return m_reply; }

private:
    VnClient m_client;
    VnMessage m_request;
    VnMessage m_reply;
};

// The reply's content when it is present, matches the content type and is of the class the
// request expects; otherwise null after the line the failure calls for.
template<class Expected> Expected* replyContent(VnMessage& reply, const char* invalidText)
{
    VnPack* content = reply.content();
    if (!content) {
        errorLine("ERROR: data returned blank");
        return nullptr;
    }
    auto* expected = dynamic_cast<Expected*>(content);
    // Both tests are needed: the object's own class id must agree with the type the message
    // announces, and the object must really be an Expected. The pointer returned refers to the
    // reply's content, so it must not be used after the reply is gone.
    if (content->classId() != reply.contentType() || !expected) {
        errorLine(invalidText, reply.contentType());
        return nullptr;
    }
    return expected;
}

// A list reply: every element moves, in order, into the caller's list.
template<class List> bool takeListReply(VnMessage& reply, List& out)
{
    // On a missing or unsuitable list the caller's list is left as it was.
    List* list = replyContent<List>(reply, "ERROR: list object returned invalid. - ");
    if (!list)
        return false;
    list->moveTo(out);
    return true;
}

} // namespace

void vn_set_supervisor_host_override(const VnString& host)
{
    const VnString copy(host); // allocates outside the lock
    std::lock_guard<std::mutex> guard(g_hostOverrideLock);
    hostOverrideText() = copy;
}

VnString vn_supervisor_host_override()
{
    return hostOverride();
}

void vn_set_client_timeout(int32_t milliseconds)
{
    g_timeoutOverride = milliseconds;
}

int32_t vn_client_timeout_override()
{
    return g_timeoutOverride;
}

void vn_set_thread_client_timeout(int32_t milliseconds)
{
    t_threadTimeout = milliseconds;
}

int32_t vn_client_timeout()
{
    // With a thread value of 5000 and an override of 20000 the result is 5000; with a thread value
    // of 0 it is 20000. The configuration is consulted only when both are below 1.
    if (t_threadTimeout >= 1)
        return t_threadTimeout;
    const int32_t override = g_timeoutOverride;
    if (override >= 1)
        return override;
    return VnClientConfig().clientTimeout();
}

VnString vn_job_log_directory()
{
    return VnClientConfig().logPath();
}

bool vn_read_client_config(VnConfig& config)
{
    config.read(vn_default_string(101));
    return true;
}

// An error reply returns false without a line of its own, unlike a failed send. The reply message
// is then still filled, so a caller can look at its tag.
bool vn_request_jobs_into(VnQuery& query, VnMessage& reply)
{
    Exchange exchange(VnTagJobs, &query);
    if (!exchange.sendInto(reply)) {
        errorLine("ERROR: unable to contact supervisor.");
        return false;
    }
    return reply.tag() != VnReplyError;
}

bool vn_request_jobs(VnQuery& query, VnJobList& jobs)
{
    VnMessage reply;
    // The reply's list is examined only if the request succeeded.
    return vn_request_jobs_into(query, reply) && takeListReply(reply, jobs);
}

bool vn_request_hosts(VnQuery& query, VnHostList& hosts)
{
    Exchange exchange(VnTagHosts, &query);
    if (!exchange.send())
        return false;
    return takeListReply(exchange.reply(), hosts);
}

bool vn_request_history(VnQuery& query, VnHistoryList& history)
{
    Exchange exchange(VnTagHistory, &query);
    if (!exchange.send())
        return false;
    return takeListReply(exchange.reply(), history);
}

namespace {

// The loop does not stop at the first hit, so when several filters share the name the last one is
// returned. The result points into the command's own list; null means there is no such filter.
VnFilter* findFilter(VnCommand& command, const char* name)
{
    const VnString wanted(name);
    VnFilter* found = nullptr;
    for (int i = 0; i < command.filterList().count(); ++i) {
        VnFilter* filter = command.filterList().at(i);
        if (filter->name() == wanted)
            found = filter;
    }
    return found;
}

// What one page of a paged log request tells about the paging. The peer need not fill the
// pieces' positions, so the end is told from the full sizes, empty pages and repeated pages.
struct LogPage
{
    int64_t longest = 0; // the longest text of the page
    bool atEnd = true;   // every text reaches the full size its log reports
};

// Position is the offset that was asked for with this page. A page without any text comes back
// with longest 0 and atEnd still true.
LogPage examinePage(const VnLogList& pieces, int64_t position)
{
    LogPage page;
    for (const VnLog* piece : pieces) {
        const int64_t length = piece->data().length();
        // An empty piece says nothing about the other logs, so it must not clear atEnd, even if
        // its full size is larger.
        if (length == 0)
            continue;
        page.longest = std::max(page.longest, length);
        // A log without a positive full size cannot prove that it has ended, so paging goes on. At
        // position 1024000, a piece of 500 bytes ends a log of 1024500 but not one of 2000000.
        if (piece->fullSize() <= 0 || position + length < piece->fullSize())
            page.atEnd = false;
    }
    return page;
}

// Whether two pages hold the same pieces: a peer that ignores the position asked for sends
// its first page again, which must not be joined twice.
bool samePage(const VnLogList& a, const VnLogList& b)
{
    if (a.count() != b.count())
        return false;
    // Pieces are compared by index, so the same pieces in another order count as a different page.
    // The lengths are tested before memcmp, which keeps it within both texts.
    for (int i = 0; i < a.count(); ++i) {
        const VnLog& x = *a.at(i);
        const VnLog& y = *b.at(i);
        if (x.jobId() != y.jobId() || x.subId() != y.subId() || x.pos() != y.pos() ||
            x.data().length() != y.data().length() ||
            std::memcmp(x.data().constData(), y.data().constData(), size_t(x.data().length())))
            return false;
    }
    return true;
}

// Appends the reply's logs, joining a piece to the log of the same job and instance. False
// when every log that got text is cut at the join limit, so that further pages add nothing.
bool mergeLogs(VnLogList& pieces, VnLogList& logs)
{
    // Stays false for a page without pieces too, so the caller has to combine the result with
    // whether the page held text.
    bool room = false;
    for (const VnLog* piece : pieces) {
        VnLog* same = nullptr;
        // The search covers whatever the caller's list already held, so text is also joined to
        // logs that were there before the request.
        for (int j = 0; j < logs.count() && !same; ++j) {
            VnLog* log = logs.at(j);
            if (log->jobId() == piece->jobId() && log->subId() == piece->subId())
                same = log;
        }
        if (same) {
            same->appendData(piece->data());
        } else {
            // a copy whose text goes through the join limit as every later page's does
            same = new VnLog(*piece);
            same->clearData();
            same->appendData(piece->data());
            logs.append(same);
        }
        // One log that is not cut is enough to make a further page worthwhile.
        room = room || !same->isCut();
    }
    return room;
}

} // namespace

// Tries three routes in turn: the log directory, a single request when the caller gave a "len"
// filter, and otherwise paging. Type 1 selects standard output and type 2 standard error. Paging
// writes its "pos" and "len" filters into the caller's command. If a later page fails, the result
// is false but the text joined so far stays in logs.
bool vn_request_logs(VnCommand& command, VnLogList& logs, int type)
{
    int32_t tag;
    if (type == 1) {
        tag = VnTagStdoutLogs;
    } else if (type == 2) {
        tag = VnTagStderrLogs;
    } else {
        errorLine("ERROR: unknown logtype: ", type);
        return false;
    }
    const VnString logRoot = vn_job_log_directory();
    // When the directory for this command is found, the supervisor is not contacted at all.
    if (!logRoot.isEmpty() && vn_log_directory_exists(logRoot, command)) {
        vn_read_logs_from_directory(logs, logRoot, command, type);
        return true;
    }
    // A caller that sets "len" does its own paging: it gets one reply, whose elements are moved
    // into logs without being joined.
    if (findFilter(command, "len")) {
        Exchange exchange(tag, &command);
        if (!exchange.send())
            return false;
        return takeListReply(exchange.reply(), logs);
    }

    int64_t position = 0;
    VnFilter* pos = findFilter(command, "pos");
    if (pos && pos->values().count() > 0) {
        VnField& first = *pos->values().at(0);
        position = first.name().toInt64();
        // The filter is corrected together with the local variable, so that the position asked for
        // and the one used in the end test agree.
        if (position < 0) {
            first.setText(VnString("0"));
            position = 0;
        }
    } else if (!pos) {
        // The pointer is kept after the append because the loop rewrites this filter's first value
        // for every page.
        pos = new VnFilter(VnString("pos"), VnString("0"));
        command.filterList().append(pos);
    } else {
        // A "pos" filter without values gets one here, since the loop relies on element 0 being
        // there.
        pos->values().append(new VnField(VnString("0")));
    }
    command.filterList().append(new VnFilter(VnString("len"), VnString(kLogPageBytes)));

    // Paging ends on a page without text, at the end every log reports, when the peer sends
    // the page it sent before or the position cannot grow, and after a fixed number of pages.
    std::unique_ptr<VnLogList> previous;
    for (int page = 0; page < kMaxLogPages; ++page) {
        // Each page gets a new exchange, which sends the command with the position as last
        // updated.
        Exchange exchange(tag, &command);
        if (!exchange.send())
            return false;
        VnLogList* pieces =
            replyContent<VnLogList>(exchange.reply(), "ERROR: list object returned invalid. - ");
        if (!pieces)
            return false;
        // Has to come before mergeLogs, which would otherwise append the repeated text a second
        // time.
        if (previous && samePage(*pieces, *previous))
            return true;
        const LogPage seen = examinePage(*pieces, position);
        // Text arrived but every log that received some is cut, so the request ends successfully
        // with what the join limit allows.
        if (!mergeLogs(*pieces, logs) && seen.longest > 0)
            return true;
        if (seen.longest == 0 || seen.atEnd)
            return true;
        // Written as a subtraction so that the test cannot overflow itself; position is never
        // negative here.
        if (seen.longest > std::numeric_limits<int64_t>::max() - position)
            return true;
        // The position is common to all logs and moves by the longest piece. From 0, pieces of
        // 1024000 and 300 bytes lead to 1024000, where the shorter log has no more text to give.
        position += seen.longest;
        pos->values().at(0)->setText(VnString(position));
        // Taking the content out of the reply keeps the page alive after the exchange ends, for
        // comparison with the next one. The cast holds because replyContent has already checked
        // the class. Only one earlier page is kept at a time.
        previous.reset(static_cast<VnLogList*>(exchange.reply().takeContent()));
    }
    // Reaching the page limit counts as success, with the pages joined so far.
    return true;
}

bool vn_request_stdout_logs(VnCommand& command, VnLogList& logs)
{
    return vn_request_logs(command, logs, 1);
}

bool vn_request_stderr_logs(VnCommand& command, VnLogList& logs)
{
    return vn_request_logs(command, logs, 2);
}

namespace {

// The configuration is copied out of the reply, and the caller's object is assigned only after all
// checks have passed. An error tag fails without a printed line.
bool takeConfigReply(VnMessage& reply, VnConfig& config)
{
    if (reply.tag() == VnReplyError)
        return false;
    VnConfig* received = replyContent<VnConfig>(reply, "ERROR: config object returned invalid. - ");
    if (!received)
        return false;
    config = *received;
    return true;
}

} // namespace

bool vn_request_supervisor_config(VnConfig& config)
{
    // There is no content to send; the tag alone makes up the request.
    Exchange exchange(VnTagConfig, nullptr);
    if (!exchange.send()) {
        errorLine("ERROR: unable to contact supervisor.");
        return false;
    }
    return takeConfigReply(exchange.reply(), config);
}

bool vn_request_worker_config(const VnString& host, VnConfig& config)
{
    Exchange exchange(VnTagConfig, nullptr);
    // The host is passed with the send itself, so the worker named by the caller is addressed
    // here.
    if (!exchange.sendToWorker(host)) {
        errorLine("ERROR: unable to contact worker.");
        return false;
    }
    return takeConfigReply(exchange.reply(), config);
}

bool vn_request_duties(VnDutyList& duties)
{
    Exchange exchange(VnTagDuties, nullptr);
    if (!exchange.send()) {
        errorLine("ERROR: unable to contact supervisor.");
        return false;
    }
    // Tested before the content, so that an error reply is not reported as an invalid list.
    if (exchange.reply().tag() == VnReplyError)
        return false;
    return takeListReply(exchange.reply(), duties);
}

// The user name travels as a list of one string, and the answer is a list whose first string is
// "1" for an administrator. False also covers an unreachable supervisor and an unusable reply, so
// it does not prove that the user lacks the right.
bool vn_is_admin_user(const VnString& user)
{
    VnStringList names;
    names.add(user);
    Exchange exchange(VnTagIsAdmin, &names);
    if (!exchange.send()) {
        errorLine("ERROR: unable to contact supervisor.");
        return false;
    }
    VnStringList* answer =
        replyContent<VnStringList>(exchange.reply(), "ERROR: list object returned invalid. - ");
    return answer && answer->count() > 0 && *answer->at(0) == VnString("1");
}

// vn_execute_command turns down any code not accepted here before it sends anything, so a new
// command has to be added to these ranges. For example, 208 lies within 207 to 211 and is
// accepted, while 212 is not.
bool vn_is_command_code(int32_t code)
{
    return code == 201 || (code >= 207 && code <= 211) || (code >= 215 && code <= 217) ||
           (code >= 219 && code <= 221) || (code >= 223 && code <= 227) || code == 231 ||
           code == VnCommandBumpUp || code == VnCommandBumpDown || (code >= 604 && code <= 615) ||
           code == 802;
}

namespace {

// The reply of a command: a result from a 530 peer, plain id lists from older ones.
bool takeCommandReply(VnMessage& reply, VnResult& result)
{
    // Version 530 and above must carry a VnResult; anything else is a failure.
    if (reply.version() > 529) {
        VnResult* received =
            replyContent<VnResult>(reply, "ERROR: report object returned invalid. - ");
        if (!received)
            return false;
        result.take(*received);
        return true;
    }
    // A lower version may answer without ids: any other content type still counts as success and
    // leaves the result untouched. If an id list is announced, missing content is an error.
    if (reply.contentType() == VnJobIdList::kClassId ||
        reply.contentType() == VnWorkIdList::kClassId) {
        if (!reply.content()) {
            errorLine("ERROR: data returned blank");
            return false;
        }
        if (auto* ids = dynamic_cast<VnJobIdList*>(reply.content()))
            ids->moveTo(result.jobIdList());
        else if (auto* works = dynamic_cast<VnWorkIdList*>(reply.content()))
            works->moveTo(result.workIdList());
    }
    return true;
}

} // namespace

bool vn_execute_command(VnCommand& command, VnResult& result)
{
    const int32_t code = command.action();
    if (!vn_is_command_code(code)) {
        VnString text("ERROR: unknown command: ");
        text += code;
        VnDebug::line(text);
        return false;
    }
    // Bumps do not travel under their own codes. They are copied into a VnBumpCommand, sent with
    // VnTagBump, and told apart by direction: 290 gives 1 and 291 gives 2.
    if (code == VnCommandBumpUp || code == VnCommandBumpDown) {
        // Declared before the exchange and therefore destroyed after it, as the borrowed content
        // requires.
        VnBumpCommand bump;
        bump.copy(command);
        bump.setDirection(code == VnCommandBumpUp ? 1 : 2);
        Exchange exchange(VnTagBump, &bump);
        if (!exchange.send())
            return false;
        return takeCommandReply(exchange.reply(), result);
    }
    // For the other commands the code itself serves as the request tag.
    Exchange exchange(code, &command);
    if (!exchange.send())
        return false;
    return takeCommandReply(exchange.reply(), result);
}

// Overwrites the command's action with code. Only the job ids reach the caller; everything else in
// the result is dropped with the local object.
bool vn_execute_command_code(int32_t code, VnCommand& command, VnJobIdList& ids)
{
    command.setAction(code);
    VnResult result;
    const bool ok = vn_execute_command(command, result);
    result.jobIdList().moveTo(ids);
    return ok;
}

bool vn_kill_jobs(VnCommand& command, VnJobIdList& ids)
{
    return vn_execute_command_code(VnCommandKill, command, ids);
}

bool vn_remove_jobs(VnCommand& command, VnJobIdList& ids)
{
    return vn_execute_command_code(VnCommandRemove, command, ids);
}

bool vn_retry_jobs(VnCommand& command, VnJobIdList& ids)
{
    return vn_execute_command_code(VnCommandRetry, command, ids);
}

bool vn_shove_jobs(VnCommand& command, VnJobIdList& ids)
{
    return vn_execute_command_code(VnCommandShove, command, ids);
}

// Sends its tag directly, without the code check of vn_execute_command, but distinguishes peer
// versions in the same way. Below version 530, a reply that does not announce a job id list is a
// success that adds no ids.
bool vn_modify_jobs(VnModifyCommand& command, VnJobIdList& ids)
{
    Exchange exchange(VnTagModify, &command);
    if (!exchange.send())
        return false;
    VnMessage& reply = exchange.reply();
    if (reply.version() > 529) {
        VnResult* result =
            replyContent<VnResult>(reply, "ERROR: report object returned invalid. - ");
        if (!result)
            return false;
        result->jobIdList().moveTo(ids);
        return true;
    }
    if (reply.contentType() == VnJobIdList::kClassId) {
        VnJobIdList* received =
            replyContent<VnJobIdList>(reply, "ERROR: report object returned invalid. - ");
        if (!received)
            return false;
        received->moveTo(ids);
    }
    return true;
}

namespace {

// Any reply with the ping tag counts as success. The text is built in a local string and assigned
// only when the content is absent or recognised, so with other content the caller's text stays as
// it was.
bool pingText(VnMessage& reply, VnString& text, const char* tooOld)
{
    if (reply.tag() != VnReplyPing)
        return false;
    VnString described = reply.peerAddress().toString();
    VnPack* content = reply.content();
    // A ping reply without content is described by the peer's address, a space and the tooOld
    // text, for example "<3.0-8" for a supervisor.
    if (!content) {
        described += " ";
        described += tooOld;
        text = described;
    } else if (reply.contentType() == VnOldError::kClassId) {
        if (auto* old = dynamic_cast<VnOldError*>(content)) {
            described += " ";
            described += old->value();
            text = described;
        }
    } else if (reply.contentType() == VnIntro::kClassId) {
        if (auto* intro = dynamic_cast<VnIntro*>(content)) {
            described += " ";
            described += reply.macAddress().value();
            described += " ";
            described += intro->values();
            text = described;
        }
    }
    return true;
}

} // namespace

bool vn_ping_supervisor(VnString& text, const VnString& host)
{
    Exchange exchange(VnTagPing, nullptr);
    // The constructor has already set the host override, so an empty host must not replace it.
    if (!host.isEmpty())
        exchange.setHost(host);
    if (!exchange.send())
        return false;
    return pingText(exchange.reply(), text, "<3.0-8");
}

bool vn_ping_worker(const VnString& host, VnString& text)
{
    Exchange exchange(VnTagPing, nullptr);
    if (!exchange.sendToWorker(host))
        return false;
    return pingText(exchange.reply(), text, "<3.0-22");
}

bool vn_ban_hosts(VnStringList& hosts)
{
    Exchange exchange(VnTagBan, &hosts);
    if (!exchange.send()) {
        errorLine("ERROR: unable to contact supervisor.");
        return false;
    }
    // Only a refusal counts as failure here; any other reply tag, including the error tag, gives
    // true.
    return exchange.reply().tag() != VnReplyRefused;
}

bool vn_request_access_list(VnAccessList& access)
{
    Exchange exchange(VnTagAccessList, nullptr);
    if (!exchange.send()) {
        errorLine("ERROR: unable to contact supervisor.");
        return false;
    }
    return takeListReply(exchange.reply(), access);
}

// Reduces the outcome to a bool; callers that must tell a refusal from an unreachable supervisor
// or a failed encryption need vn_register_windows_password.
bool vn_set_windows_password(const VnString& user, const VnString& domain, const VnString& password)
{
    return vn_register_windows_password(user, domain, password) == VnPasswordOutcome::Accepted;
}

VnPasswordOutcome vn_register_windows_password(const VnString& user, const VnString& domain,
                                               const VnString& password)
{
    VnAdminOrder order;
    // Encryption comes before the exchange is set up, so a failure here ends the call without any
    // contact.
    const VnString cipher = encryptText(VnEncryptionKey::current(), password);
    // An empty password is let through even if its cipher is empty, since nothing was lost in that
    // case.
    if (cipher.isEmpty() && !password.isEmpty())
        return VnPasswordOutcome::NotEncrypted; // no usable key: never send anything in its place
    order.setPassword(cipher);
    // Empty names are replaced by the values of vn_user_name() and vn_user_domain(), each
    // independently of the other.
    order.setUserName(user.isEmpty() ? vn_user_name() : user);
    order.setUserDomain(domain.isEmpty() ? vn_user_domain() : domain);
    Exchange exchange(VnTagPassword, &order);
    if (!exchange.send())
        return VnPasswordOutcome::NotReached;
    return exchange.reply().tag() == VnReplyRefused ? VnPasswordOutcome::Refused
                                                     : VnPasswordOutcome::Accepted;
}

namespace {

// Shared by lock, reboot and shutdown: sends the order and moves the host names from the answer
// into hosts. With failOnErrorTag false, an error tag alone does not fail the call and the content
// decides.
bool workerOrder(int32_t tag, VnOrder& order, VnHostnameList& hosts, bool failOnErrorTag)
{
    // These orders keep the client's own 30 s time-out.
    Exchange exchange(tag, &order, false);
    if (!exchange.send())
        return false;
    VnMessage& reply = exchange.reply();
    if (failOnErrorTag && reply.tag() == VnReplyError)
        return false;
    if (reply.version() > 529) {
        // Missing content is caught before replyContent, which would print a line for it; here it
        // fails silently.
        if (!reply.content())
            return false;
        VnResult* result =
            replyContent<VnResult>(reply, "ERROR: result object returned invalid. - ");
        if (!result)
            return false;
        result->hostnameList().moveTo(hosts);
        return true;
    }
    if (!reply.content())
        return false;
    return takeListReply(reply, hosts);
}

} // namespace

bool vn_lock_workers(VnOrder& order, VnHostnameList& hosts)
{
    // Locking is the one order of the three that treats an error tag as failure.
    return workerOrder(VnTagLock, order, hosts, true);
}

bool vn_reboot_workers(VnOrder& order, VnHostnameList& hosts)
{
    return workerOrder(VnTagReboot, order, hosts, false);
}

bool vn_shutdown_workers(VnOrder& order, VnHostnameList& hosts)
{
    return workerOrder(VnTagShutdown, order, hosts, false);
}

bool vn_partially_lock_worker(const VnString& lockText, const VnString& host)
{
    VnOrder order;
    order.setText(lockText);
    VnFilter* filter;
    // Chooses the filter by the form of host: a MAC address first, then a dotted quad, and
    // anything else is taken as a name. The address filter carries the numeric value as decimal
    // text, not the dotted form.
    if (VnMacAddress::isValidText(host)) {
        filter = new VnFilter(VnString("macaddress"), VnMacAddress(host).value());
    } else if (VnAddress::isDottedQuad(host)) {
        // A 32-bit value has at most 10 digits, as in 4294967295, so it fits with its terminator.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", VnAddress(host).value());
        filter = new VnFilter(VnString("address"), VnString(digits));
    } else {
        filter = new VnFilter(VnString("name"), host);
    }
    order.filterList().append(filter);
    // The host names in the answer are discarded; the caller learns only whether the lock request
    // succeeded.
    VnHostnameList hosts;
    return vn_lock_workers(order, hosts);
}
