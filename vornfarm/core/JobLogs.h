#pragma once

#include "VnLog.h"

#include <QString>
#include <cstdint>

class VnCommand;

namespace vornfarm {

class Model;

// The job logs a log request asks for, read from the job log folder: one log per named agenda
// item of the command (its sections of the instance's log), then one per job id (sub_id -1
// is instance 0). The "pos" and "len" filters page every text in bytes: len 0 gives only the
// full size, a negative len reads to the end, a negative pos counts back from the end. The
// caller holds the model's read lock.
class JobLogs
{
public:
    static VnLogList read(const Model& model, const VnCommand& command, int type,
                          const QString& logRoot);

    // The bytes of text from pos for len, by the paging rules above.
    static VnString page(const VnString& text, int64_t pos, int64_t len);
};

} // namespace vornfarm
