#pragma once

#include <QMap>
#include <QString>

namespace model {

// State mask of the worker list: worker-state names and their mask bits.
class WorkerStateMask
{
public:
    virtual ~WorkerStateMask() = default;

    static QMap<QString, int> createStateMap();
    // Built once, before it is first needed.
    static const QMap<QString, int>& stateMap();
};

} // namespace model
