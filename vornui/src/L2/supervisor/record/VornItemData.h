#pragma once

#include "supervisor/record/VornElement.h"

#include <QMap>
#include <QVariant>

#include <memory>

// Record maps are keyed by QVariant (an int job id or a worker name). Qt orders QVariant keys
// with its comparison operator, deprecated as a public operator since 5.15 but still the order
// QMap<QVariant, T> uses; keeping it here spares every user the warning.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
template<> inline bool qMapLessThanKey<QVariant>(const QVariant& key1, const QVariant& key2)
{
    return key1 < key2;
}
QT_WARNING_POP

namespace type {

// One list row's worth of a record: its cells by column (column 0 holds the key), the record
// and, in the proxy stream, which record body follows (0 a job, 2 a worker).
struct VornItemData
{
    QMap<int, QVariant> values;
    std::shared_ptr<VornElement> element;
    int kind = 0;
};

// Record key to item data: the payload of list fetches and of the proxy feed.
using VornItemModelData = QMap<QVariant, VornItemData>;

} // namespace type
