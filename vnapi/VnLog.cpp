/*
 * Joins log text up to the process-wide limit, then ends it with a note and sets a flag that makes
 * later calls do nothing.
 */
#include "VnLog.h"

#include "VnLimits.h"

VnString VnLog::cutNote(int64_t limit)
{
    VnString note("\n[log cut here: it is longer than ");
    note += VnString(limit);
    note += " bytes]\n";
    return note;
}

void VnLog::appendData(const VnString& text)
{
    if (m_cut || text.isEmpty())
        return;
    const int64_t limit = vn_log_join_limit();
    if (int64_t(m_data.length()) + text.length() <= limit) {
        m_data += text;
        return;
    }
    const VnString note = cutNote(limit);
    // The note's length is set aside first: with limit 1000, 900 bytes present and a 46-byte note,
    // 54 bytes of text still go in. At zero or less only the note is added.
    const int64_t room = limit - m_data.length() - note.length();
    if (room > 0)
        m_data.appendBytes(text.constData(), int(room));
    m_data += note;
    m_cut = true;
}
