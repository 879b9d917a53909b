#pragma once

#include <QMap>
#include <QString>

namespace vornfarm {

// What the control request may do to the farm: set switches (and run actions), and list them.
class FarmControl
{
public:
    virtual ~FarmControl() = default;
    virtual bool set(const QString& key, const QString& value) = 0;
    // Every switch with its value; secrets are left out.
    virtual QMap<QString, QString> switchValues() const = 0;
};

} // namespace vornfarm
