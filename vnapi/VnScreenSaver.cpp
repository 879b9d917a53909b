/*
 * Tracks idle time for a rule: evaluate() restarts the clock on reported activity and otherwise
 * compares the time since then with the delay that parse() set.
 */
#include "VnScreenSaver.h"

void VnScreenSaver::parse(const VnString& argument)
{
    // Text that is no integer leaves the delay as it was.
    if (!argument.isInteger())
        return;
    const int minutes = argument.toInt();
    m_delay = minutes > 0 ? minutes * 60 : 60;
}

void VnScreenSaver::evaluate(VnStringHash& context)
{
    VnTime now;
    now.setNow();
    const VnString key("ScreenSaver");
    const VnString* state = context.find(key);
    if (state && state->isInteger() && state->toInt() == 0) {
        m_value = "0";
        m_lastActivity = now;
        // Writing "1" back uses up the report, so the next evaluation does not count it as new
        // activity.
        auto* active = new VnString("1");
        auto* activeKey = new VnString(key);
        if (!context.insertGrowing(active, activeKey)) {
            delete active;
            delete activeKey;
        }
        return;
    }
    // Until the delay has passed, the value stays as it is; with 120, exactly 120 seconds is not
    // enough.
    if (now.value() - m_lastActivity.value() > m_delay)
        m_value = "1";
}

VnString VnScreenSaver::toString() const
{
    return VnString(m_delay / 60);
}

VnString VnScreenSaver::ruleName() const
{
    return VnString("screensaver");
}

VnValue* VnScreenSaver::clone() const
{
    return new VnScreenSaver(*this);
}
