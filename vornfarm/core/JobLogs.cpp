#include "JobLogs.h"

#include "StateFiles.h"
#include "WireText.h"

#include "VnJob.h"
#include "VnLog.h"
#include "VnLogDirectory.h"
#include "VnTime.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace vornfarm {

JobLogs::JobLogs(const QString& stateDir)
    : m_stateDir(stateDir)
    , m_root(StateFiles::logDir(stateDir))
{
}

QString JobLogs::jobFolder(int32_t jobId) const
{
    return fromWire(vn_job_log_directory(toWire(m_root), jobId));
}

QString JobLogs::instanceLog(int32_t jobId, int32_t subId, int type) const
{
    return fromWire(vn_job_log_file(toWire(m_root), jobId, subId, type));
}

QString JobLogs::mapFile(int32_t jobId) const
{
    return fromWire(vn_job_log_file(toWire(m_root), jobId, -1, VnLog::Map));
}

bool JobLogs::createJobFolder(int32_t jobId) const
{
    return QDir().mkpath(jobFolder(jobId));
}

QString JobLogs::stampText(int32_t stamp)
{
    VnTime time;
    time.setValue(stamp);
    return fromWire(time.toString());
}

void JobLogs::append(const QString& path, const QString& line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

void JobLogs::instanceLine(int32_t jobId, int32_t subId, int type, int32_t stamp,
                           const QString& worker, int pid, const QString& text) const
{
    createJobFolder(jobId);
    append(instanceLog(jobId, subId, type),
           QLatin1Char('[') + stampText(stamp) + QStringLiteral("] ") + worker + QLatin1Char('[') +
               QString::number(pid) + QStringLiteral("]: ") + text);
}

void JobLogs::writeMap(const VnJob& job) const
{
    QByteArray text;
    for (const VnWork* work : job.agenda()) {
        if (work->subId() < 0)
            continue;
        text += QByteArray::number(job.id()) + '\t' + QByteArray::number(work->subId()) + '\t' +
                QByteArray(work->host().constData(), work->host().length()) + '\t' +
                QByteArray(work->name().constData(), work->name().length()) + '\t' +
                QByteArray::number(work->id()) + '\n';
    }
    createJobFolder(job.id());
    QSaveFile file(mapFile(job.id()));
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
}

void JobLogs::supervisorLine(int32_t stamp, const QString& text) const
{
    append(StateFiles::supervisorLogFile(m_stateDir),
           QLatin1Char('[') + stampText(stamp) + QStringLiteral("] ") + text);
}

void JobLogs::workerLine(int32_t stamp, const QString& worker, const QString& text) const
{
    append(StateFiles::workerLogFile(m_stateDir), QLatin1Char('[') + stampText(stamp) +
                                                      QStringLiteral("] ") + worker +
                                                      QStringLiteral(": ") + text);
}

} // namespace vornfarm
