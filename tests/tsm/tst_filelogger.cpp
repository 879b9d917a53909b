/*
 * Drives the file logger through real files: line format, rotation by size and count, trimming,
 * and behaviour under re-entry and threads. The preferences for count and size are set before a
 * logger is built, and each test gets a fresh folder, so the names found there tell what was kept,
 * renamed or deleted. Most tests talk to a FileLogger directly, while two go through the static
 * LogManager and switch it off when they finish. Rotated names carry the time to the second, so
 * the tests accept a small window around the call.
 */
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "logging/FileLoggers.h"
#include "logging/LogManager.h"
#include "logging/pack/FileLogger.h"
#include "util/Constants.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <atomic>

#include <thread>
#include <vector>

using logging::pack::FileLogger;

namespace {

// Placeholders are level, file, line and text, in that order. They become part of a regular
// expression, so callers escape dots and other special characters or pass patterns on purpose.
const QString kLinePattern =
    QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} %1 \\(%2:%3\\): %4$");

// A file that cannot be opened reads as empty text, the same as an empty file. Where the
// difference matters, the tests check the folder's list or QFile::exists().
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A failed check inside this helper marks the test as failed but returns only from the helper; the
// caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Numbered lines of about 100 bytes until the text passes the size.
QByteArray numberedLines(qint64 size)
{
    QByteArray bytes;
    // Stops at the first line that passes the size, so the result exceeds it by at most one line.
    // The running number makes each line unique, which exposes lines that are lost or moved.
    for (int n = 0; bytes.size() <= size; ++n)
        bytes += QByteArray("line ") + QByteArray::number(n) + ' ' + QByteArray(90, 'x') + '\n';
    return bytes;
}

// The rotated name of the present second, or of the one before (a second may pass meanwhile).
QStringList rotatedNamesAround(const QDateTime& start, const QDateTime& end)
{
    QStringList names;
    // Steps through whole seconds with one to spare on either side. A call from 12:00:05.2 to
    // 12:00:05.3 accepts the names for seconds 04, 05 and 06.
    for (QDateTime time = start.addSecs(-1); time <= end.addSecs(1); time = time.addSecs(1))
        names << QStringLiteral("vornUI_%1.log")
                     .arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
    return names;
}

} // namespace

