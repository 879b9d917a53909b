/*
 * Chooses between two texts by how long ago activity was last reported. parse() fills the texts
 * and the threshold from the rule argument; each evaluate() then looks for a report in the shared
 * context, notes its time and sets m_value to one of the texts.
 */
#include "VnLoadMonitor.h"

#include "VnSplit.h"

void VnLoadMonitor::parse(const VnString& argument)
{
    const char* chars = argument.constData();
    const int length = argument.length();
    VnString* segments[2] = {&m_loaded, &m_idle};
    int start = 0;
    // "busy|idle|60" gives both texts and a threshold of 60. With the third piece absent or not an
    // integer the threshold keeps its value, and pieces after the third are ignored.
    for (int segment = 0; segment < 3; ++segment) {
        int end = start;
        while (end < length && chars[end] != '|')
            ++end;
        const VnString piece(chars + start, end - start);
        if (segment < 2) {
            *segments[segment] += piece;
        } else if (piece.isInteger()) {
            m_threshold = piece.toInt();
        }
        if (end >= length)
            break;
        start = end + 1;
    }
}

void VnLoadMonitor::evaluate(VnStringHash& context)
{
    VnTime now;
    now.setNow();
    const VnString key("loadmonitor");
    const VnString* report = context.find(key);
    if (report && report->isInteger() && report->toInt() != 0) {
        m_lastReport = now;
        // Resetting the entry makes one report count once; otherwise every later evaluation would
        // renew m_lastReport. When the insert fails, both strings still belong to this method and
        // are deleted here.
        auto* reset = new VnString("0");
        auto* resetKey = new VnString(key);
        if (!context.insertGrowing(reset, resetKey)) {
            delete reset;
            delete resetKey;
        }
    }
    m_value = (now.value() - m_lastReport.value() > m_threshold) ? m_idle : m_loaded;
}

VnString VnLoadMonitor::ruleName() const
{
    return VnString("loadmonitor");
}

VnValue* VnLoadMonitor::clone() const
{
    return new VnLoadMonitor(*this);
}
