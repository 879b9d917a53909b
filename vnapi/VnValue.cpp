/*
 * Supplies the plain value's behaviour and creates rule objects from text. vnCreateValue cuts off
 * the first word, newRuleByWord picks the class for it, and the new object's parse takes the
 * argument. The plain value's evaluate does nothing, so its text stays as it was set.
 */
#include "VnValue.h"

#include "VnLoadMonitor.h"
#include "VnScreenSaver.h"
#include "VnSplit.h"
#include "VnWatchDog.h"
#include "VnWeekCalendar.h"

#include <cstring>

void VnValue::evaluate(VnStringHash&) {}

void VnValue::parse(const VnString& argument)
{
    m_value = argument;
}

VnString VnValue::toString() const
{
    return m_value;
}

VnString VnValue::ruleName() const
{
    return VnString("value");
}

// Each derived rule needs its own override; with this one its copy would shrink to a plain value
// and lose its settings.
VnValue* VnValue::clone() const
{
    return new VnValue(*this);
}

namespace {

bool isRuleBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

VnValue* newRuleByWord(const VnString& word)
{
    if (word == VnString("value"))
        return new VnValue;
    if (word == VnString("weekcalendar"))
        return new VnWeekCalendar;
    if (word == VnString("loadmonitor"))
        return new VnLoadMonitor;
    if (word == VnString("watchdog"))
        return new VnWatchDog;
    if (word == VnString("screensaver"))
        return new VnScreenSaver;
    return nullptr;
}

} // namespace

VnValue* vnCreateValue(const VnString& text)
{
    const char* chars = text.constData();
    const int length = text.length();
    int start = 0;
    while (start < length && isRuleBlank(chars[start]))
        ++start;
    // For "  watchdog 30" start is 2, end is 10 and the rest is " 30".
    int end = start;
    while (end < length && !isRuleBlank(chars[end]))
        ++end;
    VnValue* rule = newRuleByWord(VnString(chars + start, end - start));
    if (!rule)
        return nullptr;
    VnStringList tokens;
    vn_tokenize_list(VnString(chars + end, length - end), tokens);
    // Without an argument parse is not called and the rule keeps its defaults.
    if (tokens.count() > 0)
        rule->parse(*tokens.at(0));
    return rule;
}
