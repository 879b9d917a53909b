/*
 * Drives the static logging::LogManager and checks what reaches standard output and the loggers
 * registered per level. One RecordingLogger is registered at the six standard levels before the
 * tests and emptied before each test function and data row, so entry counts start from zero.
 * Registrations last across tests, so a test that adds loggers uses level names of its own, such
 * as PLUGIN or STRESS. Messages come in by direct calls, through Qt's qDebug family or from a
 * failed check, and are read back from the recorder.
 */
#include "RecordingLogger.h"
#include "logging/LogManager.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Everything written to standard output while the capture lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        // Text still buffered from before must go to the real output, so it is flushed before the
        // descriptor is redirected.
        std::fflush(stdout);
        // This copy keeps the real output reachable once dup2 has pointed the standard descriptor
        // at the file.
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    QByteArray text()
    {
        // The real output comes back before the caller compares, so a failure report does not end
        // up in the file. Restoring also flushes what was captured.
        restore();
        // The redirected descriptor shares its offset with the file handle, so after the writes it
        // stands at the end.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // text() and the destructor both come here; the second call finds -1 and does nothing.
        if (m_saved < 0)
            return;
        // stdio may still hold captured text; flushed later, it would land on the real output.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

const QStringList kStandardLevels = {LOG_LEVEL_VERBOSE, LOG_LEVEL_INFO,     LOG_LEVEL_WARNING,
                                     LOG_LEVEL_ERROR,   LOG_LEVEL_CRITICAL, LOG_LEVEL_FATAL};

} // namespace

class TestLogManager : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingLogger> m_recorder = std::make_shared<RecordingLogger>();

    // Runs the call and returns the text of the AssertionFailureError it throws. Without a throw
    // the placeholder comes back, so a comparison with the expected text fails instead of passing
    // unnoticed; other exception types go on to the caller.
    static QString assertionMessage(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const exception::AssertionFailureError& error) {
            return error.message();
        }
        return QStringLiteral("<no assertion failure>");
    }

