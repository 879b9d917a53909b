#include "logging/pack/FileLogger.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

#include <limits>
#include <utility>

namespace logging::pack {

namespace {

constexpr qint32 kFallbackLogFileCount = 3;
constexpr qint32 kFallbackLogFileSizeMiB = 2;
constexpr int kLevelWidth = 8;

QMutex& fileLoggingMutex()
{
    static QMutex mutex;
    return mutex;
}

// A Qt warning raised while a line is written (the file cannot be opened, say) comes back into
// the loggers on the same thread while it holds the lock: such lines wait here and are written
// by the outer call; what writing them raises in turn is dropped.
struct ReenteredLine
{
    FileLogger* logger;
    QString text;
};
thread_local int t_writeDepth = 0;
thread_local QList<ReenteredLine> t_reenteredLines;
constexpr int kMaxReenteredLines = 16;

qint32 integerPreference(const ConfigDefinition& definition, qint32 fallback)
{
    const std::shared_ptr<config::IConfig> value = config::ConfigManager::get(definition);
    return value ? value->value().toInt() : fallback;
}

qint64 logFileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// Keeps the last whole lines of the file that fit in the limit. The file is replaced in one
// step, so a failed write leaves the old file.
void trimToLimit(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const qint64 kept = qBound<qint64>(0, limit, std::numeric_limits<int>::max());
    QString tail = text.right(int(kept));
    const int lineFeed = tail.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0)
        tail = tail.mid(lineFeed + 1);
    QSaveFile trimmed(path);
    if (!trimmed.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    trimmed.write(tail.toUtf8());
    trimmed.commit();
}

} // namespace

FileLogger::FileLogger(const QString& path)
    : m_path(path)
    , m_count(integerPreference(UI_LOGFILE_COUNT, kFallbackLogFileCount))
    , m_sizeMiB(kFallbackLogFileSizeMiB)
    , m_limit(kFallbackLogFileSizeMiB * BYTES_PER_MIB)
{
    if (m_count <= 0)
        return;
    m_sizeMiB = integerPreference(UI_MAX_LOGFILE_SIZE, kFallbackLogFileSizeMiB);
    // A size below zero counts as zero: every line starts a new file.
    m_limit = qMax<qint64>(0, m_sizeMiB) * BYTES_PER_MIB;
    QMutexLocker locker(&fileLoggingMutex());
    ++t_writeDepth;
    if (QFileInfo(m_path).isFile() && logFileSize(m_path) > m_limit)
        rotate(m_path, m_count, m_limit);
    --t_writeDepth;
}

void FileLogger::log(const QString& level, const QString& message, const QString& sourceFile,
                     int line)
{
    if (m_count <= 0)
        return;
    const QString text = formatLine(QDateTime::currentDateTime(), level, message, sourceFile, line);
    if (t_writeDepth > 0) {
        if (t_writeDepth == 1 && t_reenteredLines.size() < kMaxReenteredLines)
            t_reenteredLines.append({this, text});
        return;
    }
    QMutexLocker locker(&fileLoggingMutex());
    ++t_writeDepth;
    write(text);
    ++t_writeDepth;
    const QList<ReenteredLine> reentered = std::exchange(t_reenteredLines, {});
    for (const ReenteredLine& later : reentered)
        later.logger->write(later.text);
    t_writeDepth = 0;
}

void FileLogger::write(const QString& text)
{
    if (m_count > 1 && logFileSize(m_path) > m_limit)
        rotate(m_path, m_count, m_limit);
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(text.toUtf8());
    file.close();
}

QString FileLogger::formatLine(const QDateTime& time, const QString& level, const QString& message,
                               const QString& sourceFile, int line)
{
    return QStringLiteral("%1 %2 %3 (%4:%5): %6\n")
        .arg(time.toString(QStringLiteral("yyyy/MM/dd")),
             time.toString(QStringLiteral("HH:mm:ss.zzz")),
             level.leftJustified(kLevelWidth, QLatin1Char(' '), true),
             QFileInfo(sourceFile).fileName(), QString::number(line), message);
}

void FileLogger::rotate(const QString& path, int count, qint64 limit)
{
    const QFileInfo current(path);
    const QString folder = current.path();
    const QString base = current.completeBaseName();
    if (count > 1) {
        // Fails when a file of the same second exists; the current file then grows on.
        const QDateTime now = QDateTime::currentDateTime();
        QFile::rename(path, QStringLiteral("%1/%2_%3_%4.log")
                                .arg(folder, base, now.toString(QStringLiteral("yyyyMMdd")),
                                     now.toString(QStringLiteral("HHmmss"))));
    }
    QDir directory(folder);
    const QStringList rotated = directory.entryList({QStringLiteral("%1_*_*.log").arg(base)},
                                                    QDir::Files | QDir::Writable, QDir::Name);
    const int keep = count >= 2 ? count - 1 : 0;
    for (int i = 0; i < rotated.size() - keep; ++i)
        directory.remove(rotated.at(i));
    if (count == 1 && logFileSize(path) > limit)
        trimToLimit(path, limit);
}

} // namespace logging::pack
