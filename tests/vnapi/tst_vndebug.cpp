/*
 * Checks the debug log's line format and locking, and the mutex's return codes. Log output is
 * captured from standard output, split at newlines and matched against a pattern built from the
 * local host name. A line made of several pieces has to be written between enter() and leave(),
 * which keeps other threads out until it is complete. The mutex cases use a second thread wherever
 * ownership matters, since the owning thread can take a recursive lock again at will.
 */
#include "StdoutCapture.h"
#include "VnDebug.h"
#include "VnMutex.h"

#include <QtTest>

#include <future>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

QByteArray localHostName()
{
    // Zero filling together with the size less one guarantees a terminator, even when a long name
    // is cut.
    char name[1024] = {};
    gethostname(name, sizeof name - 1);
    return QByteArray(name);
}

// The prefix of a line written now by this process, as a pattern.
QRegularExpression linePattern(const QByteArray& message)
{
    // Both values are escaped because dots in a host name or message would match any character.
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the host name is
    // left alone.
    return QRegularExpression(
        QStringLiteral("^\\[(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]?, "
                       "[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}\\] %1\\[[0-9]+\\]: %2$")
            .arg(QRegularExpression::escape(QString::fromUtf8(localHostName())),
                 QRegularExpression::escape(QString::fromUtf8(message))));
}

} // namespace

class TestVnDebug : public QObject
{
    Q_OBJECT

private slots:
    void prefixFormat_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<long>("thread");
        QTest::addColumn<QByteArray>("prefix");
        // The day and hour are not padded, while minutes and seconds take two digits: 9, 5, 2
        // becomes 9:05:02. The L suffix matches the column's type, which Qt Test checks.
        QTest::newRow("morning") << 2021 << 3 << 7 << 9 << 5 << 2 << 4312L
                                 << QByteArray("[Mar 7, 2021 9:05:02] render-host[4312]: ");
        QTest::newRow("midnight") << 2030 << 1 << 1 << 0 << 0 << 0 << 1L
                                  << QByteArray("[Jan 1, 2030 0:00:00] render-host[1]: ");
        QTest::newRow("evening") << 1999 << 12 << 31 << 23 << 59 << 59 << 98765L
                                 << QByteArray("[Dec 31, 1999 23:59:59] render-host[98765]: ");
    }

    void prefixFormat()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(long, thread);
        QFETCH(QByteArray, prefix);
        std::tm time{};
        // std::tm counts years from 1900 and months from 0, so March 2021 is stored as 121 and 2.
        time.tm_year = year - 1900;
        time.tm_mon = month - 1;
        time.tm_mday = day;
        time.tm_hour = hour;
        time.tm_min = minute;
        time.tm_sec = second;
        QCOMPARE(text(VnDebug::formatPrefix(time, "render-host", thread)), prefix);
    }

    void lineGoesToStandardOutput()
    {
        StdoutCapture capture;
        // line() adds the newline itself, whereas the pieces written through prefix() have to
        // bring their own.
        VnDebug::line("ERROR: unable to receive from supervisor - blank message.");
        VnDebug& log = VnDebug::log();
        log.enter();
        log.prefix() << VnString("pieces ") << "and " << int32_t(-42) << "\n";
        log.leave();
        const QList<QByteArray> lines = capture.finish().split('\n');
        // Two lines each ending in a newline split into three parts, the last of them empty.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().isEmpty());
        const QString first = QString::fromUtf8(lines[0]);
        QVERIFY2(linePattern("ERROR: unable to receive from supervisor - blank message.")
                     .match(first)
                     .hasMatch(),
                 qPrintable(first));
        QVERIFY2(linePattern("pieces and -42").match(QString::fromUtf8(lines[1])).hasMatch(),
                 lines[1].constData());
        // The number in brackets is the kernel's id of the writing thread, not the process id, so
        // it is fetched by system call on this same thread.
        const QByteArray threadTag =
            "[" + QByteArray::number(qlonglong(syscall(SYS_gettid))) + "]: ";
        QVERIFY(lines[0].contains(threadTag));
    }

    // Lines written piece by piece from several threads must never mix.
    void concurrentLinesStayWhole()
    {
        constexpr int kThreads = 4;
        constexpr int kLines = 200;
        StdoutCapture capture;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value, since the loop changes t while earlier
            // writers are still running.
            writers.emplace_back([t] {
                VnDebug& log = VnDebug::log();
                for (int i = 0; i < kLines; ++i) {
                    log.enter();
                    log.prefix() << "writer " << int32_t(t) << " line " << int32_t(i) << " end"
                                 << "\n";
                    log.leave();
                }
            });
        }
        // All writers must finish before the capture is read, or lines would be missing from the
        // 800 expected.
        for (std::thread& writer : writers)
            writer.join();
        const QList<QByteArray> lines = capture.finish().split('\n');
        QCOMPARE(lines.size(), kThreads * kLines + 1);
        // The anchors and the closing "end" make a line fail if another thread's piece lands
        // inside it or a newline goes astray.
        const QRegularExpression pattern(
            QStringLiteral("^\\[[^\\]]+\\] .+\\[[0-9]+\\]: writer [0-3] line [0-9]+ end$"));
        for (int i = 0; i < kThreads * kLines; ++i)
            QVERIFY2(pattern.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
    }

    void mutexIsRecursive()
    {
        VnMutex mutex;
        QCOMPARE(mutex.lock(), 0);
        QCOMPARE(mutex.lock(), 0);
        QCOMPARE(mutex.tryLock(), 0);
        // A successful tryLock() counts as a level too, so three unlocks are needed to balance the
        // three acquisitions.
        QCOMPARE(mutex.unlock(), 0);
        QCOMPARE(mutex.unlock(), 0);
        QCOMPARE(mutex.unlock(), 0);
        // fully released: another thread gets it at once
        QCOMPARE(std::async(std::launch::async,
                            [&mutex] {
                                // The attempt runs on another thread because this one would
                                // succeed even if a level were still held. It also unlocks there,
                                // as the release belongs to the thread that took the lock.
                                const int got = mutex.tryLock();
                                if (got == 0)
                                    mutex.unlock();
                                return got;
                            })
                     .get(),
                 0);
    }

    void tryLockHeldElsewhereFailsAtOnce()
    {
        VnMutex& mutex = VnMutex::library();
        std::promise<void> held;
        std::promise<void> release;
        std::thread holder([&] {
            mutex.lock();
            held.set_value();
            release.get_future().wait();
            mutex.unlock();
        });
        // Waiting here ensures that the holder owns the mutex before the attempt; otherwise
        // tryLock() could win the race and return 0.
        held.get_future().wait();
        // a waiting tryLock would never return: the holder waits for us
        const int result = mutex.tryLock();
        release.set_value();
        holder.join();
        QCOMPARE(result, 1);
        // The mutex is shared through library(), so this confirms that it is free again, and the
        // unlock leaves it that way for later users.
        QCOMPARE(mutex.tryLock(), 0);
        mutex.unlock();
    }
};

QTEST_APPLESS_MAIN(TestVnDebug)
#include "tst_vndebug.moc"
