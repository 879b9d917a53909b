#pragma once

#include "VnValue.h"

// Rule value "watchdog": "1" until the reported inactivity exceeds the
// time-out, then "0".
class VnWatchDog : public VnValue
{
public:
    // Minutes; a value of 0 or below counts as one minute.
    void parse(const VnString& argument) override;
    // Reads the context entry "last_activity" (seconds).
    void evaluate(VnStringHash& context) override;
    // The time-out in whole minutes.
    VnString toString() const override;
    VnString ruleName() const override;
    VnValue* clone() const override;

    int32_t timeout() const { return m_timeout; }

private:
    int32_t m_timeout = 1800; // seconds
};
