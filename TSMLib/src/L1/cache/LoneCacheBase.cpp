/*
 * Runs the expiry countdown for a held value: each store restarts it through restartTimer(), and
 * its timeout calls free(), which disconnects the timer and has the subclass drop the value.
 */
#include "cache/LoneCacheBase.h"

namespace cache {

LoneCacheBase::LoneCacheBase(const QString& name, int timeoutMs, bool useTimer)
    : m_expiryTimer(this)
    , m_name(name)
    , m_timeoutMs(timeoutMs)
    , m_useTimer(useTimer)
{
    if (m_useTimer)
        m_expiryTimer.setInterval(m_timeoutMs);
}

void LoneCacheBase::restartTimer()
{
    if (m_useTimer) {
        // free() removes this connection, so each store makes it again; UniqueConnection stops
        // repeated stores from adding duplicates.
        connect(&m_expiryTimer, &QTimer::timeout, this, &LoneCacheBase::free, Qt::UniqueConnection);
        m_expiryTimer.start();
    }
    m_age.restart();
}

void LoneCacheBase::free()
{
    if (m_useTimer)
        m_expiryTimer.disconnect();
    clearValue();
}

} // namespace cache
