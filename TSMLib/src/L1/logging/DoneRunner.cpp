#include "logging/DoneRunner.h"

namespace logging::_private {

DoneRunner::DoneRunner(std::function<void()> onDone)
    : m_onDone(std::move(onDone))
{
}

void DoneRunner::done()
{
    // Released once it has served; queued first so that a throwing onDone does not leak it.
    deleteLater();
    m_onDone();
}

} // namespace logging::_private
