#include "VnMutex.h"

int VnMutex::lock()
{
    m_mutex.lock();
    return 0;
}

int VnMutex::unlock()
{
    m_mutex.unlock();
    return 0;
}

int VnMutex::tryLock()
{
    return m_mutex.try_lock() ? 0 : 1;
}

VnMutex& VnMutex::library()
{
    // Never destroyed: destructors of other static objects may still log at exit.
    static VnMutex* const instance = new VnMutex;
    return *instance;
}

namespace {
// Created during static initialisation, before the program's own code runs.
[[maybe_unused]] VnMutex& vnLibraryMutexAtStart = VnMutex::library();
} // namespace
