#pragma once

#include <QtGlobal>

#include <functional>

namespace logging {

// Runs the task on Qt's global pool and waits for it while the calling thread keeps processing
// events. onTimeout is called once when the wait reaches timeoutMs, onDone always last. Returns
// the waited time counted in 10 ms polls. A task that had not started when the time-out came is
// skipped and the wait ends with onDone, so a busy pool cannot hold the caller for ever.
quint64 runWithTimeout(quint64 timeoutMs, const std::function<void()>& task,
                       const std::function<void()>& onTimeout, const std::function<void()>& onDone);

// Runs the task on Qt's global pool and returns at once; onDone runs later on the calling thread,
// which must run an event loop. A task that throws gets no onDone.
void runAsync(const std::function<void()>& task, const std::function<void()>& onDone);

} // namespace logging
