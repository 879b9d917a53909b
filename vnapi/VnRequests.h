#pragma once

#include "VnString.h"

#include <cstdint>

class VnAccessList;
class VnBumpCommand;
class VnCommand;
class VnConfig;
class VnDutyList;
class VnHistoryList;
class VnHostList;
class VnHostnameList;
class VnMessage;
class VnJobIdList;
class VnJobList;
class VnLogList;
class VnModifyCommand;
class VnOrder;
class VnQuery;
class VnResult;
class VnStringList;

// One function per kind of request to the supervisor or a worker. Each blocks its thread for
// the whole exchange and reports failure by its result, with "ERROR:" lines on standard error.

// Request tags.
enum VnRequestTag : int32_t {
    VnTagJobs = 100,
    VnTagHosts = 101,
    VnTagHistory = 103,
    VnTagStdoutLogs = 104,
    VnTagStderrLogs = 105,
    VnTagConfig = 111,
    VnTagDuties = 112,
    VnTagIsAdmin = 117,
    VnTagModify = 211,
    VnTagBump = 223,
    VnTagPing = 400,
    VnTagBan = 1001,
    VnTagAccessList = 1008,
    VnTagPassword = 1011,
    VnTagLock = 1026,
    VnTagReboot = 1030,
    VnTagShutdown = 1031,
};

// Reply tags.
enum VnReplyTag : int32_t {
    VnReplyUnusable = 0,
    VnReplyPing = 1,
    VnReplyRefused = 3,
    VnReplyError = 4,
    VnReplyConnectionLimit = 5,
    VnReplyRedirect = 7,
};

// Command codes with functions of their own; 290 and 291 bump up and down.
enum VnCommandCode : int32_t {
    VnCommandRemove = 201,
    VnCommandKill = 207,
    VnCommandRetry = 220,
    VnCommandShove = 225,
    VnCommandBumpUp = 290,
    VnCommandBumpDown = 291,
};

// Process-wide settings. The host override is a copy, safe to take while another thread sets it.
void vn_set_supervisor_host_override(const VnString& host);
VnString vn_supervisor_host_override();
void vn_set_client_timeout(int32_t milliseconds);
// The override as set (0 or less: none), for saving and restoring it; vn_client_timeout() is
// the effective value.
int32_t vn_client_timeout_override();
// A time-out for the requests of the calling thread only (milliseconds; 0 or less: none). It
// comes before the process-wide override, so that one caller can bound its own request
// without changing the time-out of every other thread's.
void vn_set_thread_client_timeout(int32_t milliseconds);
// The calling thread's time-out when set, else the override when it is 1 or more, else the
// configured time-out.
int32_t vn_client_timeout();
VnString vn_job_log_directory();
bool vn_read_client_config(VnConfig& config);

bool vn_request_jobs(VnQuery& query, VnJobList& jobs);
// The same request, answered into the caller's message: a message class of the caller's may
// decode the reply's content its own way. False when the supervisor was not reached or
// answered with an error.
bool vn_request_jobs_into(VnQuery& query, VnMessage& reply);
bool vn_request_hosts(VnQuery& query, VnHostList& hosts);
bool vn_request_history(VnQuery& query, VnHistoryList& history);
bool vn_request_logs(VnCommand& command, VnLogList& logs, int type);
bool vn_request_stdout_logs(VnCommand& command, VnLogList& logs);
bool vn_request_stderr_logs(VnCommand& command, VnLogList& logs);
bool vn_request_supervisor_config(VnConfig& config);
bool vn_request_worker_config(const VnString& host, VnConfig& config);
bool vn_request_duties(VnDutyList& duties);
bool vn_is_admin_user(const VnString& user);
bool vn_modify_jobs(VnModifyCommand& command, VnJobIdList& ids);
bool vn_execute_command(VnCommand& command, VnResult& result);
bool vn_execute_command_code(int32_t code, VnCommand& command, VnJobIdList& ids);
bool vn_kill_jobs(VnCommand& command, VnJobIdList& ids);
bool vn_remove_jobs(VnCommand& command, VnJobIdList& ids);
bool vn_retry_jobs(VnCommand& command, VnJobIdList& ids);
bool vn_shove_jobs(VnCommand& command, VnJobIdList& ids);
// host empty: the supervisor host override (or the normal selection).
bool vn_ping_supervisor(VnString& text, const VnString& host = VnString());
bool vn_ping_worker(const VnString& host, VnString& text);
bool vn_ban_hosts(VnStringList& hosts);
bool vn_request_access_list(VnAccessList& access);
bool vn_set_windows_password(const VnString& user, const VnString& domain,
                             const VnString& password);
bool vn_lock_workers(VnOrder& order, VnHostnameList& hosts);
bool vn_partially_lock_worker(const VnString& lockText, const VnString& host);
bool vn_reboot_workers(VnOrder& order, VnHostnameList& hosts);
bool vn_shutdown_workers(VnOrder& order, VnHostnameList& hosts);

// Whether code is one the supervisor accepts as a command.
bool vn_is_command_code(int32_t code);
