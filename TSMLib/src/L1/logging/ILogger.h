#pragma once

#include <QString>

namespace logging {

// One sink of log lines; the log manager hands each line to every logger of its level.
class ILogger
{
public:
    virtual ~ILogger() = default;
    virtual void log(const QString& level, const QString& message, const QString& sourceFile,
                     int line) = 0;
};

} // namespace logging
