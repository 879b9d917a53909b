#pragma once

#include <QString>

#include <memory>

namespace platform {

// The service manager of this machine, as far as the local farm services need it. Services are
// named by their full name ("vornsupervisor", "vornworker"). Every answer is a plain yes or no;
// a name the backend cannot take is answered with no.
class ServiceBackend
{
public:
    virtual ~ServiceBackend() = default;

    virtual bool isInstalled(const QString& service) = 0;
    virtual bool isRunning(const QString& service) = 0;
    virtual bool isAutoStart(const QString& service) = 0;
    virtual bool start(const QString& service) = 0;
    virtual bool stop(const QString& service) = 0;
};

// The backend the program uses: VORNUI_SERVICE_BACKEND=fake, pidfile or systemd chooses one;
// without it the pid-file backend when it has the service installed or systemd is not the
// running service manager, systemd otherwise.
std::shared_ptr<ServiceBackend> defaultServiceBackend(const QString& service);

} // namespace platform
