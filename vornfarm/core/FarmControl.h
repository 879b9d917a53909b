#pragma once

#include <QMap>
#include <QString>
#include <cstdint>

namespace vornfarm {

// What requests may do to the farm beyond its model: set switches (and run actions), list
// them, and have the worker listeners follow a change of worker states.
class FarmControl
{
public:
    // Keys of the control reply beside the switches: the ticks that ran and the farm clock
    // after them, or the one entry "error" when a change was refused and nothing changed.
    static constexpr char kTickKey[] = "tick";
    static constexpr char kClockKey[] = "clock";
    static constexpr char kErrorKey[] = "error";

    virtual ~FarmControl() = default;
    virtual bool set(const QString& key, const QString& value) = 0;
    // Why set() would refuse the change, or an empty text; nothing is changed.
    virtual QString problem(const QString& key, const QString& value) const = 0;
    // Runs up to count ticks now, fewer when they take too long, and returns how many ran.
    virtual int runTicks(int count) = 0;
    // The farm clock, in farm seconds.
    virtual int32_t clock() const = 0;
    // Every switch with its value; secrets are left out.
    virtual QMap<QString, QString> switchValues() const = 0;
    // Opens and closes worker listeners after workers went down or came back. Call it without
    // holding the model's lock.
    virtual void workersChanged() = 0;
};

} // namespace vornfarm
