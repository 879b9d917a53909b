#pragma once

#include <QString>
#include <cstdint>

class VnJob;

namespace vornfarm {

// The supervisor's log folder as clients read it: per job a folder with each instance's
// standard output and error and the map of agenda items to instances, plus the supervisor
// and worker logs. Every line ends with a line feed, so every file does too.
class LogFolder
{
public:
    explicit LogFolder(const QString& stateDir);

    QString root() const { return m_root; }
    QString jobFolder(int32_t jobId) const;
    // type: VnLog::StandardOutput or VnLog::StandardError.
    QString instanceLog(int32_t jobId, int32_t subId, int type) const;
    QString mapFile(int32_t jobId) const;

    bool createJobFolder(int32_t jobId) const;
    // "[<time>] <worker>[<pid>]: <text>" appended to an instance's log.
    void instanceLine(int32_t jobId, int32_t subId, int type, int32_t stamp, const QString& worker,
                      int pid, const QString& text) const;
    // One line per agenda item that ran: job, instance, worker, name and id, tab-separated.
    void writeMap(const VnJob& job) const;
    void supervisorLine(int32_t stamp, const QString& text) const;
    void workerLine(int32_t stamp, const QString& worker, const QString& text) const;

private:
    QString m_stateDir;
    QString m_root;
};

} // namespace vornfarm
