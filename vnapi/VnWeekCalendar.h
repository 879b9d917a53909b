#pragma once

#include "VnStringList.h"
#include "VnValue.h"

// Rule value "weekcalendar": one text per hour of the week; the value is the
// text of the present hour.
class VnWeekCalendar : public VnValue
{
public:
    static constexpr int kDays = 7;
    static constexpr int kHours = 24;
    static constexpr int kCells = kDays * kHours;

    VnWeekCalendar();

    // Sequences of an hour followed by up to seven texts, Sunday to Saturday.
    void parse(const VnString& argument) override;
    void evaluate(VnStringHash& context) override;
    // 24 lines: the hour, then the seven texts quoted with apostrophes.
    VnString toString() const override;
    VnString ruleName() const override;
    VnValue* clone() const override;

    // Text of day (0 Sunday) and hour; empty outside the week.
    VnString cell(int day, int hour) const;

private:
    VnStringList m_cells; // index day * 24 + hour
};
