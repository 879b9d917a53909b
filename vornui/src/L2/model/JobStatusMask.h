#pragma once

#include <QMap>
#include <QString>

namespace model {

// Status mask of the job list: job-status names and their mask bits.
class JobStatusMask
{
public:
    virtual ~JobStatusMask() = default;

    static QMap<QString, int> createStatusMap();
    // Built once, before it is first needed.
    static const QMap<QString, int>& statusMap();
};

} // namespace model
