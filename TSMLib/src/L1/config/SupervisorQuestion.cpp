#include "config/SupervisorQuestion.h"

namespace config {

std::optional<QString> requestSupervisorFlags(int timeoutMs)
{
    // The client library of this build has no configuration request yet: the question goes
    // unanswered, as when the supervisor cannot be reached, and central preferences stay on.
    Q_UNUSED(timeoutMs)
    return std::nullopt;
}

bool centralPreferencesDisabledByFlags(const QString& flagsText)
{
    bool isNumber = false;
    const qint64 flags = flagsText.toLongLong(&isNumber, 10);
    return isNumber && (flags & DISABLE_CENTRAL_PREFS_BIT) != 0;
}

} // namespace config
