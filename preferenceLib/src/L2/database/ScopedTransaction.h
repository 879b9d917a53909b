#pragma once

#include "database/ScopedSqlQuery.h"

namespace database {

// A transaction on the preference connection, held open by its own statement-less scope.
// Statements of scopes made while it lives belong to it; unless commit() succeeded, the
// destructor rolls everything back, also when an exception leaves the block.
class ScopedTransaction
{
public:
    ScopedTransaction();
    ~ScopedTransaction();

    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    // The connection is open and the transaction has begun (and is not yet committed).
    bool isActive() const { return m_active; }
    // False when the transaction could not start or the database refused the commit.
    bool commit();

private:
    ScopedSqlQuery m_scope;
    bool m_active = false;
};

} // namespace database
