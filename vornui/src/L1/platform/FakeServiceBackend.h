#pragma once

#include "platform/ServiceBackend.h"
#include "platform/ServiceDirectory.h"

#include <QMap>
#include <QMutex>
#include <QStringList>

namespace platform {

// Services in memory for tests: installed and running per service, set by the test, and a
// journal of the calls ("start vornworker"). The automatic start is read from the same flag
// files as the pid-file backend's, so a flag set by the farm's tools shows here too.
class FakeServiceBackend : public ServiceBackend
{
public:
    explicit FakeServiceBackend(const ServiceDirectory& directory = ServiceDirectory());

    // The one the program uses when VORNUI_SERVICE_BACKEND=fake.
    static std::shared_ptr<FakeServiceBackend> shared();

    void setInstalled(const QString& service, bool installed);
    void setRunning(const QString& service, bool running);
    QStringList journal() const;
    void clearJournal();

    bool isInstalled(const QString& service) override;
    bool isRunning(const QString& service) override;
    bool isAutoStart(const QString& service) override;
    // Only an installed service starts or stops.
    bool start(const QString& service) override;
    bool stop(const QString& service) override;

private:
    struct State
    {
        bool installed = false;
        bool running = false;
    };
    void record(const QString& call, const QString& service);

    ServiceDirectory m_directory;
    mutable QMutex m_mutex;
    QMap<QString, State> m_states;
    QStringList m_journal;
};

} // namespace platform
