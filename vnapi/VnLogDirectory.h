#pragma once

#include "VnCommand.h"
#include "VnLog.h"

// Job logs read straight from the supervisor's log folder, when it is reachable
// from here.

// The folder of a job under root: root/job/<job id rounded down to a multiple
// of 1000>/<job id>.
VnString vn_job_log_directory(const VnString& logRoot, int32_t jobId);
// The log file of a job's instance for a log type; types with bit 8 set belong
// to the whole job and carry no instance id in their name.
VnString vn_job_log_file(const VnString& logRoot, int32_t jobId, int32_t subId, int32_t type);

// Whether the folder of at least one job of the command exists under root.
bool vn_log_directory_exists(const VnString& logRoot, const VnCommand& command);
// Appends one log per named agenda item of the command, then one per job of the
// command. The command's "pos" and "len" filters give the start and the length.
void vn_read_logs_from_directory(VnLogList& out, const VnString& logRoot, const VnCommand& command,
                                 int type);
