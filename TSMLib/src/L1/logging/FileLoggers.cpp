/*
 * Gives each file level its own FileLogger on one shared path and hands it to the log manager,
 * which later picks loggers by level name.
 */
#include "logging/FileLoggers.h"

#include "logging/LogManager.h"
#include "logging/pack/FileLogger.h"
#include "util/Constants.h"
#include "util/VornUIError.h"

#include <memory>
#include <new>

namespace logging {

const QStringList& fileLogLevels()
{
    static const QStringList levels = {
        LOG_LEVEL_CE_PERF_TESTS, LOG_LEVEL_VERBOSE, LOG_LEVEL_WARNING, LOG_LEVEL_FATAL,
        LOG_LEVEL_CRITICAL,      LOG_LEVEL_INFO,    LOG_LEVEL_ERROR};
    return levels;
}

void addFileLoggers(const QString& path)
{
    for (const QString& level : fileLogLevels()) {
        std::shared_ptr<ILogger> logger;
        try {
            logger = std::make_shared<pack::FileLogger>(path);
        } catch (const std::bad_alloc&) {
            throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
        }
        // Seven levels give seven loggers; a second call with the same path adds seven more, and
        // each line is then written twice.
        LogManager::addLogger(level, logger);
    }
}

} // namespace logging
