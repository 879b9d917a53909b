#pragma once

#include "logging/ILogger.h"

namespace logging::pack {

// Writes prefix and message, one line each, to standard output.
class StdoutLogger : public ILogger
{
public:
    explicit StdoutLogger(const QString& prefix);

    void log(const QString& level, const QString& message, const QString& sourceFile,
             int line) override;

private:
    QString m_prefix;
};

} // namespace logging::pack
