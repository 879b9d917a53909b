#pragma once

#include "supervisor/record/VornItemData.h"

#include <QList>
#include <QVariant>

namespace type {

// One message of the proxy feed.
struct NetworkMessage
{
    enum Kind { JobsUpdated = 0, JobsRemoved = 1, WorkersUpdated = 2, WorkersRemoved = 3 };

    quint64 serial = 0;
    int kind = 0;
    VornItemModelData data; // records of the updated kinds
    QList<QVariant> ids;
};

} // namespace type
