/*
 * Switches its value by comparing reported idle seconds with a time-out given in minutes.
 */
#include "VnWatchDog.h"

void VnWatchDog::parse(const VnString& argument)
{
    if (!argument.isInteger())
        return;
    const int minutes = argument.toInt();
    // 5 gives 300 seconds, -3 gives 60.
    m_timeout = minutes > 0 ? minutes * 60 : 60;
}

void VnWatchDog::evaluate(VnStringHash& context)
{
    const VnString* lastActivity = context.find(VnString("last_activity"));
    // Idle time equal to the time-out still gives "1", as does a missing entry.
    if (lastActivity && m_timeout < lastActivity->toInt())
        m_value = "0";
    else
        m_value = "1";
}

VnString VnWatchDog::toString() const
{
    return VnString(m_timeout / 60);
}

VnString VnWatchDog::ruleName() const
{
    return VnString("watchdog");
}

VnValue* VnWatchDog::clone() const
{
    return new VnWatchDog(*this);
}
