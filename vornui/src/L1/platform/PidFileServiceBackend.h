#pragma once

#include "platform/ServiceBackend.h"
#include "platform/ServiceDirectory.h"

namespace platform {

// Services without a service manager: a service is a program with its arguments in the service
// folder, started on its own (its own session, output to "<svc>.log") with "--pid-file
// <svc>.pid", which the program writes once it runs and removes when it exits. Qt Core and
// POSIX only: the stand-in farm starts services with it too.
class PidFileServiceBackend : public ServiceBackend
{
public:
    explicit PidFileServiceBackend(const ServiceDirectory& directory = ServiceDirectory());

    const ServiceDirectory& directory() const { return m_directory; }

    bool isInstalled(const QString& service) override;
    // A live process named by "<svc>.pid" that runs the installed program; a stale pid file is
    // removed.
    bool isRunning(const QString& service) override;
    bool isAutoStart(const QString& service) override;
    // True when it runs already or comes up within 5 s.
    bool start(const QString& service) override;
    // SIGTERM, up to 10 s, then SIGKILL; true when no process runs afterwards.
    bool stop(const QString& service) override;

private:
    // The pid of the running service, 0 when none.
    qint64 runningPid(const QString& service);

    ServiceDirectory m_directory;
};

} // namespace platform
