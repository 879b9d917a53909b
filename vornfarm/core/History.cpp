#include "History.h"

#include "RecordFields.h"
#include "RecordNumbers.h"

#include <algorithm>

namespace vornfarm {

void History::add(int32_t jobId, int32_t subId, const QString& comment, const QString& workId)
{
    VnTime now;
    now.setNow();
    add(jobId, subId, comment, workId, m_clock ? m_clock() : now.value());
}

void History::add(int32_t jobId, int32_t subId, const QString& comment, const QString& workId,
                  int32_t stamp)
{
    VnHistory entry;
    VnTime now;
    now.setValue(stamp);
    RecordFields::assign(entry, HistoryNumbers::kJob, jobId);
    RecordFields::assign(entry, HistoryNumbers::kSub, subId);
    RecordFields::assign(entry, HistoryNumbers::kStamp, now);
    RecordFields::assign(entry, HistoryNumbers::kComment, toWire(comment));
    RecordFields::assign(entry, HistoryNumbers::kWork, toWire(workId));
    m_entries.append(entry);
}

QVector<VnHistory> History::ordered() const
{
    QVector<VnHistory> entries = m_entries;
    // Entries restored from elsewhere may come out of order; ties keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const VnHistory& a, const VnHistory& b) {
        return a.stamp().value() < b.stamp().value();
    });
    return entries;
}

QVector<VnHistory> History::of(int32_t jobId) const
{
    QVector<VnHistory> entries;
    for (const VnHistory& entry : m_entries) {
        if (entry.jobId() == jobId)
            entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const VnHistory& a, const VnHistory& b) {
        return a.stamp().value() < b.stamp().value();
    });
    return entries;
}

} // namespace vornfarm
