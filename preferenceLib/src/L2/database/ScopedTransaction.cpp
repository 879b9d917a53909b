/*
 * Begins a transaction on the shared connection and rolls it back unless it was committed. m_scope
 * is built before the constructor body and destroyed after the destructor body, so its claim on
 * the connection spans both.
 */
#include "database/ScopedTransaction.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace database {

ScopedTransaction::ScopedTransaction()
{
    QSqlDatabase* connection = ScopedSqlQuery::database();
    m_active = connection && connection->isOpen() && connection->transaction();
}

ScopedTransaction::~ScopedTransaction()
{
    if (m_active)
        ScopedSqlQuery::database()->rollback();
}

bool ScopedTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared first, so the destructor does not roll back a second time.
    m_active = false;
    QSqlDatabase* connection = ScopedSqlQuery::database();
    if (connection->commit())
        return true;
    logging::LogManager::log(
        LOG_LEVEL_WARNING,
        QStringLiteral("Database refused to commit: '%1'").arg(connection->lastError().text()),
        QStringLiteral(__FILE__), __LINE__);
    connection->rollback();
    return false;
}

} // namespace database
