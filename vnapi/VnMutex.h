#pragma once

#include "VnRecord.h"

#include <mutex>

// A recursive lock; a record without wire fields (class id 124). The library keeps one
// process-wide instance for its log and its other shared steps.
class VnMutex : public VnRecord<VnMutex>
{
public:
    VN_RECORD(124, "mutex")

    VnMutex() = default;
    VnMutex(const VnMutex&) = delete;
    VnMutex& operator=(const VnMutex&) = delete;

    template<class F> void fields(F&) {}

    // Returns 0.
    virtual int lock();
    // 0 when the lock was taken (also when this thread holds it already), 1 when another
    // thread holds it. Never waits.
    virtual int tryLock();
    // Returns 0.
    virtual int unlock();

    // The process-wide lock.
    static VnMutex& library();

private:
    std::recursive_mutex m_mutex;
};
