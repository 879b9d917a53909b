/*
 * Fetches the supervisor's flags as text and, in a separate function without network access, tests
 * that text for the bit that switches central preferences off.
 */
#include "config/SupervisorQuestion.h"

#include "util/Constants.h"
#include "util/StringConversion.h"

#include "VnConfig.h"
#include "VnRequests.h"

namespace config {

namespace {

// Bounds the requests of this thread only while it lives; other threads keep their time-out.
class ThreadRequestTimeout
{
public:
    explicit ThreadRequestTimeout(int timeoutMs) { vn_set_thread_client_timeout(timeoutMs); }
    ~ThreadRequestTimeout() { vn_set_thread_client_timeout(0); }
    ThreadRequestTimeout(const ThreadRequestTimeout&) = delete;
    ThreadRequestTimeout& operator=(const ThreadRequestTimeout&) = delete;
};

} // namespace

std::optional<QString> requestSupervisorFlags(int timeoutMs)
{
    VnConfig supervisorConfig;
    {
        // The inner block ends the guard right after the request, on the failing return too, so
        // the time-out does not outlast it.
        const ThreadRequestTimeout timeout(timeoutMs);
        if (!vn_request_supervisor_config(supervisorConfig))
            return std::nullopt;
    }
    const VnString key = util::toVnString(SUPERVISOR_FLAGS_KEY);
    if (!supervisorConfig.hasOption(key))
        return std::nullopt;
    const VnString& flags = supervisorConfig.option(key);
    return QString::fromUtf8(flags.constData(), flags.length());
}

bool centralPreferencesDisabledByFlags(const QString& flagsText)
{
    bool isNumber = false;
    // For example "262144" (0x40000) carries the bit and "262143" does not, while "0x40000" is no
    // decimal number and counts as not set.
    const qint64 flags = flagsText.toLongLong(&isNumber, 10);
    return isNumber && (flags & DISABLE_CENTRAL_PREFS_BIT) != 0;
}

} // namespace config
