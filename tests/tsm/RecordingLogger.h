/*
 * Collects log lines in a list so that a test can check afterwards what was logged; one mutex
 * guards the list for writers and readers alike.
 */
#pragma once

#include "logging/ILogger.h"

#include <QList>
#include <QMutex>
#include <QString>

// Keeps every line it is given, from any thread.
class RecordingLogger : public logging::ILogger
{
public:
    struct Entry
    {
        QString level;
        QString message;
        QString sourceFile;
        int line;
    };

    void log(const QString& level, const QString& message, const QString& sourceFile,
             int line) override
    {
        QMutexLocker locker(&m_mutex);
        m_entries.append({level, message, sourceFile, line});
    }

    QList<Entry> entries() const
    {
        QMutexLocker locker(&m_mutex);
        return m_entries;
    }

    QStringList messages() const
    {
        QStringList out;
        // No lock is taken here: entries() locks for itself and returns a copy, and locking the
        // same mutex twice would deadlock.
        for (const Entry& entry : entries())
            out << entry.message;
        return out;
    }

    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_entries.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};
