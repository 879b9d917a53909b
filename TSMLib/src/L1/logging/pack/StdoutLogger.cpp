#include "logging/pack/StdoutLogger.h"

#include <cstdio>

namespace logging::pack {

StdoutLogger::StdoutLogger(const QString& prefix)
    : m_prefix(prefix)
{
}

void StdoutLogger::log(const QString&, const QString& message, const QString&, int)
{
    // One write per line, so lines of several threads do not interleave.
    const QByteArray text = m_prefix.toUtf8() + message.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace logging::pack
