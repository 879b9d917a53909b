/*
 * Converts between Unix time and the library's own seconds, and writes times as local text. setNow
 * adds the process-wide offset from clockOffset to the system clock before converting. toString,
 * weekdayName and hour go back to Unix time and then through localtime_r, so their results depend
 * on the process's time zone.
 */
#include "VnTime.h"

#include "VnPrivateFiles.h"
#include "VnUser.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// localtime_r fills the caller's structure, so threads do not share a result buffer.
bool toLocal(std::time_t unixTime, std::tm& local)
{
    return localtime_r(&unixTime, &local) != nullptr;
}

} // namespace

void VnTime::setUnixTime(int32_t unixTime)
{
    // Unsigned arithmetic wraps where signed overflow would be undefined. Unix time 946702860 is
    // stored as 60, and earlier times than the epoch become negative.
    m_value = int32_t(uint32_t(unixTime) - uint32_t(kEpoch));
}

int32_t VnTime::unixTime() const
{
    return int32_t(uint32_t(m_value) + uint32_t(kEpoch));
}

int32_t VnTime::clockOffset()
{
    static std::once_flag once;
    static int32_t offset = 0;
    // Threads arriving during the first read wait for it; later changes to the file go unnoticed
    // until the process restarts.
    std::call_once(once, [] {
        VnString name("time_");
        name += vn_user_name();
        name += ".tmp";
        offset = vn_read_private_file(name, 4096).toInt();
    });
    return offset;
}

void VnTime::setNow()
{
    const int32_t now = int32_t(std::time(nullptr));
    setUnixTime(int32_t(uint32_t(now) + uint32_t(clockOffset())));
}

VnString VnTime::formatLocal(std::time_t unixTime)
{
    std::tm local{};
    if (!toLocal(unixTime, local))
        return VnString();
    return formatDate(local);
}

VnString VnTime::formatDate(const std::tm& local)
{
    static const char* const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                          "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
    if (local.tm_mon < 0 || local.tm_mon > 11)
        return VnString();
    VnString text(kMonths[local.tm_mon]);
    text += local.tm_mday;
    text += ", ";
    // tm_year counts from 1900, so 121 is written as 2021.
    text += local.tm_year + 1900;
    text += ' ';
    text += local.tm_hour;
    text += ':';
    text.appendPadded(local.tm_min, 2);
    text += ':';
    text.appendPadded(local.tm_sec, 2);
    return text;
}

VnString VnTime::toString() const
{
    // Only this method treats 0 as no time; weekdayName and hour convert it as the epoch itself.
    if (m_value == 0)
        return "None";
    return formatLocal(std::time_t(unixTime()));
}

VnString VnTime::weekdayName() const
{
    static const char* const kDays[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat"};
    std::tm local{};
    if (!toLocal(std::time_t(unixTime()), local) || local.tm_wday < 0 || local.tm_wday > 6)
        return VnString();
    return kDays[local.tm_wday];
}

int VnTime::hour() const
{
    std::tm local{};
    if (!toLocal(std::time_t(unixTime()), local))
        return -1;
    return local.tm_hour;
}

void VnTime::sleep(int seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}
