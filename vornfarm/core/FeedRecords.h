#pragma once

#include "supervisor/record/VornItemData.h"

#include <QHash>
#include <QString>

class VnHost;
class VnJob;

namespace vornfarm {

// The farm's own records in the form the proxy feed pushes: the list-row cells and the record
// body, built here from the wire records so that the front end's conversion can be checked
// against it rather than copied.
class FeedRecords
{
public:
    // "J.S" of every active instance, by worker name.
    using RunningInstances = QHash<QString, QStringList>;

    static type::VornItemData job(const VnJob& job);
    static type::VornItemData worker(const VnHost& host, const RunningInstances& running);
};

} // namespace vornfarm
