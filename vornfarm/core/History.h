#pragma once

#include "VnHistory.h"

#include <QString>
#include <QVector>

namespace vornfarm {

// Every job's history entries, in the order they happened.
class History
{
public:
    // An entry stamped now; a job-level entry has sub_id -1 and no agenda item.
    void add(int32_t jobId, int32_t subId, const QString& comment,
             const QString& workId = QString());
    void add(const VnHistory& entry) { m_entries.append(entry); }

    // Every entry, in stamp order.
    QVector<VnHistory> ordered() const;
    const QVector<VnHistory>& all() const { return m_entries; }

private:
    QVector<VnHistory> m_entries;
};

} // namespace vornfarm
