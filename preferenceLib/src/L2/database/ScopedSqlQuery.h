#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QSqlDatabase;
class QSqlQuery;

namespace database {

// One statement with a claim on the preference connection: the outermost living scope opens the
// connection, the last one to end closes it. A scope without a statement holds the connection
// across a series of statements. Values always travel as bound parameters.
//
// A statement the database refuses is logged at "WARNING" with the caller's position and
// switches centralized preferences off; the scope then reports failed() and has no rows.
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

    // The connection the scopes use; null detaches them.
    static void setDatabase(QSqlDatabase* database);
    static QSqlDatabase* database() { return s_database; }

private:
    static void openConnection();

    std::shared_ptr<QSqlQuery> m_query;
    bool m_failed = false;

    static QSqlDatabase* s_database;
    static int s_nestingCount;
};

} // namespace database
