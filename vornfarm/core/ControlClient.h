#pragma once

#include <QMap>
#include <QString>

namespace vornfarm {

// The sending side of the control request (tag 9000): sets switches of a running farm and
// returns all of them.
class ControlClient
{
public:
    static bool send(const QString& host, quint16 port, const QMap<QString, QString>& changes,
                     QMap<QString, QString>* switches, QString* error, int timeoutMs = 10000);
};

} // namespace vornfarm
