/*
 * Keeps one process-wide colour source in a function-local static, empty until one is set, and
 * answers status lookups through it.
 */
#include "model/StatusColours.h"

namespace model {

namespace {

StatusColourSource& currentSource()
{
    static StatusColourSource source;
    return source;
}

} // namespace

void setJobStatusColourSource(StatusColourSource source)
{
    currentSource() = std::move(source);
}

QColor jobStatusColour(const QString& status)
{
    const StatusColourSource& source = currentSource();
    return source ? source(status) : QColor();
}

} // namespace model
