#pragma once

#include <QDateTime>
#include <QVariant>

namespace type {

class VornJob;
class VornWorker;

// Base of the job and the worker record. id() is the key of every record map and list row:
// an int for a job, a string for a worker, so the two never share a key.
class VornElement
{
public:
    virtual ~VornElement() = default;

    virtual QVariant id() const = 0;
    virtual VornWorker* asWorker() { return nullptr; }
    virtual VornJob* asJob() { return nullptr; }
    const VornWorker* asWorker() const { return const_cast<VornElement*>(this)->asWorker(); }
    const VornJob* asJob() const { return const_cast<VornElement*>(this)->asJob(); }

    int numericId = 0;
    QDateTime lastUpdate;

protected:
    VornElement() = default;
    VornElement(const VornElement&) = default;
    VornElement& operator=(const VornElement&) = default;
};

} // namespace type
