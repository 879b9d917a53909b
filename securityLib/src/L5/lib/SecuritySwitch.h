#pragma once

namespace security {

// Whether the privilege checks are on. Off by default: then every question answers yes and the
// store is never opened.
bool isSecurityEnabled();
// Switches the checks on or off (tests; nothing in the program turns them on).
void setSecurityEnabled(bool enabled);

} // namespace security
