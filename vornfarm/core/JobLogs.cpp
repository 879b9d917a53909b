/*
 * Builds the reply to a log request from the model and the log folder. The paging is read once
 * from the command's filters and then applied in two ways: an agenda item's sections are gathered
 * whole and cut in memory, while an instance's log is read from its file by range. Jobs, items and
 * instances the model does not know are passed over, so the reply can hold fewer logs than were
 * asked for.
 */
#include "JobLogs.h"

#include "Model.h"
#include "RecordFields.h"

#include "VnCommand.h"
#include "VnFileSystem.h"
#include "VnLogDirectory.h"

#include <algorithm>
#include <limits>

namespace vornfarm {

namespace {

// VnLog fields without a setter.
constexpr int kLogHost = 5;
constexpr int kLogWorkId = 6;

struct Paging
{
    // Without filters these defaults select the whole text: from byte 0, with a negative length
    // meaning up to the end.
    int64_t pos = 0;
    int64_t len = -1;
};

Paging pagingOf(const VnCommand& command)
{
    Paging paging;
    for (const VnFilter* filter : command.filterList()) {
        // A filter without values leaves the default in place. Of several values only the first
        // counts, and a later filter of the same name overrides an earlier one.
        if (filter->values().isEmpty())
            continue;
        const VnString& value = filter->values().at(0)->name();
        if (filter->name() == VnString("pos"))
            paging.pos = value.toInt64();
        else if (filter->name() == VnString("len"))
            paging.len = value.toInt64();
    }
    return paging;
}

int32_t asInt32(int64_t value)
{
    // Pins an offset outside the 32-bit range to the nearest limit instead of letting it wrap:
    // 3000000000 becomes 2147483647. Only the position noted in the log is pinned; the reading
    // uses the 64-bit value.
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

VnLog* newLog(int32_t jobId, int32_t subId, int type, const VnString& host, const Paging& paging)
{
    auto* log = new VnLog;
    log->setJobId(jobId);
    log->setSubId(subId);
    log->setType(type);
    log->setPos(asInt32(paging.pos));
    RecordFields::assign(*log, kLogHost, host);
    return log;
}

const VnWork* itemNamed(const VnJob& job, const VnString& name)
{
    for (const VnWork* item : job.agenda()) {
        if (item->name() == name)
            return item;
    }
    return nullptr;
}

const VnSubjob* instanceOf(const VnJob& job, int32_t id)
{
    for (const VnSubjob* instance : job.subjobs()) {
        if (instance->id() == id)
            return instance;
    }
    return nullptr;
}

} // namespace

VnString JobLogs::page(const VnString& text, int64_t pos, int64_t len)
{
    const int64_t size = text.length();
    // With 10 bytes, pos -4 and len 3 give start 6 and end 9, so bytes 6 to 8. A pos of -20
    // reaches back past the beginning and is held at 0.
    const int64_t start = pos < 0 ? std::max<int64_t>(0, size + pos) : pos;
    // A start beyond the end has to leave here: with 10 bytes and start 12, the length worked out
    // below would be -2.
    if (start >= size || len == 0)
        return VnString();
    const int64_t end = len < 0 ? size : std::min(size, start + len);
    return VnString(text.constData() + start, int(end - start));
}

VnLogList JobLogs::read(const Model& model, const VnCommand& command, int type,
                        const QString& logRoot)
{
    const VnString root = toWire(logRoot);
    const Paging paging = pagingOf(command);
    VnLogList logs;

    for (const VnWorkId* work : command.workIdList()) {
        if (work->name().isEmpty())
            continue;
        const VnJob* job = model.job(work->id());
        const VnWork* item = job ? itemNamed(*job, work->name()) : nullptr;
        if (!item)
            continue;
        // The item's sections, cut as a client cuts them from the folder, then paged.
        VnCommand one;
        // The command holds this one item alone, so the first log read back is the one for it. It
        // gets its own copy of the work id, and the request's list stays as it was.
        one.workIdList().append(new VnWorkId(*work));
        VnLogList cut;
        vn_read_logs_from_directory(cut, root, one, type);
        const VnLog& sections = *cut.at(0);
        VnLog* log = newLog(work->id(), sections.subId(), type, item->host(), paging);
        log->setWorkName(work->name());
        log->appendData(page(sections.data(), paging.pos, paging.len));
        // Taken from the uncut sections, not from the page, so a client paging through the text
        // still learns the whole size.
        log->setFullSize(sections.fullSize());
        RecordFields::assign(*log, kLogWorkId, item->id());
        logs.append(log);
    }

    for (const VnJobId* id : command.jobIdList()) {
        const VnJob* job = model.job(id->id());
        const int32_t subId = std::max(id->subId(), 0);
        const VnSubjob* instance = job ? instanceOf(*job, subId) : nullptr;
        if (!instance)
            continue;
        VnLog* log = newLog(id->id(), subId, type, instance->host(), paging);
        const VnString path = vn_job_log_file(root, id->id(), subId, type);
        VnString text;
        // With len 0 the file is not read at all; its size is still reported below.
        if (paging.len != 0)
            vn_read_file_range(path, paging.pos, paging.len, text);
        log->appendData(text);
        log->setFullSize(vn_file_size(path));
        // The text belongs to the instance as a whole, so no agenda item's id applies.
        RecordFields::assign(*log, kLogWorkId, int32_t(-1));
        logs.append(log);
    }
    return logs;
}

} // namespace vornfarm