class TestFileLogger : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settingsFolder;
    // Replaced in init(), which deletes the previous folder along with its files, so no test sees
    // the logs of another.
    std::unique_ptr<QTemporaryDir> m_logFolder;

    QString logPath() const { return m_logFolder->filePath(QStringLiteral("vornUI.log")); }
    QStringList logFolderFiles() const
    {
        return QDir(m_logFolder->path()).entryList(QDir::Files, QDir::Name);
    }

    static void setRotation(int count, int sizeMiB)
    {
        config::ConfigManager::get(UI_LOGFILE_COUNT)->setValue(count);
        config::ConfigManager::get(UI_MAX_LOGFILE_SIZE)->setValue(sizeMiB);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsFolder.isValid());
        // Passed like a command line, with the program name first. This runs before init() touches
        // a preference, so the settings file in the temporary folder is already chosen by then.
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_settingsFolder.filePath(QStringLiteral("settings.json"))});
    }

    void init()
    {
        m_logFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_logFolder->isValid());
        // The default for tests that set nothing themselves: three files of 3 MiB, far more than
        // they write.
        setRotation(3, 3);
    }

    void readsTheRotationPreferences()
    {
        setRotation(4, 5);
        const FileLogger logger(logPath());
        QCOMPARE(logger.count(), 4);
        QCOMPARE(logger.limit(), qint64(5) * 1048576);
    }

    void sizesBeyondThirtyTwoBitsKeepTheirMeaning()
    {
        // 4096 MiB are 4294967296 bytes, exactly 2^32. A multiplication in 32 bits would give 0,
        // and each file with content would then count as too large.
        setRotation(2, 4096);
        QCOMPARE(FileLogger(logPath()).limit(), qint64(4096) * 1048576);
    }

    void lineFormat_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("printedLevel");

        // The level column is always eight characters wide: shorter names are filled with blanks
        // and longer ones lose their end, as CE_PERF_TESTS becomes CE_PERF_.
        QTest::newRow("VERBOSE is padded") << "VERBOSE"
                                           << "VERBOSE ";
        QTest::newRow("CRITICAL fills the width") << "CRITICAL"
                                                  << "CRITICAL";
        QTest::newRow("CE_PERF_TESTS is cut") << "CE_PERF_TESTS"
                                              << "CE_PERF_";
        QTest::newRow("INFO") << "INFO"
                              << "INFO    ";
    }

    void lineFormat()
    {
        QFETCH(QString, level);
        QFETCH(QString, printedLevel);
        FileLogger logger(logPath());
        logger.log(level, QStringLiteral("Loaded 3 jobs: 100%"),
                   QStringLiteral("/src/vornui/L2/model/JobModel.cpp"), 12);

        const QString text = readFile(logPath());
        QVERIFY(text.endsWith('\n'));
        const QString line = text.chopped(1);
        QVERIFY2(!line.contains('\n'), qPrintable(text));
        // The arg() overload with several values replaces the placeholders in one pass, so the
        // percent sign in the message is not searched again. The file is expected without its
        // folders, although log() received a full path.
        const QRegularExpression pattern(kLinePattern.arg(
            QRegularExpression::escape(printedLevel), QStringLiteral("JobModel\\.cpp"),
            QStringLiteral("12"), QStringLiteral("Loaded 3 jobs: 100%")));
        QVERIFY2(pattern.match(line).hasMatch(), qPrintable(line));
    }

    void everyLineIsAppended()
    {
        FileLogger logger(logPath());
        logger.log(LOG_LEVEL_INFO, QStringLiteral("first"), QStringLiteral("a.cpp"), 1);
        logger.log(LOG_LEVEL_INFO, QString::fromUtf8("zweite \xc3\xbc"), QStringLiteral("a.cpp"),
                   2);
        const QStringList lines = readFile(logPath()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("(a.cpp:1): first")));
        QVERIFY(lines.at(1).endsWith(QString::fromUtf8("(a.cpp:2): zweite \xc3\xbc")));
    }

    void countZeroWritesNothing()
    {
        // A count of zero turns writing off altogether; the file is not even created.
        setRotation(0, 3);
        FileLogger logger(logPath());
        logger.log(LOG_LEVEL_INFO, QStringLiteral("lost"), QStringLiteral("a.cpp"), 1);
        QVERIFY(!QFile::exists(logPath()));
    }

    // The count includes the file being written. With a count of 3, three old rotated files plus
    // the new one make four, of which two may stay beside vornUI.log, so the files of January 1
    // and 2 go.
    void rotationKeepsTheNewestFiles()
    {
        // Older rotated files, a file of another base and one of another pattern.
        const QStringList old = {"vornUI_20200101_000000.log", "vornUI_20200102_000000.log",
                                 "vornUI_20200103_000000.log"};
        for (const QString& name : old)
            writeFile(m_logFolder->filePath(name), "old\n");
        writeFile(m_logFolder->filePath("other_20200101_000000.log"), "other\n");
        writeFile(m_logFolder->filePath("vornUI.log.bak"), "backup\n");

        setRotation(3, 1);
        // Built while no log exists, so the rotation seen below must come from log() and not from
        // the constructor.
        FileLogger logger(logPath());
        const QByteArray big = numberedLines(FileLogger::BYTES_PER_MIB);
        writeFile(logPath(), big);

        const QDateTime before = QDateTime::currentDateTime();
        logger.log(LOG_LEVEL_INFO, QStringLiteral("after rotation"), QStringLiteral("a.cpp"), 7);
        const QDateTime after = QDateTime::currentDateTime();

        const QStringList files = logFolderFiles();
        QStringList rotated;
        for (const QString& name : files) {
            // The underscore keeps vornUI.log and vornUI.log.bak out of the count.
            if (name.startsWith(QStringLiteral("vornUI_")))
                rotated << name;
        }
        QCOMPARE(rotated.size(), 2);
        // The timestamps sort by name in order of time, so the first entry is the oldest survivor
        // and the last one is the file just rotated.
        QCOMPARE(rotated.first(), QStringLiteral("vornUI_20200103_000000.log"));
        QVERIFY2(rotatedNamesAround(before, after).contains(rotated.last()),
                 qPrintable(rotated.last()));
        // Rotation moves the content as a whole, without a byte changed or the new message mixed
        // in.
        QCOMPARE(readFile(m_logFolder->filePath(rotated.last())).toUtf8(), big);
        QVERIFY(files.contains(QStringLiteral("other_20200101_000000.log")));
        QVERIFY(files.contains(QStringLiteral("vornUI.log.bak")));

        // The message that triggers the rotation opens the new file, so the size is checked before
        // the line is written.
        const QStringList current = readFile(logPath()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(current.size(), 1);
        QVERIFY(current.first().endsWith(QStringLiteral("(a.cpp:7): after rotation")));
    }

    void noRotationWithinTheLimit()
    {
        setRotation(3, 1);
        FileLogger logger(logPath());
        // Exactly the limit of 1048576 bytes, which still counts as within it. The new line then
        // takes the file past the limit, but that matters only to a later check.
        writeFile(logPath(), QByteArray(FileLogger::BYTES_PER_MIB, 'x'));
        logger.log(LOG_LEVEL_INFO, QStringLiteral("still here"), QStringLiteral("a.cpp"), 1);
        QCOMPARE(logFolderFiles(), QStringList{"vornUI.log"});
    }

    void constructionRotatesAnOversizedFile()
    {
        writeFile(logPath(), numberedLines(FileLogger::BYTES_PER_MIB));
        setRotation(2, 1);
        const QDateTime before = QDateTime::currentDateTime();
        FileLogger logger(logPath());
        const QDateTime after = QDateTime::currentDateTime();
        const QStringList files = logFolderFiles();
        // Only the rotated file remains: the constructor moves the old log away, and no vornUI.log
        // appears until a line is logged.
        QCOMPARE(files.size(), 1);
        QVERIFY2(rotatedNamesAround(before, after).contains(files.first()),
                 qPrintable(files.first()));
    }

    // With a count of 1 there is no room for rotated files. The constructor deletes those it finds
    // and shortens the log itself, keeping its end.
    void countOneTrimsToTheLastWholeLines()
    {
        for (const char* name : {"vornUI_20200101_000000.log", "vornUI_20200102_000000.log"})
            writeFile(m_logFolder->filePath(name), "old\n");
        const QByteArray big = numberedLines(FileLogger::BYTES_PER_MIB + 4096);
        writeFile(logPath(), big);

        setRotation(1, 1);
        FileLogger logger(logPath());

        QCOMPARE(logFolderFiles(), QStringList{"vornUI.log"});
        const QByteArray trimmed = readFile(logPath()).toUtf8();
        QVERIFY(trimmed.size() <= FileLogger::BYTES_PER_MIB);
        // The cut may cost at most part of one line. Lines here are about 100 bytes long, so 200
        // leaves a margin.
        QVERIFY(trimmed.size() > FileLogger::BYTES_PER_MIB - 200);
        QVERIFY(trimmed.startsWith("line "));
        QVERIFY(big.endsWith(trimmed));
        // The byte just before the kept part must be a line break, which proves that the cut fell
        // between two lines.
        QCOMPARE(big.at(big.size() - trimmed.size() - 1), '\n');

        // With one file the log grows on; only the next start trims again.
        logger.log(LOG_LEVEL_INFO, QStringLiteral("appended"), QStringLiteral("a.cpp"), 1);
        QCOMPARE(logFolderFiles(), QStringList{"vornUI.log"});
        QVERIFY(readFile(logPath()).size() > trimmed.size());
    }

    // Every level of standard output reaches the file, ERROR included.
    void fileLoggersCoverEveryLevel()
    {
        QCOMPARE(logging::fileLogLevels(), QStringList({"CE_PERF_TESTS", "VERBOSE", "WARNING",
                                                        "FATAL", "CRITICAL", "INFO", "ERROR"}));
        logging::addFileLoggers(logPath());
        for (const QString& level : logging::fileLogLevels())
            logging::LogManager::log(level, QStringLiteral("via ") + level,
                                     QStringLiteral("main.cpp"), 3);
        const QStringList lines = readFile(logPath()).split('\n', Qt::SkipEmptyParts);
        // An equal count means one line per level; a level registered twice would produce extra
        // lines.
        QCOMPARE(lines.size(), logging::fileLogLevels().size());
        for (int i = 0; i < lines.size(); ++i) {
            const QString level = logging::fileLogLevels().at(i);
            QVERIFY2(lines.at(i).endsWith(QStringLiteral("(main.cpp:3): via ") + level),
                     qPrintable(lines.at(i)));
            // Builds the column as the logger prints it: INFO gains four blanks, and CE_PERF_TESTS
            // is cut to eight characters.
            QVERIFY2(lines.at(i).contains(' ' + level.left(8).leftJustified(8) + " ("),
                     qPrintable(lines.at(i)));
        }
        // LogManager is static, so its state outlives this test. The next one switches logging
        // back on for itself.
        logging::LogManager::setDisabled(true);
    }

    // A Qt warning raised while the logger holds its lock comes back into the same logger: the
    // call returns (no deadlock), and the warning is written after the line that raised it.
    void warningRaisedWhileWritingComesBack()
    {
        logging::LogManager::setDisabled(false);
        const QString path = logPath();
        auto logger = std::make_shared<FileLogger>(QString());
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, logger);
        // The first logger has no usable file, so a second one for the same level records the
        // warning where the test can read it.
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, std::make_shared<FileLogger>(path));

        std::atomic<bool> done{false};
        // Runs on a thread of its own so that the main thread can watch the flag and limit the
        // wait to 20 seconds.
        std::thread writer([&] {
            // The empty path makes opening the file raise "No file name specified".
            logger->log(LOG_LEVEL_INFO, QStringLiteral("first"), QStringLiteral("a.cpp"), 1);
            // A second call shows that the logger is still usable after the re-entry, with its
            // lock released.
            logger->log(LOG_LEVEL_INFO, QStringLiteral("second"), QStringLiteral("a.cpp"), 2);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        writer.join();
        QVERIFY2(readFile(path).contains(QStringLiteral("No file name specified")),
                 qPrintable(readFile(path)));
        logging::LogManager::setDisabled(true);
    }

    // Six loggers on one file, as the program registers them, written from several threads
    // while every line rotates: no line is lost, split or mixed with another.
    void concurrentLinesStayWhole()
    {
        // With a limit of 0 MiB, a file holding a single line is already too large. The high count
        // matters as well: with a small one, old files would be deleted and their lines would be
        // missing from the tally.
        setRotation(1000, 0);
        std::vector<std::unique_ptr<FileLogger>> loggers;
        for (int i = 0; i < 6; ++i)
            loggers.push_back(std::make_unique<FileLogger>(logPath()));

        constexpr int kThreads = 8;
        constexpr int kLinesPerThread = 500;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&loggers, t] {
                for (int n = 0; n < kLinesPerThread; ++n) {
                    loggers[size_t((t + n) % 6)]->log(
                        LOG_LEVEL_INFO, QStringLiteral("thread %1 line %2").arg(t).arg(n),
                        QStringLiteral("worker.cpp"), t);
                }
            });
        }
        // Reading starts only after the last writer has finished, so no file can be renamed or
        // grow during the check.
        for (std::thread& thread : threads)
            thread.join();

        const QRegularExpression wholeLine(
            kLinePattern.arg(QStringLiteral("INFO    "), QStringLiteral("worker\\.cpp"),
                             QStringLiteral("\\d"), QStringLiteral("thread \\d line \\d+")));
        QSet<QString> seen;
        for (const QString& name : logFolderFiles()) {
            const QString text = readFile(m_logFolder->filePath(name));
            QVERIFY(text.endsWith('\n'));
            for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
                QVERIFY2(wholeLine.match(line).hasMatch(), qPrintable(line));
                seen.insert(line.section(QStringLiteral(": "), 1));
            }
        }
        // 8 threads with 500 lines each make 4000 distinct texts, and one lost line lowers the
        // number.
        QCOMPARE(seen.size(), kThreads * kLinesPerThread);
    }
};

QTEST_MAIN(TestFileLogger)
#include "tst_filelogger.moc"
