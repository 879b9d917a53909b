#pragma once

#include "VnTime.h"
#include "VnValue.h"

// Rule value "screensaver": "1" once the machine has been inactive for longer
// than the delay, "0" right after the screen saver reports activity.
class VnScreenSaver : public VnValue
{
public:
    // Minutes; a value of 0 or below counts as one minute.
    void parse(const VnString& argument) override;
    // A context entry "ScreenSaver" of 0 is fresh activity; it is set to "1".
    void evaluate(VnStringHash& context) override;
    // The delay in whole minutes.
    VnString toString() const override;
    VnString ruleName() const override;
    VnValue* clone() const override;

    int32_t delay() const { return m_delay; }

private:
    int32_t m_delay = 120; // seconds
    VnTime m_lastActivity;
};
