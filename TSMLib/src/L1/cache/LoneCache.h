#pragma once

#include "cache/LoneCacheBase.h"

#include <functional>
#include <memory>

namespace cache {

// One lazily computed value: computed at construction, dropped timeoutMs after it was last
// stored (with the timer in use), computed again on the next read.
template<typename T> class LoneCache : public LoneCacheBase
{
public:
    LoneCache(const QString& name, int timeoutMs, bool useTimer, std::function<T()> compute)
        : LoneCacheBase(name, timeoutMs, useTimer)
        , m_compute(std::move(compute))
    {
        set(m_compute());
    }

    T value()
    {
        if (!m_value)
            set(m_compute());
        return *m_value;
    }

    void set(T value)
    {
        m_value = std::make_shared<T>(std::move(value));
        restartTimer();
    }

protected:
    void clearValue() override { m_value.reset(); }

private:
    std::shared_ptr<T> m_value;
    std::function<T()> m_compute;
};

} // namespace cache
