/*
 * Writes log lines to standard output through one shared object. A writer takes the library lock
 * with enter(), chains the prefix and pieces of text, and flushes and unlocks with leave(); the
 * output operators take no lock themselves.
 */
#include "VnDebug.h"

#include "VnTime.h"

#include "VnMutex.h"

#include <iostream>
#include <sys/syscall.h>
#include <unistd.h>

VnDebug& VnDebug::log()
{
    // Built on first use, which the language makes happen once even when threads race.
    static VnDebug instance;
    return instance;
}

void VnDebug::enter()
{
    VnMutex::library().lock();
}

void VnDebug::leave()
{
    std::cout.flush();
    VnMutex::library().unlock();
}

VnString VnDebug::formatPrefix(const std::tm& localTime, const char* hostName, long threadId)
{
    VnString text("[");
    text += VnTime::formatDate(localTime);
    text += "] ";
    text += hostName;
    text += '[';
    text += VnString(int64_t(threadId));
    text += "]: ";
    return text;
}

VnDebug& VnDebug::prefix()
{
    const std::time_t now = std::time(nullptr);
    std::tm localTime{};
    // Without a usable time the line is still written, only without its prefix.
    if (now == std::time_t(-1) || !localtime_r(&now, &localTime))
        return *this;
    char hostName[1024] = {};
    // The last byte is kept back from the zeroed buffer, so a name cut to fit still ends in a
    // null.
    if (gethostname(hostName, sizeof hostName - 1) != 0)
        hostName[0] = '\0';
    return *this << formatPrefix(localTime, hostName, long(syscall(SYS_gettid)));
}

VnDebug& VnDebug::operator<<(const VnString& text)
{
    std::cout << text;
    return *this;
}

VnDebug& VnDebug::operator<<(const char* text)
{
    if (text)
        std::cout << text;
    return *this;
}

VnDebug& VnDebug::operator<<(int32_t value)
{
    std::cout << value;
    return *this;
}

void VnDebug::line(const VnString& text)
{
    VnDebug& out = log();
    out.enter();
    out.prefix() << text << "\n";
    out.leave();
}
