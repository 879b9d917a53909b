#pragma once

// A file whose name keeps trading places with a FIFO's, as anyone who may write its folder can
// make it: renameat2(RENAME_EXCHANGE) in a loop on a thread of its own. A reader that checks the
// name and then opens it again may open the FIFO and wait there for good. Calls run through
// call() are timed: one still running after the limit counts as blocked, and the watchdog lets
// it go (it opens the FIFO for writing and closes it, so the reader sees end of file), so the
// test fails instead of hanging.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fixture {

class SwappedPath
{
public:
    using Clock = std::chrono::steady_clock;

    // `path` names the real file; a FIFO is made at `fifo` and the two trade places from now on.
    SwappedPath(const QString& path, const QString& fifo,
                std::chrono::milliseconds limit = std::chrono::seconds(1))
        : m_path(QFile::encodeName(path))
        , m_fifo(QFile::encodeName(fifo))
        , m_limit(limit)
    {
        if (::mkfifo(m_fifo.constData(), 0600) != 0 || !exchange())
            return;
        // As fast as it goes, without yielding: a trade then falls between a reader's check and
        // its opening again within a few dozen calls.
        m_swapper = std::thread([this] {
            while (!m_stop.load() && exchange()) {
            }
        });
        m_watchdog = std::thread([this] { watch(); });
    }

    ~SwappedPath()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_swapper.joinable())
            m_swapper.join();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

    // Whether the names traded places at least once, and go on doing so.
    bool swapping() const { return m_swaps.load() > 0 && m_error.load() == 0; }
    int error() const { return m_error.load(); }
    int blocked() const { return m_blocked.load(); }

    // Waits until the names traded places again: the calls of a test then meet both states
    // however the threads are scheduled. False when they stopped trading.
    bool nextSwap() const
    {
        const int seen = m_swaps.load();
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(30);
        while (m_swaps.load() == seen) {
            if (m_error.load() != 0 || Clock::now() > limit)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    template<typename Call> void call(Call&& run)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = true;
            m_counted = false;
            m_started = Clock::now();
        }
        m_changed.notify_all();
        run();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
        }
        m_changed.notify_all();
    }

private:
    bool exchange()
    {
        if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, m_fifo.constData(),
                        RENAME_EXCHANGE) == 0) {
            ++m_swaps;
            return true;
        }
        m_error = errno;
        return false;
    }

    // A writer that comes and goes ends every reader waiting on the FIFO, under either name.
    void release() const
    {
        for (const QByteArray& name : {m_path, m_fifo}) {
            struct stat info
            {
            };
            if (::lstat(name.constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
                continue;
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_running) {
                m_changed.wait(lock);
                continue;
            }
            if (Clock::now() - m_started < m_limit) {
                m_changed.wait_until(lock, m_started + m_limit);
                continue;
            }
            if (!m_counted) {
                m_counted = true;
                ++m_blocked;
            }
            lock.unlock();
            release();
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    const QByteArray m_path;
    const QByteArray m_fifo;
    const std::chrono::milliseconds m_limit;
    std::atomic<int> m_swaps{0};
    std::atomic<int> m_error{0};
    std::atomic<int> m_blocked{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    bool m_counted = false;
    Clock::time_point m_started;
    std::thread m_swapper;
    std::thread m_watchdog;
};

} // namespace fixture
