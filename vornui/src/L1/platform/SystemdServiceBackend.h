#pragma once

#include "platform/ServiceBackend.h"

#include <QStringList>

namespace platform {

// Services of systemd: each question is one systemctl call with an argument list, on the unit
// "<service>.service".
class SystemdServiceBackend : public ServiceBackend
{
public:
    explicit SystemdServiceBackend(const QString& systemctl = QStringLiteral("systemctl"),
                                   int timeoutMs = 30000);

    // True when systemd is the running service manager.
    static bool isAvailable();

    bool isInstalled(const QString& service) override;
    bool isRunning(const QString& service) override;
    bool isAutoStart(const QString& service) override;
    bool start(const QString& service) override;
    bool stop(const QString& service) override;

private:
    struct Outcome
    {
        bool exitedWithZero = false;
        QByteArray output;
    };
    Outcome run(const QString& command, const QStringList& options, const QString& service) const;

    QString m_systemctl;
    int m_timeoutMs;
};

} // namespace platform
