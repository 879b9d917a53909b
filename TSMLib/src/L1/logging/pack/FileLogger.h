#pragma once

#include "logging/ILogger.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace logging::pack {

// Appends one line per message to a log file ("<date> <time> <level> (<file>:<line>): <text>")
// and keeps the file within the size of UI_MAX_LOGFILE_SIZE by moving it aside; of the moved
// files UI_LOGFILE_COUNT - 1 are kept. Both preferences are read once, at construction. Every
// file logger of the process shares one lock, so lines and rotations of several threads and of
// several loggers on one file never mix.
class FileLogger : public ILogger
{
public:
    static constexpr qint64 BYTES_PER_MIB = 1048576;

    explicit FileLogger(const QString& path);

    void log(const QString& level, const QString& message, const QString& sourceFile,
             int line) override;

    int count() const { return m_count; }
    qint64 limit() const { return m_limit; }

    // With count above 1 the file becomes "<dir>/<base>_<yyyyMMdd>_<HHmmss>.log"; of those files
    // the count - 1 last by name stay. With count 1 every moved file goes and a file above the
    // limit keeps only its last whole lines within the limit.
    static void rotate(const QString& path, int count, qint64 limit);
    // One file line, ending with a line feed.
    static QString formatLine(const QDateTime& time, const QString& level, const QString& message,
                              const QString& sourceFile, int line);

private:
    // Rotates when due and appends the line; the caller holds the lock.
    void write(const QString& text);
    QString m_path;
    qint32 m_count = 0;
    qint32 m_sizeMiB = 0;
    // 64 bits, so that sizes of 2048 MiB and more keep their meaning.
    qint64 m_limit = 0;
};

} // namespace logging::pack