private slots:
    void initTestCase()
    {
        for (const QString& level : kStandardLevels)
            logging::LogManager::addLogger(level, m_recorder);
    }
    void init() { m_recorder->clear(); }

    void standardOutputPerLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("VERBOSE has no prefix") << LOG_LEVEL_VERBOSE << QByteArray("Grüße\n");
        QTest::newRow("INFO") << LOG_LEVEL_INFO << QByteArray("INFO: Grüße\n");
        QTest::newRow("WARNING") << LOG_LEVEL_WARNING << QByteArray("WARNING: Grüße\n");
        QTest::newRow("ERROR") << LOG_LEVEL_ERROR << QByteArray("ERROR: Grüße\n");
        QTest::newRow("CRITICAL") << LOG_LEVEL_CRITICAL << QByteArray("CRITICAL: Grüße\n");
        QTest::newRow("FATAL") << LOG_LEVEL_FATAL << QByteArray("FATAL: Grüße\n");
    }

    void standardOutputPerLevel()
    {
        QFETCH(QString, level);
        QFETCH(QByteArray, expected);
        StdoutCapture capture;
        logging::LogManager::log(level, QStringLiteral("Grüße"), "caller.cpp", 12);
        QCOMPARE(capture.text(), expected);

        // Other loggers of the level get the call unchanged.
        const auto entries = m_recorder->entries();
        // One entry although the recorder is registered at six levels: only the loggers of the
        // given level are called.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).level, level);
        QCOMPARE(entries.at(0).sourceFile, QStringLiteral("caller.cpp"));
        QCOMPARE(entries.at(0).line, 12);
    }

    // The type travels as int and is cast back in qtMessages(). QtFatalMsg has no row because
    // qFatal() ends the process.
    void qtMessages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedLevel"); // empty: dropped

        QTest::newRow("debug") << int(QtDebugMsg) << "plain debug" << LOG_LEVEL_VERBOSE;
        QTest::newRow("info") << int(QtInfoMsg) << "plain info" << LOG_LEVEL_INFO;
        QTest::newRow("warning") << int(QtWarningMsg) << "plain warning" << LOG_LEVEL_WARNING;
        QTest::newRow("critical") << int(QtCriticalMsg) << "plain critical" << LOG_LEVEL_CRITICAL;

        // Dropped only as a warning and only when the whole text matches with the same case. The
        // four rows after the loop each change one of these conditions and expect the message to
        // be kept.
        const QStringList ignored = {
            "Unsupported ICC profile class 70727472",
            "fromIccProfile: failed general sanity check",
            "QPngHandler: Failed to parse ICC profile",
            "libpng warning: iCCP: known incorrect sRGB profile",
            "QLayout: Attempting to add QLayout \"\" to QFrame \"\", which already has a layout",
            "Incompatible version of OpenSSL"};
        for (const QString& text : ignored)
            QTest::newRow(qPrintable("ignored warning: " + text))
                << int(QtWarningMsg) << text << QString();
        QTest::newRow("ignored text as critical")
            << int(QtCriticalMsg) << "Incompatible version of OpenSSL" << LOG_LEVEL_CRITICAL;
        QTest::newRow("ignored text as debug")
            << int(QtDebugMsg) << "Incompatible version of OpenSSL" << LOG_LEVEL_VERBOSE;
        QTest::newRow("ignored text must be whole")
            << int(QtWarningMsg) << "Incompatible version of OpenSSL 3" << LOG_LEVEL_WARNING;
        QTest::newRow("ignored text is case-sensitive")
            << int(QtWarningMsg) << "incompatible version of openssl" << LOG_LEVEL_WARNING;

        // Unlike the texts above, this one is dropped at each of the four types tested.
        for (int type : {int(QtDebugMsg), int(QtWarningMsg), int(QtCriticalMsg), int(QtInfoMsg)})
            QTest::newRow(qPrintable(QStringLiteral("ssl resolve, type %1").arg(type)))
                << type << "QSslSocket: cannot resolve SSL_get_peer_certificate" << QString();
        QTest::newRow("ssl prefix is case-sensitive")
            << int(QtWarningMsg) << "qsslsocket: cannot resolve x" << LOG_LEVEL_WARNING;
    }

    void qtMessages()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, expectedLevel);

        const QByteArray utf8 = text.toUtf8();
        switch (QtMsgType(type)) {
        case QtDebugMsg:
            qDebug("%s", utf8.constData());
            break;
        case QtInfoMsg:
            qInfo("%s", utf8.constData());
            break;
        case QtWarningMsg:
            qWarning("%s", utf8.constData());
            break;
        case QtCriticalMsg:
            qCritical("%s", utf8.constData());
            break;
        default:
            QFAIL("untestable type");
        }

        const auto entries = m_recorder->entries();
        if (expectedLevel.isEmpty()) {
            QVERIFY2(entries.isEmpty(), qPrintable(m_recorder->messages().join('|')));
            return;
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).level, expectedLevel);
        QCOMPARE(entries.at(0).message, text);
        // Qt's context is not passed on: the line names the log manager.
        QVERIFY(entries.at(0).sourceFile.endsWith(QStringLiteral("LogManager.cpp")));
    }

    void loggersRunInRegistrationOrder()
    {
        // Both loggers append to this one list through a reference, so its order is the order in
        // which they were called.
        QStringList calls;
        struct Named : logging::ILogger
        {
            Named(QString n, QStringList& c)
                : name(std::move(n))
                , calls(c)
            {
            }
            void log(const QString& level, const QString& message, const QString&, int) override
            {
                calls << name + ":" + level + ":" + message;
            }
            QString name;
            QStringList& calls;
        };
        // A new level comes into being with its first logger.
        logging::LogManager::addLogger("PLUGIN", std::make_shared<Named>("first", calls));
        logging::LogManager::addLogger("PLUGIN", std::make_shared<Named>("second", calls));
        logging::LogManager::log("PLUGIN", "hello", "p.py", 1);
        QCOMPARE(calls, QStringList({"first:PLUGIN:hello", "second:PLUGIN:hello"}));
    }

    void logDefaultUsesVerbose()
    {
        logging::LogManager::logDefault("by default", "d.cpp", 33);
        const auto entries = m_recorder->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).level, LOG_LEVEL_VERBOSE);
        QCOMPARE(entries.at(0).message, QStringLiteral("by default"));
        QCOMPARE(entries.at(0).line, 33);
    }

    void misuseFailsChecks_data()
    {
        // Selects the wrong call made in the test function: 0 and 1 are bad registrations, 2 logs
        // at a level that was not registered.
        QTest::addColumn<int>("misuse");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty level") << 0 << "Empty string used for log level";
        QTest::newRow("null logger") << 1 << "Attempted to use an invalid logger";
        QTest::newRow("unknown level") << 2 << "Attempted to log at a non existent level";
    }

    void misuseFailsChecks()
    {
        QFETCH(int, misuse);
        QFETCH(QString, expected);
        const QString message = assertionMessage([misuse] {
            if (misuse == 0)
                logging::LogManager::addLogger("", std::make_shared<RecordingLogger>());
            else if (misuse == 1)
                logging::LogManager::addLogger("NEWLEVEL", nullptr);
            else
                logging::LogManager::log("NO_SUCH_LEVEL", "lost", "x.cpp", 1);
        });
        QCOMPARE(message, expected);
        // The failed check itself is logged at FATAL.
        QCOMPARE(m_recorder->entries().size(), 2);
        // The entries are checked before assertionMessage() runs again below, since a second
        // failed check would add to them.
        QCOMPARE(m_recorder->entries().at(0).level, LOG_LEVEL_FATAL);
        // A rejected registration creates no level.
        if (misuse == 1)
            QCOMPARE(assertionMessage([] { logging::LogManager::log("NEWLEVEL", "", "", 0); }),
                     QStringLiteral("Attempted to log at a non existent level"));
    }

    void disabledLogsNothing()
    {
        logging::LogManager::setDisabled(true);
        logging::LogManager::log(LOG_LEVEL_INFO, "hidden", "x.cpp", 1);
        // Even an unknown level is not checked while disabled.
        logging::LogManager::log("NO_SUCH_LEVEL", "hidden", "x.cpp", 1);
        // No check stands between switching off and on: a failing QCOMPARE or QVERIFY returns at
        // once and would leave logging off for the later tests.
        logging::LogManager::setDisabled(false);
        QVERIFY(m_recorder->entries().isEmpty());
        logging::LogManager::log(LOG_LEVEL_INFO, "shown", "x.cpp", 1);
        QCOMPARE(m_recorder->messages(), QStringList{"shown"});
    }

    // Four writers log 20000 lines each at STRESS while this thread registers 3000 new levels. The
    // recorder must end with 4 * 20000 = 80000 entries, so a line lost in a race with a
    // registration fails the test.
    void registrationWhileOtherThreadsLog()
    {
        auto stress = std::make_shared<RecordingLogger>();
        // Registered before a writer starts, since logging at an unknown level fails a check.
        logging::LogManager::addLogger("STRESS", stress);
        constexpr int threads = 4, lines = 20000, levels = 3000;
        // Starts with no permits, so each writer blocks in acquire() until release(4) lets all
        // four go together.
        QSemaphore gate;
        QList<QThread*> writers;
        for (int t = 0; t < threads; ++t) {
            writers << QThread::create([&gate] {
                gate.acquire();
                for (int i = 0; i < lines; ++i)
                    logging::LogManager::log("STRESS", "line", "s.cpp", i);
            });
            writers.last()->start();
        }
        gate.release(threads);
        for (int i = 0; i < levels; ++i)
            logging::LogManager::addLogger(QStringLiteral("EXTRA%1").arg(i),
                                           std::make_shared<RecordingLogger>());
        // The count is read after every writer has ended, and a thread object may be deleted only
        // once its thread has finished.
        for (QThread* writer : writers) {
            QVERIFY(writer->wait(30000));
            delete writer;
        }
        QCOMPARE(stress->entries().size(), threads * lines);
    }
};

QTEST_GUILESS_MAIN(TestLogManager)
#include "tst_logmanager.moc"
