#pragma once

#include "model/CustomFieldFilterProxyModel.h"
#include "model/JobStatusMask.h"

namespace model {

// The job list's flat proxy: the status mask on column 2, then the search terms.
class JobFieldFilterProxyModel : public MaskedFieldFilterProxyModel<JobStatusMask>
{
public:
    explicit JobFieldFilterProxyModel(const QList<int>& searchColumns, QObject* parent = nullptr)
        : MaskedFieldFilterProxyModel(searchColumns, 2, parent)
    {
    }

    int statusColumn() const { return maskColumn(); }
};

} // namespace model
