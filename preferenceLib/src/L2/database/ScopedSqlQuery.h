#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlDatabase;
class QSqlQuery;
class QThread;

namespace database {

// One statement with a claim on the preference connection: the outermost living scope opens the
// connection, the last one to end closes it. A scope without a statement holds the connection
// across a series of statements. Values always travel as bound parameters.
//
// A statement the database refuses is logged at "WARNING" with the caller's position; the scope
// then reports failed() and has no rows, and the next statement runs as usual. Only a lost
// connection (it cannot be opened, or it broke) is reported to the connection-lost handler; from
// then on scopes fail at once without trying, until probe() finds the database again.
//
// The connection belongs to the thread that handed it over; a scope on another thread fails
// without touching it.
class ScopedSqlQuery
{
public:
    explicit ScopedSqlQuery(const QString& statement = QString(),
                            const QVariantList& values = QVariantList(),
                            const QString& sourceFile = QString(), int line = 0);
    virtual ~ScopedSqlQuery();

    ScopedSqlQuery(const ScopedSqlQuery&) = delete;
    ScopedSqlQuery& operator=(const ScopedSqlQuery&) = delete;

    bool next();
    QVariant value(const QString& column) const;
    // The statement was not run, or the database refused it.
    bool failed() const { return m_failed; }
    // Rows an update or delete changed (0 when it failed); row-level security can leave a
    // statement that ran without any.
    int rowsAffected() const;

    // The connection the scopes use; null detaches them.
    static void setDatabase(QSqlDatabase* database);
    static QSqlDatabase* database() { return s_database; }

    using ConnectionLostHandler = std::function<void(const QString& reason)>;
    static void setConnectionLostHandler(const ConnectionLostHandler& handler);
    static bool isConnectionLost() { return s_connectionLost; }
    // Marks the connection lost (as a failed opening does) and tells the handler.
    static void reportConnectionLost(const QString& reason);
    // Tries to open the lost connection; true (and no longer lost) when it opened.
    static bool probe();
    // Statements this thread ran on the connection since it started.
    static int statementsOfThisThread();

private:
    static bool openConnection();
    static bool onConnectionThread();

    std::shared_ptr<QSqlQuery> m_query;
    bool m_failed = false;

    static QSqlDatabase* s_database;
    static int s_nestingCount;
    static bool s_connectionLost;
    static QThread* s_thread;
};

} // namespace database
