/*
 * Checks that a failed assertion logs two fatal lines and then throws, that a passing one does
 * neither, and that the error types carry their text, message and fatal flag. One recorder,
 * registered once for the fatal level, is shared by the whole class; init empties it before each
 * test and each data row, so the entry counts hold only what that run logged.
 */
#include "RecordingLogger.h"
#include "logging/LogManager.h"
#include "util/Assert.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

#include <QtTest>

#include <memory>

class TestAssert : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingLogger> m_fatal = std::make_shared<RecordingLogger>();

private slots:
    void initTestCase() { logging::LogManager::addLogger(LOG_LEVEL_FATAL, m_fatal); }
    void init() { m_fatal->clear(); }

    void passingCheckReturnsTrueAndLogsNothing()
    {
        QVERIFY(exception::assertCondition(true, "a.cpp", 1, "never shown"));
        QVERIFY(m_fatal->entries().isEmpty());
    }

    void failedCheck_data()
    {
        QTest::addColumn<QString>("sourceFile");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("details");

        QTest::newRow("line 72") << "src/model/JobModel.cpp" << 72 << "Invalid job item"
                                 << "Assert failure at src/model/JobModel.cpp:72"
                                 << "    Further information: 'Invalid job item'";
        QTest::newRow("empty message") << "x.cpp" << 5 << ""
                                       << "Assert failure at x.cpp:5"
                                       << "    Further information: ''";
        // Text that looks like a QString::arg marker must come through unchanged. Filling a
        // template with one arg() after another could replace the %1 inside the file name with a
        // later value.
        QTest::newRow("place markers kept") << "dir%1/y.cpp" << 9 << "%2 of %1 left"
                                            << "Assert failure at dir%1/y.cpp:9"
                                            << "    Further information: '%2 of %1 left'";
        QTest::newRow("quotes in message") << "z.cpp" << 0 << "'quoted'"
                                           << "Assert failure at z.cpp:0"
                                           << "    Further information: ''quoted''";
    }

    void failedCheck()
    {
        QFETCH(QString, sourceFile);
        QFETCH(int, line);
        QFETCH(QString, message);
        QFETCH(QString, headline);
        QFETCH(QString, details);

        try {
            exception::assertCondition(false, sourceFile, line, message);
            QFAIL("no exception");
        } catch (const exception::AssertionFailureError& error) {
            // what() holds only the headline with file and line; the caller's message travels
            // separately in message().
            QCOMPARE(QString::fromUtf8(error.what()), headline);
            QCOMPARE(error.message(), message);
            QVERIFY(error.isFatal());
        }

        // The recorder is read after the catch, which shows that both lines were logged although
        // the call ended in an exception.
        const auto entries = m_fatal->entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).message, headline);
        QCOMPARE(entries.at(1).message, details);
        // Both lines carry the file and line given to assertCondition, not the place where the
        // logging is done.
        for (const auto& entry : entries) {
            QCOMPARE(entry.level, LOG_LEVEL_FATAL);
            QCOMPARE(entry.sourceFile, sourceFile);
            QCOMPARE(entry.line, line);
        }
    }

    void assertionFailureIsAVornUIError()
    {
        try {
            // Caught through a reference to the base class, so the object keeps its real type and
            // the dynamic_cast can find it.
            exception::throwAssertionFailure("f.cpp", 3, "why");
        } catch (const exception::VornUIError& error) {
            QVERIFY(dynamic_cast<const exception::AssertionFailureError*>(&error));
            QCOMPARE(error.message(), QStringLiteral("why"));
            return;
        }
        QFAIL("not caught as VornUIError");
    }

    void failedCheckThrowsWhileLoggingIsOff()
    {
        // The switch affects the whole process, so it is turned back on before thrown is checked:
        // a failing QVERIFY leaves the function at once and later tests need the log.
        logging::LogManager::setDisabled(true);
        bool thrown = false;
        try {
            exception::assertCondition(false, "g.cpp", 4, "quiet");
        } catch (const exception::AssertionFailureError& error) {
            thrown = true;
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Assert failure at g.cpp:4"));
        }
        logging::LogManager::setDisabled(false);
        QVERIFY(thrown);
        QVERIFY(m_fatal->entries().isEmpty());
    }

    void errorFromTextIsFatalWithoutMessage()
    {
        // An error made from text alone has an empty message and counts as fatal. The accented
        // letters take several bytes each, so they also show that what() is UTF-8.
        const exception::VornUIError error(QStringLiteral("Ünïcode failure"));
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Ünïcode failure"));
        QVERIFY(error.message().isEmpty());
        QVERIFY(error.isFatal());
    }

    void copyKeepsMessageAndFlag()
    {
        exception::VornUIError error(QStringLiteral("python module missing"));
        // Both values differ from the defaults, an empty message and fatal, so a copy that lost
        // either one would be noticed.
        error.setMessage(QStringLiteral("No module named vn"));
        error.setFatal(false);
        const exception::VornUIError copy(error);
        QCOMPARE(QString::fromUtf8(copy.what()), QStringLiteral("python module missing"));
        QCOMPARE(copy.message(), QStringLiteral("No module named vn"));
        QVERIFY(!copy.isFatal());
    }
};

QTEST_GUILESS_MAIN(TestAssert)
#include "tst_assert.moc"
