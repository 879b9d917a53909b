/*
 * Runs SQL statements on one shared connection that opens with the first living scope and closes
 * with the last. The constructor opens the connection if needed, counts itself in, then prepares,
 * binds and executes; the destructor counts itself out. A failed statement is sorted into a plain
 * refusal or a broken connection, and the latter goes to reportConnectionLost(), which closes the
 * connection and blocks new openings until probe() succeeds. setDatabase() has to come first, on
 * the thread that will run the statements.
 */
#include "database/ScopedSqlQuery.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace database {

QSqlDatabase* ScopedSqlQuery::s_database = nullptr;
int ScopedSqlQuery::s_nestingCount = 0;
bool ScopedSqlQuery::s_connectionLost = false;
QThread* ScopedSqlQuery::s_thread = nullptr;

namespace {

thread_local int t_statements = 0;

ScopedSqlQuery::ConnectionLostHandler& connectionLostHandler()
{
    static ScopedSqlQuery::ConnectionLostHandler handler;
    return handler;
}

// libpq does not repeat the password in its messages; this keeps it so whatever the driver says.
QString withoutPassword(QString text, const QString& password)
{
    // An empty password would match at every position and scatter asterisks through the text.
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("********"));
    return text;
}

bool isConnectionState(const QString& state)
{
    // 08006 and 57P01 match, 42601 (a syntax error) does not.
    return state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
}

// A failure of the connection itself rather than of the statement: class 08 (connection
// exception) or 57P (the server is shutting down). An error without any SQLSTATE may be either;
// a trivial statement on the same connection tells them apart.
bool isConnectionFailure(const QSqlError& error, QSqlDatabase& connection)
{
    const QString state = error.nativeErrorCode();
    if (isConnectionState(state))
        return true;
    if (!state.isEmpty())
        return false;
    if (!connection.isOpen())
        return true;
    QSqlQuery ping(connection);
    if (ping.exec(QStringLiteral("SELECT 1")))
        return false;
    const QString pingState = ping.lastError().nativeErrorCode();
    return pingState.isEmpty() || isConnectionState(pingState);
}

void logWarning(const QString& message, const QString& sourceFile, int line)
{
    logging::LogManager::log(LOG_LEVEL_WARNING, message, sourceFile, line);
}

} // namespace

ScopedSqlQuery::ScopedSqlQuery(const QString& statement, const QVariantList& values,
                               const QString& sourceFile, int line)
{
    if (s_database && !onConnectionThread()) {
        m_failed = true;
        logWarning(QStringLiteral("The preference database was asked from another thread; "
                                  "nothing was run."),
                   sourceFile, line);
        return;
    }
    if (s_database && !s_connectionLost) {
        // An outermost scope takes the count from 0 to 1 and an inner one to 2; as they end it
        // falls to 1 and then 0, which closes the connection. A scope whose opening failed is not
        // counted.
        if (s_nestingCount <= 0)
            openConnection();
        if (s_database->isOpen())
            ++s_nestingCount;
    }

    if (statement.isEmpty())
        return;
    if (!s_database || !s_database->isOpen()) {
        m_failed = true;
        return;
    }

    // Counted before the database answers, so a refused statement counts too.
    ++t_statements;
    m_query = std::make_shared<QSqlQuery>(*s_database);
    bool ok = m_query->prepare(statement);
    if (ok) {
        for (const QVariant& value : values)
            m_query->addBindValue(value);
        ok = m_query->exec();
    }
    if (!ok) {
        m_failed = true;
        const QSqlError error = m_query->lastError();
        const QString errorText = withoutPassword(error.text(), s_database->password());
        logWarning(QStringLiteral("%1 (%2)\n\tDatabase error: %3\n\n\t%4")
                       .arg(sourceFile, QString::number(line), errorText, statement),
                   sourceFile, line);
        // The error was copied above because it goes with the query. The query is dropped first
        // since the next step may close the connection.
        m_query.reset();
        if (isConnectionFailure(error, *s_database))
            reportConnectionLost(errorText);
    }
}

ScopedSqlQuery::~ScopedSqlQuery()
{
    if (s_database && s_database->isOpen() && onConnectionThread()) {
        --s_nestingCount;
        if (s_nestingCount <= 0) {
            m_query.reset(); // a live query would keep its result on the closed connection
            s_database->close();
            s_nestingCount = 0;
        }
    }
    m_query.reset();
}

bool ScopedSqlQuery::onConnectionThread()
{
    return QThread::currentThread() == s_thread;
}

bool ScopedSqlQuery::openConnection()
{
    s_nestingCount = 0;
    if (!s_database->open()) {
        const QString reason =
            withoutPassword(s_database->lastError().text(), s_database->password());
        logWarning(QStringLiteral("Database returned error '%1'").arg(reason),
                   QStringLiteral(__FILE__), __LINE__);
        reportConnectionLost(reason);
        return false;
    }
    // The search path belongs to the session, so it is set again after every opening.
    QSqlQuery(*s_database).exec(QStringLiteral("SET search_path TO prefs, public"));
    return true;
}

void ScopedSqlQuery::reportConnectionLost(const QString& reason)
{
    // Scopes still alive find it closed and leave the count alone.
    if (s_database)
        s_database->close();
    s_nestingCount = 0;
    // Set before the handler runs, so a scope made inside the handler fails at once and does not
    // try to open the connection again.
    s_connectionLost = true;
    if (connectionLostHandler())
        connectionLostHandler()(reason);
}

bool ScopedSqlQuery::probe()
{
    if (!s_database || !onConnectionThread())
        return false;
    if (!s_connectionLost)
        return true;
    if (!s_database->open())
        return false;
    // The opening was just a test; the next outermost scope opens the connection for itself.
    s_database->close();
    s_connectionLost = false;
    return true;
}

void ScopedSqlQuery::setConnectionLostHandler(const ConnectionLostHandler& handler)
{
    connectionLostHandler() = handler;
}

int ScopedSqlQuery::statementsOfThisThread()
{
    return t_statements;
}

int ScopedSqlQuery::rowsAffected() const
{
    // The driver answers -1 when it cannot tell the number.
    return m_query ? qMax(0, m_query->numRowsAffected()) : 0;
}

bool ScopedSqlQuery::next()
{
    return m_query && m_query->next();
}

QVariant ScopedSqlQuery::value(const QString& column) const
{
    return m_query ? m_query->value(column) : QVariant();
}

void ScopedSqlQuery::setDatabase(QSqlDatabase* database)
{
    s_database = database;
    // The pointer is borrowed: its owner passes null here before deleting the database.
    s_thread = QThread::currentThread();
    s_nestingCount = 0;
    s_connectionLost = false;
}

} // namespace database
