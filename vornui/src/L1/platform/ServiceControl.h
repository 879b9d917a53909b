#pragma once

#include "platform/ServiceBackend.h"

#include <QString>

#include <memory>

namespace platform {

class ServiceControlPrivate;

// One local farm service, "vorn<name>" (vornsupervisor, vornworker), asked through a service
// backend. Copies share the backend.
class ServiceControl
{
public:
    // The program's backend (defaultServiceBackend).
    explicit ServiceControl(const QString& name);
    ServiceControl(const QString& name, const std::shared_ptr<ServiceBackend>& backend);

    QString name() const { return m_name; }
    QString serviceName() const;

    bool isInstalled() const;
    bool isRunning() const;
    bool isAutoStart() const;
    bool start();
    bool stop();
    // Stop, then start; start's answer.
    bool restart();

private:
    QString m_name;
    std::shared_ptr<ServiceControlPrivate> d;
};

} // namespace platform
