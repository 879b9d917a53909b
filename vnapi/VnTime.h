#pragma once

#include "VnRecord.h"

#include <ctime>

// A point in time as seconds since the library epoch; wire class id 33. A value of 0 means
// no time.
class VnTime : public VnRecord<VnTime>
{
public:
    VN_RECORD(33, "time")

    // Unix time of the library epoch (2000-01-01 00:00:00 at UTC-5).
    static constexpr int32_t kEpoch = 946702800;

    VnTime() = default;

    int32_t value() const { return m_value; }
    void setValue(int32_t value) { m_value = value; }

    // Conversions in 32-bit arithmetic, as every peer does them.
    void setUnixTime(int32_t unixTime);
    int32_t unixTime() const;
    // The current time plus the process's clock offset.
    void setNow();

    // "Mar 7, 2021 9:05:02" in local time; "None" for 0; empty when the time has no local form.
    VnString toString() const;
    // "Sun", "Mon", "Tues", "Wed", "Thurs", "Fri" or "Sat"; empty when not convertible.
    VnString weekdayName() const;
    // Local hour 0 to 23; -1 when not convertible.
    int hour() const;

    // Blocks the calling thread.
    static void sleep(int seconds);

    // The local-time text of a Unix time as toString writes it; empty when not convertible.
    static VnString formatLocal(std::time_t unixTime);
    // "Mar 7, 2021 9:05:02" of a broken-down local time; empty for a month out of range.
    static VnString formatDate(const std::tm& local);

    // Seconds to add to the system clock: the leading integer of the per-user offset file,
    // read once per process (0 without one).
    static int32_t clockOffset();

    template<class F>
    void fields(F& field)
    {
        field(1, "value", m_value);
    }

private:
    int32_t m_value = 0;
};
