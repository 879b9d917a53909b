#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace cache {

// Timer part of cache::LoneCache: drops the held value timeoutMs after it was last stored.
// Used on the thread that created it.
class LoneCacheBase : public QObject
{
    Q_OBJECT

public:
    LoneCacheBase(const QString& name, int timeoutMs, bool useTimer);

    QString name() const { return m_name; }
    void restartTimer();

public slots:
    // Drops the held value; the next read computes it again.
    void free();

protected:
    virtual void clearValue() = 0;

private:
    QTimer m_expiryTimer;
    QElapsedTimer m_age;
    QString m_name;
    int m_timeoutMs;
    bool m_useTimer;
};

} // namespace cache
