/*
 * Builds the paths of job logs under a log root and reads logs from there into VnLog objects. A
 * job's log is read as a range of its file. An agenda item has no file of its own: the job's map
 * file tells which instance ran it, and its sections are then picked out of that instance's log.
 * Files are read anew on each call; nothing is cached.
 */
#include "VnLogDirectory.h"

#include "VnFileSystem.h"
#include "VnRegex.h"
#include "VnSplit.h"

#include <algorithm>

namespace {

// The extension completes the file name in vn_job_log_file(). An unknown type gives an empty one,
// so that name ends in the dot.
const char* logExtension(int32_t type)
{
    switch (type) {
    case VnLog::StandardOutput:
        return "out";
    case VnLog::StandardError:
        return "err";
    case VnLog::Status:
        return "sts";
    case VnLog::History:
        return "hst";
    case VnLog::JobArchive:
        return "qja";
    case VnLog::Accounting:
        return "acc";
    case VnLog::Callbacks:
        return "cb";
    case VnLog::ExpandedArchive:
        return "xja";
    case VnLog::Mail:
        return "mail";
    case VnLog::Map:
        return "map";
    default:
        return "";
    }
}

// The lines of text, each with its line feed.
void splitLines(const VnString& text, VnStringList& lines)
{
    const char* chars = text.constData();
    const int length = text.length();
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (chars[i] == '\n') {
            lines.append(new VnString(chars + start, i + 1 - start));
            start = i + 1;
        }
    }
    // Text after the last line feed is a line too: "a\nb" gives "a\n" and "b", while "a\n" gives
    // just one line.
    if (start < length)
        lines.append(new VnString(chars + start, length - start));
}

// A line without its line end and without carriage returns.
VnString bareLine(const VnString& line)
{
    VnString out;
    for (int i = 0; i < line.length(); ++i) {
        if (line.at(i) != '\r' && line.at(i) != '\n')
            out += line.at(i);
    }
    return out;
}

// The instance that ran an agenda item, from the job's map file; -1 when none
// is listed.
int32_t instanceOfWork(const VnString& logRoot, int32_t jobId, const VnString& workName)
{
    VnStringList lines;
    // The map type has bit 8 set, so the -1 passed as instance does not show in the file name.
    splitLines(vn_read_file(vn_job_log_file(logRoot, jobId, -1, VnLog::Map)), lines);
    for (VnString* line : lines) {
        VnStringList items;
        // The line end must go before splitting, or it would stay on the last column and the name
        // could not match when it stands there.
        vn_split_tabs(bareLine(*line), items);
        // The second column is the instance and the fourth the agenda item's name. Lines with
        // fewer than four columns are skipped, and the first match wins.
        if (items.count() >= 4 && *items.at(3) == workName)
            return items.at(1)->toInt();
    }
    return -1;
}

// The sections of a log that an agenda item's "got work" lines open, at most
// maxLines lines when maxLines is 1 or more.
VnString sectionsOfWork(const VnString& logText, const VnString& workName, int64_t maxLines)
{
    // The group takes the name between the number's colon and the blank before a hyphen: "got
    // work: 12:frame7 - x" yields "frame7".
    VnRegex gotWork("got work:\\s*\\d+:(.+)\\s+-");
    VnStringList lines;
    splitLines(logText, lines);
    VnString sections;
    bool inSection = false;
    int64_t taken = 0;
    for (VnString* line : lines) {
        VnStringList captures;
        // Each "got work" line decides anew: one with this name opens a section and is itself
        // included, one with another name closes it. Other lines keep the present state, so an
        // item that was run twice yields both sections joined.
        if (gotWork.match(*line, captures))
            inSection = captures.count() > 0 && *captures.at(0) == workName;
        if (!inSection)
            continue;
        sections += *line;
        if (maxLines >= 1 && ++taken >= maxLines)
            break;
    }
    return sections;
}

// Rounds down, also below zero, where % alone would round towards zero: 12345 gives 12000, -1
// gives -(1000 / 1000) * 1000 = -1000.
int32_t floorToThousand(int32_t value)
{
    const int64_t v = value;
    return int32_t(v >= 0 ? v - v % 1000 : -((-v + 999) / 1000) * 1000);
}

} // namespace

VnString vn_job_log_directory(const VnString& logRoot, int32_t jobId)
{
    // Job 12345 under "/logs" gives "/logs/job/12000/12345".
    VnString directory(logRoot);
    directory += "/job/";
    directory += floorToThousand(jobId);
    directory += '/';
    directory += jobId;
    return directory;
}

VnString vn_job_log_file(const VnString& logRoot, int32_t jobId, int32_t subId, int32_t type)
{
    VnString path = vn_job_log_directory(logRoot, jobId);
    path += '/';
    path += jobId;
    // Types 1 to 3 lack bit 8 and name the instance: standard output of job 12345, instance 2, is
    // "12345_2.out", while its map is "12345.map".
    if (!(type & 8)) {
        path += '_';
        path += subId;
    }
    path += '.';
    path += logExtension(type);
    return path;
}

bool vn_log_directory_exists(const VnString& logRoot, const VnCommand& command)
{
    // Looks at the job ids alone; a command that names only agenda items gives false.
    for (const VnJobId* job : command.jobIdList()) {
        if (vn_directory_exists(vn_job_log_directory(logRoot, job->id())))
            return true;
    }
    return false;
}

void vn_read_logs_from_directory(VnLogList& out, const VnString& logRoot, const VnCommand& command,
                                 int type)
{
    // Without filters reading starts at 0 and the length is -1, which sectionsOfWork() takes as no
    // limit. A filter's first value counts, and a later filter of the same name replaces an
    // earlier one.
    int64_t start = 0;
    int64_t length = -1;
    for (const VnFilter* filter : command.filterList()) {
        if (filter->values().count() == 0)
            continue;
        const VnString& value = filter->values().at(0)->name();
        if (filter->name() == VnString("pos"))
            start = value.toInt64();
        else if (filter->name() == VnString("len"))
            length = value.toInt64();
    }

    for (const VnWorkId* work : command.workIdList()) {
        if (work->name().isEmpty())
            continue;
        auto* log = new VnLog;
        log->setJobId(work->id());
        log->setWorkName(work->name());
        log->setType(type);
        // The instance has to be set before the path is built, since the path takes it from the
        // log.
        log->setSubId(instanceOfWork(logRoot, work->id(), work->name()));
        const VnString path = vn_job_log_file(logRoot, log->jobId(), log->subId(), type);
        // For agenda items the length counts lines, including the "got work" lines.
        log->appendData(sectionsOfWork(vn_read_file(path), work->name(), length));
        log->setPos(int32_t(start));
        // The size is that of the instance's whole file, not of the sections taken from it.
        log->setFullSize(vn_file_size(path));
        out.append(log);
    }

    for (const VnJobId* job : command.jobIdList()) {
        auto* log = new VnLog;
        log->setJobId(job->id());
        // A sub id of -1, the whole job, becomes 0, so instance 0 is read for the types that have
        // one file per instance.
        log->setSubId(std::max(job->subId(), 0));
        log->setType(type);
        log->setPos(int32_t(start));
        const VnString path = vn_job_log_file(logRoot, log->jobId(), log->subId(), type);
        VnString text;
        vn_read_file_range(path, start, length, text);
        // Going through appendData() puts the text under the join limit as well.
        log->appendData(text);
        log->setFullSize(vn_file_size(path));
        out.append(log);
    }
}
