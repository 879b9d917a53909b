#pragma once

#include "model/CustomFieldFilterProxyModel.h"
#include "model/WorkerStateMask.h"

namespace model {

// The worker list's flat proxy: the state mask on column 1, then the search terms.
class WorkerFieldFilterProxyModel : public MaskedFieldFilterProxyModel<WorkerStateMask>
{
public:
    explicit WorkerFieldFilterProxyModel(const QList<int>& searchColumns, QObject* parent = nullptr)
        : MaskedFieldFilterProxyModel(searchColumns, 1, parent)
    {
    }

    int stateColumn() const { return maskColumn(); }
};

} // namespace model
