/*
 * Chooses how the local farm services are controlled and passes each call for one service on to
 * that choice. A ServiceControl turns its short name into the full service name once, when it is
 * built, and keeps it with the backend in a shared private object. The methods add no state of
 * their own, so each answer is the backend's at that moment.
 */
#include "platform/ServiceControl.h"

#include "platform/FakeServiceBackend.h"
#include "platform/PidFileServiceBackend.h"
#include "platform/SystemdServiceBackend.h"

namespace platform {

class ServiceControlPrivate
{
public:
    ServiceControlPrivate(const QString& service, const std::shared_ptr<ServiceBackend>& backend)
        : service(service)
        , backend(backend)
    {
    }

    const QString service;
    const std::shared_ptr<ServiceBackend> backend;
};

std::shared_ptr<ServiceBackend> defaultServiceBackend(const QString& service)
{
    const QString chosen = qEnvironmentVariable("VORNUI_SERVICE_BACKEND");
    if (chosen == QLatin1String("fake"))
        return FakeServiceBackend::shared();
    if (chosen == QLatin1String("systemd"))
        return std::make_shared<SystemdServiceBackend>();
    // Any other value of the variable, or none, ends in this detection. An installed pid-file
    // service wins even where systemd runs.
    auto pidFiles = std::make_shared<PidFileServiceBackend>();
    if (chosen == QLatin1String("pidfile") || pidFiles->isInstalled(service) ||
        !SystemdServiceBackend::isAvailable())
        return pidFiles;
    return std::make_shared<SystemdServiceBackend>();
}

namespace {

QString serviceNameOf(const QString& name)
{
    return QStringLiteral("vorn%1").arg(name);
}

} // namespace

// The choice of backend depends on the service being asked for, so "worker" is looked up as
// "vornworker" here already.
ServiceControl::ServiceControl(const QString& name)
    : ServiceControl(name, defaultServiceBackend(serviceNameOf(name)))
{
}

ServiceControl::ServiceControl(const QString& name, const std::shared_ptr<ServiceBackend>& backend)
    : m_name(name)
    , d(std::make_shared<ServiceControlPrivate>(serviceNameOf(name), backend))
{
}

QString ServiceControl::serviceName() const
{
    return d->service;
}

bool ServiceControl::isInstalled() const
{
    return d->backend->isInstalled(d->service);
}

bool ServiceControl::isRunning() const
{
    return d->backend->isRunning(d->service);
}

bool ServiceControl::isAutoStart() const
{
    return d->backend->isAutoStart(d->service);
}

bool ServiceControl::start()
{
    return d->backend->start(d->service);
}

bool ServiceControl::stop()
{
    return d->backend->stop(d->service);
}

bool ServiceControl::restart()
{
    // Start is tried whatever stop answers.
    stop();
    return start();
}

} // namespace platform
