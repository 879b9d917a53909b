/*
 * Keeps one process-wide switch in an atomic, so threads can read and set it concurrently.
 */
#include "lib/SecuritySwitch.h"

#include <atomic>

namespace security {

static std::atomic<bool> securitySwitchOn{false};

bool isSecurityEnabled()
{
    return securitySwitchOn;
}

void setSecurityEnabled(bool enabled)
{
    securitySwitchOn = enabled;
}

} // namespace security
