/*
 * Holds one output stream of all instances of a job, as lines in memory and as files in a
 * temporary folder, and cuts single works out of it. Both getters go through loadLocked, which
 * first asks for the log sizes and fetches the texts only when one is new or has grown; otherwise
 * the lines come from the files. The public calls that touch this state take m_mutex and keep it
 * during the requests, so a slow reply holds up other callers. loadLocked and the helpers below it
 * expect the lock to be held.
 */
#include "cache/pack/LogCacheable.h"

#include "cache/pack/TextFileCacheable.h"
#include "supervisor/record/VornJob.h"
#include "util/Assert.h"

#include "VnCommand.h"
#include "VnFilter.h"
#include "VnJobId.h"
#include "VnLog.h"
#include "VnRequests.h"

#include <QDebug>
#include <QRegularExpression>

namespace cache::pack {

namespace {

const QString kLogHeaderRule(40, QLatin1Char('-'));

QString logInstanceName(int jobId, int instanceId)
{
    return QStringLiteral("%1.%2").arg(jobId).arg(instanceId);
}

// Three lines naming the instance, put before its log in the panes and the files.
QString logHeader(int jobId, int instanceId)
{
    // No line break follows the last rule. loadInstanceLogs adds it, and the offsets in
    // indexWorkSections count on that.
    return kLogHeaderRule +
           QStringLiteral("\n  Job Instance: %1\n").arg(logInstanceName(jobId, instanceId)) +
           kLogHeaderRule;
}

const QRegularExpression& workStartPattern()
{
    // Multiline mode lets ^ and $ match at each line. "got work: 12:f5 - running" gives the work
    // name "f5".
    static const QRegularExpression pattern(
        QStringLiteral("(?<BOL>^.*got work: \\d+:)(?<workName>.*)(?<EOL> - running.*$)"),
        QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression& workEndPattern()
{
    // EOL takes the rest of the line, so a section includes the whole line that ends it.
    static const QRegularExpression pattern(
        QStringLiteral("(?<BOL>^.*requesting work for: \\d+\\.\\d+)(?<EOL>.*$)"),
        QRegularExpression::MultilineOption);
    return pattern;
}

QStringList splitLogLines(const QString& text)
{
    // Empty lines are kept so that joining the lines gives back the same text; the section offsets
    // depend on it.
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

} // namespace

LogCacheable::LogCacheable(std::shared_ptr<const type::VornJob> job,
                           const model::JobHistory& history, int stream)
    : m_job(std::move(job))
    , m_history(history)
    , m_stream(stream)
{
    exception::assertCondition(m_job != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid job passed to log cache"));
    m_tempDir.setAutoRemove(true);
    // The logs are requested right here, so building the entry waits for the replies.
    load();
}

LogCacheable::~LogCacheable() = default;

QString LogCacheable::cacheCategory()
{
    return QStringLiteral("JOB_LOG_CACHE");
}

QString LogCacheable::instanceFilePath(int instanceId) const
{
    // Job 7, instance 2 gives "vorn_7.2.err" for the error stream and "vorn_7.2.out" for any
    // other.
    return QStringLiteral("%1/vorn_%2.%3")
        .arg(m_tempDir.path(), logInstanceName(m_job->numericId, instanceId),
             m_stream == StandardError ? QStringLiteral("err") : QStringLiteral("out"));
}

void LogCacheable::load()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    loadLocked();
}

void LogCacheable::unload()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The sizes and work sections stay, so the next load can tell that nothing grew and skip the
    // fetch.
    m_instanceLines.clear();
    // The files' own copies go too, or nothing would be freed; the next load reads the files.
    for (const auto& file : qAsConst(m_instanceFiles))
        file->unload();
}

void LogCacheable::setHistory(const model::JobHistory& history)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_history = history;
}

bool LogCacheable::request(VnCommand& command, VnLogList& logs) const
{
    return m_stream == StandardError ? vn_request_stderr_logs(command, logs)
                                     : vn_request_stdout_logs(command, logs);
}

void LogCacheable::addInstances(VnCommand& command) const
{
    for (const type::VornSubJob& instance : m_job->subJobs) {
        auto* id = new VnJobId(m_job->numericId);
        id->setSubId(instance.id);
        command.jobIdList().append(id);
    }
}

void LogCacheable::checkLogSizes()
{
    VnCommand command;
    // No text is wanted here, only the fullSize of each log.
    command.filterList().append(new VnFilter("len", "0"));
    addInstances(command);
    VnLogList logs;
    request(command, logs);
    for (int index = 0; index < logs.count(); ++index) {
        const VnLog* log = logs.at(index);
        // A size is stored only with the log it belongs to: an instance whose fetch failed is
        // still unknown next time and is fetched again.
        const auto known = m_logSizes.constFind(log->subId());
        // A stored 500 against 800 now asks for a reload, while an equal or smaller size does not.
        // One such instance is enough to fetch the logs of all.
        if (known == m_logSizes.constEnd() || *known < log->fullSize())
            m_needsReload = true;
    }
}

// Returns the number of instances asked for, with 0 meaning that nothing is to be fetched. A job
// without instances gives 0 even when a reload is due.
int LogCacheable::buildLogCommand(VnCommand& command)
{
    exception::assertCondition(m_job != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid job"));
    checkLogSizes();
    if (!m_needsReload)
        return 0;
    command.filterList().append(new VnFilter("pos", "0"));
    command.filterList().append(new VnFilter("len", "-1"));
    addInstances(command);
    return m_job->subJobs.size();
}

void LogCacheable::loadLocked()
{
    VnCommand command;
    if (buildLogCommand(command) != 0) {
        // Must come before loadInstanceLogs, which fills the sections that this clears.
        if (m_job->todo > 0)
            initWorkLogs();
        VnLogList logs;
        request(command, logs);
        loadInstanceLogs(logs);
    } else {
        // Refills the lines after an unload. Instances without text have no file from
        // loadInstanceLogs.
        for (auto file = m_instanceFiles.constBegin(); file != m_instanceFiles.constEnd(); ++file)
            m_instanceLines[file.key()] = splitLogLines(file.value()->text());
    }
    // Cleared even when the fetch brought nothing. The stored sizes are then unchanged, so a later
    // size check asks again.
    m_needsReload = false;
}

void LogCacheable::initWorkLogs()
{
    m_workLogs.clear();
    for (const QString& work : m_history.workNames())
        m_workLogs.insert(work, {});
}

void LogCacheable::loadInstanceLogs(const VnLogList& logs)
{
    for (int index = 0; index < logs.count(); ++index) {
        const VnLog* log = logs.at(index);
        const int instanceId = log->subId();
        m_logSizes.insert(instanceId, log->fullSize());
        // Leaves an empty entry for an instance that has no text yet.
        m_instanceLines[instanceId].clear();
        if (log->fullSize() <= 0)
            continue;
        // The text ends at its first NUL byte.
        const QString text = QString::fromUtf8(log->data().constData());
        const QString header = logHeader(m_job->numericId, instanceId);
        const QString stored = header + QLatin1Char('\n') + text;
        m_instanceLines[instanceId] = splitLogLines(stored);
        m_instanceFiles.insert(
            instanceId, std::make_shared<TextFileCacheable>(instanceFilePath(instanceId), stored));
        if (m_job->todo > 0)
            indexWorkSections(instanceId, header, text);
    }
}

void LogCacheable::indexWorkSections(int instanceId, const QString& header, const QString& log)
{
    // Offsets are taken without the line break after the header and cut from the stored text,
    // which has it: a cut then starts with the line break before the work's first line.
    const QString search = header + log;
    // The stored text is longer by the one line break after the header.
    const int storedLength = search.size() + 1;
    auto starts = workStartPattern().globalMatch(search);
    while (starts.hasNext()) {
        const QRegularExpressionMatch start = starts.next();
        Section& section = m_workLogs[start.captured(QStringLiteral("workName"))][instanceId];
        // When an instance started the same work more than once, the last start replaces the
        // earlier ones.
        section = Section();
        section.start = start.capturedStart(QStringLiteral("BOL"));
        const QRegularExpressionMatch end = workEndPattern().match(search, section.start);
        // The extra 1 makes up for the shifted line break. A start at 150 and an end at 400 give
        // 251 characters: the break and the 250 of the section. Without an end line the section
        // runs to the end of the stored text.
        section.length = end.hasMatch() ? end.capturedEnd(QStringLiteral("EOL")) - section.start + 1
                                        : storedLength - section.start;
    }
}

QStringList LogCacheable::getInstanceLog(int instanceId)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    loadLocked();
    return m_instanceLines.value(instanceId);
}

QStringList LogCacheable::getWorkLog(const QString& workName, int instanceId)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    loadLocked();
    const auto work = m_workLogs.find(workName);
    if (work == m_workLogs.end()) {
        qDebug().noquote() << "no logs found for" << workName << "- returning empty log list";
        return {};
    }
    if (!m_history.workRanOnInstanceHistory().contains(workName)) {
        qDebug() << "work not found in workRanOnInstanceHistory";
        return {};
    }
    const Section section = (*work)[instanceId];
    const auto lines = m_instanceLines.constFind(instanceId);
    if (lines == m_instanceLines.constEnd() || lines->isEmpty())
        return {}; // an instance without text
    // The offsets count in the joined text, not in lines. As a cut starts with a line break, the
    // first line returned is empty: "\nA\nB" gives "", "A" and "B".
    return splitLogLines(lines->join(QLatin1Char('\n')).mid(section.start, section.length));
}

} // namespace cache::pack
