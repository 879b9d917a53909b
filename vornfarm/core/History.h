#pragma once

#include "VnHistory.h"

#include <QString>
#include <QVector>

#include <functional>

namespace vornfarm {

// Every job's history entries, in the order they happened.
class History
{
public:
    // An entry stamped now; a job-level entry has sub_id -1 and no agenda item.
    void add(int32_t jobId, int32_t subId, const QString& comment,
             const QString& workId = QString());
    // An entry at a given farm time (a replay of the past).
    void add(int32_t jobId, int32_t subId, const QString& comment, const QString& workId,
             int32_t stamp);
    void add(const VnHistory& entry) { m_entries.append(entry); }
    void clear() { m_entries.clear(); }

    // Every entry, in stamp order.
    QVector<VnHistory> ordered() const;
    // One job's entries, in stamp order.
    QVector<VnHistory> of(int32_t jobId) const;
    const QVector<VnHistory>& all() const { return m_entries; }

    // Where "now" comes from: the farm's clock; the real clock until one is set.
    void setClock(const std::function<int32_t()>& clock) { m_clock = clock; }

private:
    QVector<VnHistory> m_entries;
    std::function<int32_t()> m_clock;
};

} // namespace vornfarm
