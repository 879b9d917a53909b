/*
 * Hands log lines and agenda maps to a background thread that writes them in the order they were
 * queued. The public methods work out paths and text on the caller's thread and post a closure to
 * the Writer, of which each LogFolder has its own. The Writer's mutex guards its queue and flags;
 * a second, global mutex guards the set of live writers that drainAll() walks. Destruction takes
 * the writer out of that set, drains it and then joins its thread.
 */
#include "LogFolder.h"

#include "StateFiles.h"
#include "WireText.h"

#include "VnJob.h"
#include "VnLog.h"
#include "VnLogDirectory.h"
#include "VnTime.h"

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace vornfarm {

// Writes what it is handed, in order, on its own thread.
struct LogFolder::Writer
{
    // Guards queue, busy and stopping.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    bool stopping = false;
    std::set<int32_t> madeFolders; // writer thread only
    // Declared last because members are initialised in this order: run() starts at once and needs
    // the mutex, conditions, queue and flags to exist.
    std::thread thread;

    Writer()
        : thread([this] { run(); })
    {
    }
    ~Writer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so the thread cannot check the flag, miss the change and then
            // sleep through the notification. Work still queued is written before run() returns,
            // so the join waits for it.
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    void post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(work));
        }
        wake.notify_one();
    }
    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // An empty queue is not enough: the last piece of work leaves the queue before it is
        // written, and busy covers that gap.
        idle.wait(lock, [this] { return queue.empty() && !busy; });
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The condition is checked before sleeping, so work posted before the thread got here
            // is not missed.
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                idle.notify_all();
                return; // stopping, and everything is written
            }
            std::function<void()> work = std::move(queue.front());
            queue.pop_front();
            busy = true;
            // The lock is released while writing, so post() does not have to wait for the disk.
            lock.unlock();
            work();
            lock.lock();
            busy = false;
            if (queue.empty())
                idle.notify_all();
        }
    }
};

namespace {

// Every live writer, so that a reader of the files can drain them all.
std::mutex s_writersMutex;
std::set<LogFolder::Writer*>& liveWriters();

} // namespace

LogFolder::LogFolder(const QString& stateDir)
    : m_stateDir(stateDir)
    , m_root(StateFiles::logDir(stateDir))
    , m_writer(std::make_shared<Writer>())
{
    std::lock_guard<std::mutex> lock(s_writersMutex);
    liveWriters().insert(m_writer.get());
}

LogFolder::~LogFolder()
{
    {
        std::lock_guard<std::mutex> lock(s_writersMutex);
        // Taken out before draining, so drainAll() cannot reach a writer that is about to go. If
        // drainAll() is already running, it holds the mutex and the destructor waits for it.
        liveWriters().erase(m_writer.get());
    }
    // Queued closures use this object to make job folders, so they must finish while it is still
    // whole.
    m_writer->drain();
}

void LogFolder::drainAll()
{
    // Held until every writer is drained, so no LogFolder can be created or destroyed meanwhile.
    // Queued work must not call this: it would wait for itself to end.
    std::lock_guard<std::mutex> lock(s_writersMutex);
    for (Writer* writer : liveWriters())
        writer->drain();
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
    // The map belongs to the whole job, so -1 stands in place of an instance id.
    return fromWire(vn_job_log_file(toWire(m_root), jobId, -1, VnLog::Map));
}

bool LogFolder::createJobFolder(int32_t jobId) const
{
    return QDir().mkpath(jobFolder(jobId));
}

void LogFolder::instanceLine(int32_t jobId, int32_t subId, int type, int32_t stamp,
                             const QString& worker, int pid, const QString& text) const
{
    Writer* writer = m_writer.get();
    // Path and line are built here and stored in the closure, so the writer needs nothing of the
    // caller's later. The plain writer pointer is enough, as the closure runs only on that
    // writer's thread.
    m_writer->post(
        [this, writer, jobId, stamp, path = instanceLog(jobId, subId, type),
         line = worker + QLatin1Char('[') + QString::number(pid) + QStringLiteral("]: ") + text] {
            // A folder is made once; the writer is the only one that makes them while it runs.
            if (writer->madeFolders.insert(jobId).second)
                createJobFolder(jobId);
            StateFiles::appendLogLine(path, line, stamp);
        });
}

void LogFolder::writeMap(const VnJob& job) const
{
    // The text is made before posting because the job may change while the map waits in the queue.
    // Item "f7" with id 7, run by instance 0 of job 12 on w1, becomes the fields 12, 0, w1, f7 and
    // 7.
    QByteArray text;
    for (const VnWork* work : job.agenda()) {
        if (work->subId() < 0)
            continue;
        text += QByteArray::number(job.id()) + '\t' + QByteArray::number(work->subId()) + '\t' +
                QByteArray(work->host().constData(), work->host().length()) + '\t' +
                QByteArray(work->name().constData(), work->name().length()) + '\t' +
                QByteArray::number(work->id()) + '\n';
    }
    Writer* writer = m_writer.get();
    m_writer->post([this, writer, jobId = job.id(), text, path = mapFile(job.id())] {
        if (writer->madeFolders.insert(jobId).second)
            createJobFolder(jobId);
        replaceFile(path, text);
    });
}

void LogFolder::replaceFile(const QString& path, const QByteArray& text)
{
    // Replaced whole by a rename, so a reader never sees half a map; but not synced to disk:
    // it is rewritten at every frame a busy farm starts, and a sync each time costs dearly.
    const QString written = path + QStringLiteral(".new");
    QFile file(written);
    // A failed open or a short write drops the new file and leaves the previous map in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        file.close();
        QFile::remove(written);
        return;
    }
    file.close();
    // The system's rename is used because QFile::rename refuses to replace an existing file.
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(written);
}

void LogFolder::supervisorLine(int32_t stamp, const QString& text) const
{
    m_writer->post([path = StateFiles::supervisorLogFile(m_stateDir), text, stamp] {
        StateFiles::appendLogLine(path, text, stamp);
    });
}

void LogFolder::workerLine(int32_t stamp, const QString& worker, const QString& text) const
{
    m_writer->post([path = StateFiles::workerLogFile(m_stateDir),
                    line = worker + QStringLiteral(": ") + text,
                    stamp] { StateFiles::appendLogLine(path, line, stamp); });
}

namespace {

std::set<LogFolder::Writer*>& liveWriters()
{
    // Created on first use, so it exists even for a LogFolder constructed during static
    // initialisation.
    static std::set<LogFolder::Writer*> writers;
    return writers;
}

} // namespace

} // namespace vornfarm
