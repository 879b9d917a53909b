#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class VnJob;

namespace vornfarm {

// The supervisor's log folder as clients read it: per job a folder with each instance's
// standard output and error and the map of agenda items to instances, plus the supervisor
// and worker logs. Every line ends with a line feed, so every file does too.
//
// Lines and maps are written in order on a thread of their own, so that a busy tick does not
// wait for the disk; whoever reads the files drains the writers first.
class LogFolder
{
public:
    explicit LogFolder(const QString& stateDir);
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Waits until every line and map handed to any log folder so far is on disk.
    static void drainAll();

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

    struct Writer;

private:
    static void replaceFile(const QString& path, const QByteArray& text);

    QString m_stateDir;
    QString m_root;
    std::shared_ptr<Writer> m_writer;
};

} // namespace vornfarm
