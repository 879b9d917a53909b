/*
 * Tests ScopedSqlQuery against the PostgreSQL server that the testcluster helpers describe. The
 * fixture hands one QSqlDatabase to ScopedSqlQuery by pointer. A scope opens that connection on
 * demand, and the connection closes again when the outermost scope ends. The tests tell sessions
 * apart by the server's process id, and read failures from the recording logger and from the
 * connection-lost handler. The lost state, the handler and the database pointer are static in
 * ScopedSqlQuery, so what one test sets there is still set when the next one starts.
 */
#include "../tsm/RecordingLogger.h"
#include "PreferenceTestCluster.h"

#include "config/InternalConfigManager.h"
#include "database/ScopedSqlQuery.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QThread>
#include <QtTest>

using database::ScopedSqlQuery;

// Qt Test runs the private slots as tests in the order they are declared. The helpers under the
// plain private section are not slots and so are not run as tests.
class TestScopedSqlQuery : public QObject
{
    Q_OBJECT

private:
    // Describes a connection without opening it, which is left to the scopes. Qt registers
    // connections by name and replaces an existing one of the same name, so simultaneous
    // connections need different names.
    static QSqlDatabase connection(const QString& name, const QString& password)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(testcluster::host());
        db.setPort(testcluster::port());
        db.setDatabaseName(QStringLiteral("tsm"));
        db.setUserName(QStringLiteral("prefs"));
        db.setPassword(password);
        // libpq counts this timeout in seconds, so an unreachable server fails the test instead of
        // hanging it.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        return db;
    }

    // PostgreSQL serves each session with a process of its own, so equal ids from two calls mean
    // the same connection and different ids mean a reconnect. The result is -1 when no row came
    // back, which the callers rule out by checking for a positive id.
    static int backendPid()
    {
        ScopedSqlQuery query(QStringLiteral("SELECT pg_backend_pid() AS pid"));
        return query.next() ? query.value(QStringLiteral("pid")).toInt() : -1;
    }

    // Picks out the entries whose level is exactly warning, so that tests can count them without
    // being upset by messages of other levels.
    QStringList warnings() const
    {
        QStringList lines;
        for (const auto& entry : m_logger->entries()) {
            if (entry.level == LOG_LEVEL_WARNING)
                lines << entry.message;
        }
        return lines;
    }

    // Shared with LogManager, which gets the same object in initTestCase, so messages logged there
    // can be read back here.
    std::shared_ptr<RecordingLogger> m_logger = std::make_shared<RecordingLogger>();
    QSqlDatabase m_db;

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions. The text from missing()
        // is both the condition and the message shown.
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_logger);
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        m_db = connection(QStringLiteral("scoped"), testcluster::prefsPassword());
        ScopedSqlQuery::setDatabase(&m_db);
    }

    // Qt Test calls this before each test function and each data row. A failed QVERIFY returns
    // from its test at once and skips the rest of it, so the shared database is handed over again
    // here.
    void init()
    {
        ScopedSqlQuery::setDatabase(&m_db);
        config::InternalConfigManager::setUseCentralizedPreferences(true);
        // Tests that expect exactly one warning rely on starting with an empty record.
        m_logger->clear();
    }

    void nestedScopesShareOneConnection()
    {
        QVERIFY(!m_db.isOpen());
        int outerPid = -1;
        {
            // A scope without a statement still opens the connection and holds it. The scopes that
            // backendPid() makes then join that connection.
            ScopedSqlQuery outer;
            QVERIFY(m_db.isOpen());
            outerPid = backendPid();
            QVERIFY(outerPid > 0);
            {
                ScopedSqlQuery inner;
                QCOMPARE(backendPid(), outerPid);
            }
            // The end of the inner scope must not close what the outer one still holds.
            QVERIFY(m_db.isOpen());
            QCOMPARE(backendPid(), outerPid);
        }
        QVERIFY(!m_db.isOpen());
        // Without a holding scope every statement connects anew.
        const int first = backendPid();
        QVERIFY(!m_db.isOpen());
        QVERIFY(first > 0);
        QVERIFY(backendPid() != first);
    }

    // The search path belongs to a session, and the connection closes between the rounds, so the
    // second round shows that it is set again and not just left over. The unqualified name
    // `levels` also has to resolve to the table with four rows.
    void searchPathIsSetOnEveryOpen()
    {
        for (int round = 0; round < 2; ++round) {
            ScopedSqlQuery query(QStringLiteral("SELECT current_setting('search_path') AS path, "
                                                "(SELECT count(*) FROM levels) AS levels"));
            QVERIFY(query.next());
            QCOMPARE(query.value(QStringLiteral("path")).toString(),
                     QStringLiteral("prefs, public"));
            QCOMPARE(query.value(QStringLiteral("levels")).toInt(), 4);
        }
    }

    void valuesAreBound_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("single quote") << QVariant(QStringLiteral("it's"));
        // Pasted into the statement, this text would end the literal and empty the table. The row
        // count at the end of valuesAreBound() would then no longer be 4.
        QTest::newRow("statement") << QVariant(QStringLiteral("x'); DELETE FROM levels; --"));
        // Placeholder syntax inside a value has to come back as plain text and not be counted as a
        // further parameter.
        QTest::newRow("placeholders") << QVariant(QStringLiteral("? $1 :name"));
        QTest::newRow("backslash") << QVariant(QStringLiteral("C:\\farm\\new\\'"));
        QTest::newRow("unicode") << QVariant(QStringLiteral("Grüße ✓ 渲染"));
        // An empty string is not null to Qt, so `gone` must be false in this row and true in the
        // next.
        QTest::newRow("empty") << QVariant(QStringLiteral(""));
        QTest::newRow("null") << QVariant(QVariant::String);
    }

    void valuesAreBound()
    {
        QFETCH(QVariant, value);
        {
            // The value is bound twice, once to be echoed and once to be tested for null. The
            // second column is needed because a null and an empty string both compare equal to ""
            // after toString(). The casts give the server a type for the bare parameters.
            ScopedSqlQuery query(
                QStringLiteral("SELECT CAST(? AS text) AS echo, CAST(? AS text) IS NULL AS gone"),
                {value, value});
            QVERIFY(!query.failed());
            QVERIFY(query.next());
            QCOMPARE(query.value(QStringLiteral("echo")).toString(), value.toString());
            QCOMPARE(query.value(QStringLiteral("gone")).toBool(), value.isNull());
        }
        ScopedSqlQuery count(QStringLiteral("SELECT count(*) AS n FROM levels"));
        QVERIFY(count.next());
        QCOMPARE(count.value(QStringLiteral("n")).toInt(), 4);
    }

    // A refused statement is logged with the caller's position and fails alone: the connection
    // counts as healthy and the next statement runs.
    void refusedStatementFailsAlone()
    {
        QStringList lost;
        ScopedSqlQuery::setConnectionLostHandler([&lost](const QString& why) { lost << why; });
        const QString statement = QStringLiteral("SELECT no_such_column FROM levels WHERE id = ?");
        {
            // The file name and line number passed here are what the log entry has to begin with,
            // as "caller.cpp (42)".
            ScopedSqlQuery query(statement, {1}, QStringLiteral("caller.cpp"), 42);
            QVERIFY(query.failed());
            QVERIFY(!query.next());
            QVERIFY(!query.value(QStringLiteral("no_such_column")).isValid());
        }
        QVERIFY(!m_db.isOpen());
        QVERIFY(lost.isEmpty());
        QVERIFY(!ScopedSqlQuery::isConnectionLost());

        const QStringList lines = warnings();
        QCOMPARE(lines.size(), 1);
        // Expects the position, the server's message, a blank line and then the statement. The
        // statement is escaped because its question mark would otherwise act as a quantifier, and
        // the dot has to match line breaks because the server's message can span several lines.
        const QRegularExpression expected(
            QStringLiteral("^caller\\.cpp \\(42\\)\\n\\tDatabase error: .*no_such_column.*"
                           "\\n\\n\\t%1$")
                .arg(QRegularExpression::escape(statement)),
            QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(expected.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));

        ScopedSqlQuery next(QStringLiteral("SELECT 1 AS one"));
        QVERIFY(!next.failed());
        QVERIFY(next.next());
        ScopedSqlQuery::setConnectionLostHandler({});
    }

    // A connection that breaks under a statement is lost: reported once, later scopes fail
    // without trying, and a probe brings it back.
    void brokenConnectionIsLostUntilProbed()
    {
        QStringList lost;
        ScopedSqlQuery::setConnectionLostHandler([&lost](const QString& why) { lost << why; });
        {
            // Holds the connection open, so the id read next belongs to the very session that the
            // later statement uses.
            ScopedSqlQuery scope;
            const int pid = backendPid();
            QVERIFY(pid > 0);
            QVERIFY(testcluster::exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}));
            // The first statement after the session was ended is the one that discovers the break.
            ScopedSqlQuery query(QStringLiteral("SELECT 1 AS one"));
            QVERIFY(query.failed());
        }
        QCOMPARE(lost.size(), 1);
        QVERIFY(ScopedSqlQuery::isConnectionLost());
        // Drops the messages about the break, so that the check below sees just what the next
        // scope logs.
        m_logger->clear();
        {
            ScopedSqlQuery query(QStringLiteral("SELECT 1 AS one"));
            QVERIFY(query.failed());
        }
        QVERIFY(warnings().isEmpty()); // not even tried
        QCOMPARE(lost.size(), 1);

        QVERIFY(ScopedSqlQuery::probe());
        QVERIFY(!ScopedSqlQuery::isConnectionLost());
        ScopedSqlQuery query(QStringLiteral("SELECT 1 AS one"));
        QVERIFY(!query.failed());
        ScopedSqlQuery::setConnectionLostHandler({});
    }

    void unopenableDatabaseIsLostWithoutPasswordInTheLog()
    {
        QStringList lost;
        ScopedSqlQuery::setConnectionLostHandler([&lost](const QString& why) { lost << why; });
        // The space and the single quote need quoting and escaping in a libpq connection string.
        const QString wrongPassword = QStringLiteral("wrong 'pass%word");
        QSqlDatabase wrong = connection(QStringLiteral("wrong"), wrongPassword);
        ScopedSqlQuery::setDatabase(&wrong);
        {
            ScopedSqlQuery query(QStringLiteral("SELECT 1 AS one"));
            QVERIFY(query.failed());
            QVERIFY(!query.next());
        }
        QVERIFY(!wrong.isOpen());
        QCOMPARE(lost.size(), 1);
        QVERIFY(!ScopedSqlQuery::probe());

        const QStringList lines = warnings();
        // Both the query and the probe have failed by now, yet one warning is expected, so a
        // failed probe must not add its own.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Database returned error '")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(0).contains(QStringLiteral("prefs")), qPrintable(lines.at(0)));
        // Looks at entries of whatever level, not just the warnings, and then at the texts given
        // to the handler.
        for (const auto& entry : m_logger->entries())
            QVERIFY2(!entry.message.contains(wrongPassword), qPrintable(entry.message));
        for (const QString& why : lost)
            QVERIFY2(!why.contains(wrongPassword), qPrintable(why));
        ScopedSqlQuery::setDatabase(&m_db);
        ScopedSqlQuery::setConnectionLostHandler({});
    }

    // The connection belongs to the thread that handed it over.
    void scopeOnAnotherThreadLeavesTheConnectionAlone()
    {
        // Both start with values that the checks below reject, so the test cannot pass unless the
        // thread has written them.
        bool failed = false;
        int statements = -1;
        // A thread of its own: a future waited for may run its task on the waiting thread.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            ScopedSqlQuery query(QStringLiteral("SELECT 1"));
            failed = query.failed();
            statements = ScopedSqlQuery::statementsOfThisThread();
        }));
        thread->start();
        // Waiting for the thread to finish also makes its writes to the two locals visible here.
        // The limit is 30 seconds.
        QVERIFY(thread->wait(30000));
        QVERIFY(failed);
        // Zero means that the scope was refused before its statement was counted as run.
        QCOMPARE(statements, 0);
        QVERIFY(!m_db.isOpen());
    }

    // Takes back the pointer to m_db before the fixture that owns it is destroyed.
    void cleanupTestCase() { ScopedSqlQuery::setDatabase(nullptr); }
};

QTEST_MAIN(TestScopedSqlQuery)
#include "tst_scopedsqlquery.moc"
