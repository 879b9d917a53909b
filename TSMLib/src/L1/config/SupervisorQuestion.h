#pragma once

#include <QString>

#include <optional>

namespace config {

// Bit of the supervisor's flags ("disable_central_prefs") that switches central preferences off.
constexpr qint64 DISABLE_CENTRAL_PREFS_BIT = 0x40000;
// Time-out of the first-use question, for that one request only.
constexpr int SUPERVISOR_QUESTION_TIMEOUT_MS = 1000;

// Asks the supervisor for its configuration, with its own time-out for this one request, and
// returns its "supervisor_flags" option; empty when the request failed or the option is missing.
std::optional<QString> requestSupervisorFlags(int timeoutMs);

// Whether the flags text, read as a decimal integer (0 when it is not one), carries the bit.
bool centralPreferencesDisabledByFlags(const QString& flagsText);

} // namespace config
