#pragma once

#include "VnField.h"
#include "VnFilter.h"

// A request for records: the fields wanted, the filters that select, a limit and an order.
class VnQuery : public VnRecord<VnQuery>
{
public:
    VN_RECORD(24, "query")

    VnFieldList& fieldList() { return m_fieldList; }
    const VnFieldList& fieldList() const { return m_fieldList; }
    VnFilterList& filterList() { return m_filterList; }
    const VnFilterList& filterList() const { return m_filterList; }
    int32_t limit() const { return m_limit; }
    void setLimit(int32_t limit) { m_limit = limit; }
    const VnString& orderBy() const { return m_orderBy; }
    void setOrderBy(const VnString& orderBy) { m_orderBy = orderBy; }

    template<class F> void fields(F& field)
    {
        // The field list travels before the filters.
        field(2, "field_list", m_fieldList);
        field(1, "filter_list", m_filterList);
        field(3, "limit", m_limit);
        field(4, "order_by", m_orderBy);
    }

private:
    VnFieldList m_fieldList;
    VnFilterList m_filterList;
    int32_t m_limit = 0;
    VnString m_orderBy;
};
