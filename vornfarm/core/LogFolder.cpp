#include "LogFolder.h"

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

LogFolder::LogFolder(const QString& stateDir)
    : m_stateDir(stateDir)
    , m_root(StateFiles::logDir(stateDir))
{
}

QString LogFolder::jobFolder(int32_t jobId) const
{
    return fromWire(vn_job_log_directory(toWire(m_root), jobId));
}

QString LogFolder::instanceLog(int32_t jobId, int32_t subId, int type) const
{
    return fromWire(vn_job_log_file(toWire(m_root), jobId, subId, type));
}

QString LogFolder::mapFile(int32_t jobId) const
{
    return fromWire(vn_job_log_file(toWire(m_root), jobId, -1, VnLog::Map));
}

bool LogFolder::createJobFolder(int32_t jobId) const
{
    return QDir().mkpath(jobFolder(jobId));
}

void LogFolder::instanceLine(int32_t jobId, int32_t subId, int type, int32_t stamp,
                             const QString& worker, int pid, const QString& text) const
{
    createJobFolder(jobId);
    StateFiles::appendLogLine(
        instanceLog(jobId, subId, type),
        worker + QLatin1Char('[') + QString::number(pid) + QStringLiteral("]: ") + text, stamp);
}

void LogFolder::writeMap(const VnJob& job) const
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

void LogFolder::supervisorLine(int32_t stamp, const QString& text) const
{
    StateFiles::appendLogLine(StateFiles::supervisorLogFile(m_stateDir), text, stamp);
}

void LogFolder::workerLine(int32_t stamp, const QString& worker, const QString& text) const
{
    StateFiles::appendLogLine(StateFiles::workerLogFile(m_stateDir),
                              worker + QStringLiteral(": ") + text, stamp);
}

} // namespace vornfarm
