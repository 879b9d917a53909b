/*
 * Answers service calls from a map of states that tests fill in through the setters. One mutex
 * guards the map and the journal, and the methods that use either hold it for their whole body.
 * The overridden calls write their journal entry before they look at the state, so a refused start
 * is recorded too, while the setters leave no entry.
 */
#include "platform/FakeServiceBackend.h"

namespace platform {

FakeServiceBackend::FakeServiceBackend(const ServiceDirectory& directory)
    : m_directory(directory)
{
}

std::shared_ptr<FakeServiceBackend> FakeServiceBackend::shared()
{
    static const auto backend = std::make_shared<FakeServiceBackend>();
    return backend;
}

void FakeServiceBackend::setInstalled(const QString& service, bool installed)
{
    QMutexLocker locker(&m_mutex);
    m_states[service].installed = installed;
}

void FakeServiceBackend::setRunning(const QString& service, bool running)
{
    QMutexLocker locker(&m_mutex);
    m_states[service].running = running;
}

QStringList FakeServiceBackend::journal() const
{
    QMutexLocker locker(&m_mutex);
    return m_journal;
}

void FakeServiceBackend::clearJournal()
{
    QMutexLocker locker(&m_mutex);
    m_journal.clear();
}

// The caller must already hold m_mutex: it is not recursive, so locking it again here would
// deadlock.
void FakeServiceBackend::record(const QString& call, const QString& service)
{
    m_journal << call + QLatin1Char(' ') + service;
}

bool FakeServiceBackend::isInstalled(const QString& service)
{
    QMutexLocker locker(&m_mutex);
    record(QStringLiteral("isInstalled"), service);
    // An unknown service reads as a default State, so false, and value() adds no entry for it.
    return m_states.value(service).installed;
}

bool FakeServiceBackend::isRunning(const QString& service)
{
    QMutexLocker locker(&m_mutex);
    record(QStringLiteral("isRunning"), service);
    return m_states.value(service).running;
}

bool FakeServiceBackend::isAutoStart(const QString& service)
{
    QMutexLocker locker(&m_mutex);
    record(QStringLiteral("isAutoStart"), service);
    return m_directory.isAutoStart(service);
}

bool FakeServiceBackend::start(const QString& service)
{
    QMutexLocker locker(&m_mutex);
    record(QStringLiteral("start"), service);
    State& state = m_states[service];
    if (state.installed)
        state.running = true;
    return state.installed;
}

bool FakeServiceBackend::stop(const QString& service)
{
    QMutexLocker locker(&m_mutex);
    record(QStringLiteral("stop"), service);
    State& state = m_states[service];
    // Stopping an installed service that is not running still succeeds.
    if (state.installed)
        state.running = false;
    return state.installed;
}

} // namespace platform
