#include "database/ScopedSqlQuery.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace database {

QSqlDatabase* ScopedSqlQuery::s_database = nullptr;
int ScopedSqlQuery::s_nestingCount = 0;

namespace {

// libpq does not repeat the password in its messages; this keeps it so whatever the driver says.
QString withoutPassword(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("********"));
    return text;
}

} // namespace

ScopedSqlQuery::ScopedSqlQuery(const QString& statement, const QVariantList& values,
                               const QString& sourceFile, int line)
{
    if (s_database) {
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

    m_query = std::make_shared<QSqlQuery>(*s_database);
    bool ok = m_query->prepare(statement);
    if (ok) {
        for (const QVariant& value : values)
            m_query->addBindValue(value);
        ok = m_query->exec();
    }
    if (!ok) {
        m_failed = true;
        const QString message =
            QStringLiteral("%1 (%2)\n\tDatabase error: %3\n\n\t%4")
                .arg(sourceFile, QString::number(line),
                     withoutPassword(m_query->lastError().text(), s_database->password()),
                     statement);
        logging::LogManager::log(LOG_LEVEL_WARNING, message, sourceFile, line);
        m_query.reset();
        config::InternalConfigManager::setUseCentralizedPreferences(false);
    }
}

ScopedSqlQuery::~ScopedSqlQuery()
{
    if (s_database && s_database->isOpen()) {
        --s_nestingCount;
        if (s_nestingCount <= 0) {
            m_query.reset(); // a live query would keep its result on the closed connection
            s_database->close();
            s_nestingCount = 0;
        }
    }
    m_query.reset();
}

void ScopedSqlQuery::openConnection()
{
    if (!s_database->open()) {
        logging::LogManager::log(
            LOG_LEVEL_WARNING,
            QStringLiteral("Database returned error '%1'")
                .arg(withoutPassword(s_database->lastError().text(), s_database->password())),
            QStringLiteral(__FILE__), __LINE__);
        config::InternalConfigManager::setUseCentralizedPreferences(false);
    }
    if (s_database->isOpen())
        QSqlQuery(*s_database).exec(QStringLiteral("SET search_path TO prefs, public"));
    s_nestingCount = 0;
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
    s_nestingCount = 0;
}

} // namespace database
