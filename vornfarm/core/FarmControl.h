#pragma once

#include <QMap>
#include <QString>

namespace vornfarm {

// What requests may do to the farm beyond its model: set switches (and run actions), list
// them, and have the worker listeners follow a change of worker states.
class FarmControl
{
public:
    virtual ~FarmControl() = default;
    virtual bool set(const QString& key, const QString& value) = 0;
    // Every switch with its value; secrets are left out.
    virtual QMap<QString, QString> switchValues() const = 0;
    // Opens and closes worker listeners after workers went down or came back. Call it without
    // holding the model's lock.
    virtual void workersChanged() = 0;
};

} // namespace vornfarm
