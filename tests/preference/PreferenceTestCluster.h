#pragma once

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

// The private PostgreSQL cluster that test.sh starts and loads with the preference schema.
// Tests that need it fail, never skip, when it is missing.
namespace testcluster {

inline QString environment(const char* name)
{
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

inline QString host()
{
    return QStringLiteral("127.0.0.1");
}

inline int port()
{
    const int port = environment("PG_TEST_PORT").toInt();
    return port > 0 ? port : 50055;
}

// The password of the program's role "prefs" in the test cluster.
inline QString prefsPassword()
{
    return environment("PG_TEST_PREFS_PASSWORD");
}

// Empty when the cluster is there; otherwise why not.
inline QString missing()
{
    if (environment("VORNUI_TEST_PG") != QLatin1String("1"))
        return QStringLiteral("VORNUI_TEST_PG is not 1: run the tests through test.sh");
    if (prefsPassword().isEmpty() || environment("PG_TEST_PASSWORD").isEmpty())
        return QStringLiteral("PG_TEST_PASSWORD or PG_TEST_PREFS_PASSWORD is not set");
    return QString();
}

// A superuser connection of the test's own, to look at and arrange rows behind the store's back.
inline QSqlDatabase inspector()
{
    const QString name = QStringLiteral("inspector");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host());
    db.setPort(port());
    db.setDatabaseName(QStringLiteral("tsm"));
    db.setUserName(QStringLiteral("postgres"));
    db.setPassword(environment("PG_TEST_PASSWORD"));
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (db.open())
        QSqlQuery(db).exec(QStringLiteral("SET search_path TO prefs, public"));
    return db;
}

// Runs a statement on the inspector connection, or the one given; each row as a list of its
// columns. A statement the database refuses is a broken test: the error text comes back as the
// only row.
inline QList<QVariantList> rows(const QString& statement, const QVariantList& values = {},
                                QSqlDatabase db = inspector())
{
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    QList<QVariantList> result;
    if (!query.exec())
        return {{QStringLiteral("SQL error: %1").arg(query.lastError().text())}};
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < query.record().count(); ++column)
            row << query.value(column);
        result << row;
    }
    return result;
}

inline bool exec(const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(inspector());
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Statements that cannot be prepared (GRANT, ALTER ROLE, ...), on the inspector connection.
inline bool execDirect(const QString& statement)
{
    QSqlQuery query(inspector());
    return query.exec(statement);
}

} // namespace testcluster
