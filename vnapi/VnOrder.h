#pragma once

#include "VnFilter.h"

// An order to the workers that the filters select: an action code and one text (for a
// partial lock, the lock items).
class VnOrder : public VnRecord<VnOrder>
{
public:
    VN_RECORD(169, "order")

    VnFilterList& filterList() { return m_filterList; }
    const VnFilterList& filterList() const { return m_filterList; }
    const VnString& text() const { return m_text; }
    void setText(const VnString& text) { m_text = text; }
    int32_t action() const { return m_action; }
    void setAction(int32_t action) { m_action = action; }

    template<class F> void fields(F& field)
    {
        field(1, "filter_list", m_filterList);
        field(2, "2", m_text);
        field(3, "action", m_action);
    }

private:
    VnFilterList m_filterList;
    VnString m_text;
    int32_t m_action = 0;
};
