#pragma once

#include "VnString.h"

#include <cstdint>
#include <ctime>

// The library log: one process-wide writer to standard output, guarded by the library lock.
// A line is written as
//     VnDebug& log = VnDebug::log();
//     log.enter();
//     log.prefix() << "text " << 42 << "\n";
//     log.leave();
// or, for a whole line at once, VnDebug::line(text).
class VnDebug
{
public:
    static VnDebug& log();

    // Take and release the library lock; a writer holds it for one whole line.
    void enter();
    void leave();

    // Writes the line prefix: "[Mar 7, 2021 9:05:02] host[thread]: ".
    VnDebug& prefix();

    VnDebug& operator<<(const VnString& text);
    VnDebug& operator<<(const char* text);
    VnDebug& operator<<(int32_t value);

    // enter, prefix, the text, a line end, leave.
    static void line(const VnString& text);

    // The prefix for a given local time, host name and thread identifier.
    static VnString formatPrefix(const std::tm& localTime, const char* hostName, long threadId);

private:
    VnDebug() = default;
};
