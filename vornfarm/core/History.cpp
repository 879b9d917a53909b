/*
 * Keeps entries in the order the add calls arrive and sorts by stamp only when a caller asks for
 * that order.
 */
#include "History.h"

#include "RecordFields.h"
#include "RecordNumbers.h"

#include <algorithm>

namespace vornfarm {

void History::add(int32_t jobId, int32_t subId, const QString& comment, const QString& workId)
{
    VnHistory entry;
    VnTime now;
    now.setNow();
    RecordFields::assign(entry, HistoryNumbers::kJob, jobId);
    RecordFields::assign(entry, HistoryNumbers::kSub, subId);
    RecordFields::assign(entry, HistoryNumbers::kStamp, now);
    RecordFields::assign(entry, HistoryNumbers::kComment, toWire(comment));
    RecordFields::assign(entry, HistoryNumbers::kWork, toWire(workId));
    m_entries.append(entry);
}

QVector<VnHistory> History::ordered() const
{
    // Sorting a copy leaves m_entries as it was added, which all() still shows; callers get a list
    // they can hold on to while more entries arrive.
    QVector<VnHistory> entries = m_entries;
    // Entries restored from elsewhere may come out of order; ties keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const VnHistory& a, const VnHistory& b) {
        return a.stamp().value() < b.stamp().value();
    });
    return entries;
}

} // namespace vornfarm
