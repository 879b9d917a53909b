#pragma once

#include "VnTime.h"
#include "VnValue.h"

// Rule value "loadmonitor": the loaded text while the machine reports activity,
// the idle text once no report came for longer than the threshold.
class VnLoadMonitor : public VnValue
{
public:
    // "loaded|idle|threshold seconds"; the two texts are appended to.
    void parse(const VnString& argument) override;
    // A non-zero context entry "loadmonitor" is a report; it is reset to "0".
    void evaluate(VnStringHash& context) override;
    VnString ruleName() const override;
    VnValue* clone() const override;

    const VnString& loadedText() const { return m_loaded; }
    const VnString& idleText() const { return m_idle; }
    int32_t threshold() const { return m_threshold; }

private:
    VnString m_loaded;
    VnString m_idle;
    int32_t m_threshold = 120; // seconds
    VnTime m_lastReport;
};
