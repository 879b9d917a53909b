/*
 * Keeps one text for each hour of each weekday and takes the current one as its value. parse fills
 * the cells, evaluate finds today's column and the present hour, and cell fetches the text. Cells
 * lie day after day, at day * kHours + hour, and all three must use this same layout.
 */
#include "VnWeekCalendar.h"

#include "VnSplit.h"
#include "VnTime.h"

VnWeekCalendar::VnWeekCalendar()
{
    // Every cell gets an empty text up front, so parse can assign through at().
    for (int i = 0; i < kCells; ++i)
        m_cells.append(new VnString);
}

void VnWeekCalendar::parse(const VnString& argument)
{
    VnStringList tokens;
    vn_tokenize_expression(argument, tokens);
    int i = 0;
    while (i < tokens.count()) {
        const VnString& token = *tokens.at(i++);
        if (!token.isInteger())
            continue;
        // An integer opens a row, and the tokens after it are the texts for that hour from Sunday
        // on. For hour 9 the third text goes to index 9 + 2 * kHours.
        const int hour = token.toInt();
        for (int day = 0; day < kDays && i < tokens.count(); ++day, ++i) {
            const int index = hour + day * kHours;
            if (index >= 0 && index < kCells)
                *m_cells.at(index) = *tokens.at(i);
        }
    }
}

void VnWeekCalendar::evaluate(VnStringHash&)
{
    static const char* const kWeekdays[kDays] = {"Sun",   "Mon", "Tues", "Wed",
                                                 "Thurs", "Fri", "Sat"};
    VnTime now;
    now.setNow();
    const VnString weekday = now.weekdayName();
    int day = 0;
    for (int d = 0; d < kDays; ++d) {
        // The spellings must match those of weekdayName, such as "Tues" and "Thurs".
        if (weekday == VnString(kWeekdays[d]))
            day = d;
    }
    m_value = cell(day, now.hour());
}

VnString VnWeekCalendar::toString() const
{
    // Writes rows in the order parse reads them: the hour, then one quoted text per day.
    VnString text;
    for (int hour = 0; hour < kHours; ++hour) {
        text += hour;
        text += ' ';
        for (int day = 0; day < kDays; ++day) {
            text += '\'';
            text += *m_cells.at(day * kHours + hour);
            text += "' ";
        }
        text += '\n';
    }
    return text;
}

VnString VnWeekCalendar::ruleName() const
{
    return VnString("weekcalendar");
}

VnValue* VnWeekCalendar::clone() const
{
    return new VnWeekCalendar(*this);
}

VnString VnWeekCalendar::cell(int day, int hour) const
{
    // An hour of -1, from a time that cannot be converted, gives an empty text. The day is not
    // checked here.
    const VnString* text = (hour >= 0 && hour < kHours) ? m_cells.at(day * kHours + hour) : nullptr;
    return text ? *text : VnString();
}
