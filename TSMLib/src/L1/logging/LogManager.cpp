/*
 * Keeps a map from level name to a list of loggers and passes each log line to the loggers of its
 * level. The static calls go through one shared instance, whose constructor registers standard
 * output for six levels and routes Qt's messages here. Direct calls and Qt's messages meet in
 * write(), which copies the level's list under the mutex and calls the loggers after releasing it.
 * A level exists only once a logger is registered for it, so addLogger() has to come before the
 * first line at a new level.
 */
#include "logging/LogManager.h"

#include "logging/ILogger.h"
#include "logging/pack/StdoutLogger.h"
#include "util/Assert.h"
#include "util/Constants.h"

#include <QRecursiveMutex>
#include <QStringList>

namespace logging {

LogManager::LogManager()
    : m_defaultLevel(LOG_LEVEL_VERBOSE)
{
    qInstallMessageHandler(&LogManager::qtMessageHandler);
    registerLogger(LOG_LEVEL_VERBOSE, std::make_shared<pack::StdoutLogger>(QString()));
    // StdoutLogger ignores the level argument, so the prefix is what tells these levels apart in
    // the output.
    for (const QString& level : {LOG_LEVEL_WARNING, LOG_LEVEL_CRITICAL, LOG_LEVEL_ERROR,
                                 LOG_LEVEL_FATAL, LOG_LEVEL_INFO}) {
        registerLogger(level,
                       std::make_shared<pack::StdoutLogger>(QStringLiteral("%1: ").arg(level)));
    }
}

LogManager::~LogManager()
{
    // Null restores Qt's default handler, so later Qt messages do not call into a manager that is
    // gone.
    qInstallMessageHandler(nullptr);
}

std::shared_ptr<LogManager> LogManager::instance()
{
    // Built on the first call, and concurrent first calls wait for it. Plain new is used because
    // make_shared cannot reach the private constructor.
    static const std::shared_ptr<LogManager> manager(new LogManager);
    return manager;
}

void LogManager::addLogger(const QString& level, const std::shared_ptr<ILogger>& logger)
{
    instance()->registerLogger(level, logger);
}

void LogManager::registerLogger(const QString& level, const std::shared_ptr<ILogger>& logger)
{
    exception::assertCondition(!level.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Empty string used for log level"));
    exception::assertCondition(logger != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Attempted to use an invalid logger"));
    QMutexLocker locker(&m_loggersMutex);
    // The index operator creates the level on first use. Duplicates are kept: a logger registered
    // twice for a level gets each line twice.
    m_loggers[level].append(logger);
}

void LogManager::log(const QString& level, const QString& message, const QString& sourceFile,
                     int line)
{
    instance()->write(level, message, sourceFile, line);
}

void LogManager::logDefault(const QString& message, const QString& sourceFile, int line)
{
    const auto manager = instance();
    manager->write(manager->m_defaultLevel, message, sourceFile, line);
}

void LogManager::setDisabled(bool disabled)
{
    instance()->m_disabled = disabled;
}

void LogManager::write(const QString& level, const QString& message, const QString& sourceFile,
                       int line)
{
    // Tested before the level lookup, so while disabled even an unknown level raises nothing.
    if (m_disabled)
        return;
    // The loggers run on a copy, outside the lock: a logger may itself log or fail a check.
    QList<std::shared_ptr<ILogger>> loggers;
    bool levelExists = false;
    {
        QMutexLocker locker(&m_loggersMutex);
        // Unlike the index operator, constFind adds no entry, so a mistyped level stays unknown.
        const auto it = m_loggers.constFind(level);
        levelExists = it != m_loggers.constEnd();
        if (levelExists)
            loggers = it.value();
    }
    // Checked after the lock is released, because the mutex is not recursive and a failing check
    // may log in turn.
    exception::assertCondition(levelExists, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Attempted to log at a non existent level"));
    for (const auto& logger : loggers) {
        exception::assertCondition(logger != nullptr, QStringLiteral(__FILE__), __LINE__,
                                   QStringLiteral("Attempted to log via an invalid logger"));
        logger->log(level, message, sourceFile, line);
    }
}

void LogManager::qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Recursive, because a logger called from here may raise a Qt message on the same thread,
    // which a plain mutex would block for ever.
    static QRecursiveMutex handlerMutex;
    QMutexLocker locker(&handlerMutex);

    if (message.startsWith(QLatin1String("QSslSocket: cannot resolve")))
        return;

    switch (type) {
    case QtDebugMsg:
        log(LOG_LEVEL_VERBOSE, message, QStringLiteral(__FILE__), __LINE__);
        break;
    case QtWarningMsg: {
        // Harmless warnings of image plug-ins, layouts and SSL that would flood the log.
        static const QStringList ignoredWarnings = {
            QStringLiteral("Unsupported ICC profile class 70727472"),
            QStringLiteral("fromIccProfile: failed general sanity check"),
            QStringLiteral("QPngHandler: Failed to parse ICC profile"),
            QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile"),
            QStringLiteral("QLayout: Attempting to add QLayout \"\" to QFrame \"\", which already "
                           "has a layout"),
            QStringLiteral("Incompatible version of OpenSSL")};
        // Compares the whole text, unlike the prefix test above: a warning that differs in one
        // character is still logged.
        if (ignoredWarnings.contains(message))
            return;
        log(LOG_LEVEL_WARNING, message, QStringLiteral(__FILE__), __LINE__);
        break;
    }
    case QtCriticalMsg:
        log(LOG_LEVEL_CRITICAL, message, QStringLiteral(__FILE__), __LINE__);
        break;
    case QtFatalMsg:
        // Qt ends the program once the handler returns from a fatal message, so the line has to be
        // written before that.
        log(LOG_LEVEL_FATAL, message, QStringLiteral(__FILE__), __LINE__);
        break;
    case QtInfoMsg:
        log(LOG_LEVEL_INFO, message, QStringLiteral(__FILE__), __LINE__);
        break;
    }
}

} // namespace logging
