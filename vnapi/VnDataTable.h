/*
 * Defines a table record that keeps its row labels, column labels and values in three string
 * hashes beside a title, and a list type for such tables.
 */
#pragma once

#include "VnList.h"
#include "VnRecord.h"
#include "VnStringHash.h"

// A table of labelled values.
class VnDataTable : public VnRecord<VnDataTable>
{
public:
    VN_RECORD(38, "data_table")

    const VnStringHash& rowLabels() const { return m_rowLabels; }
    const VnStringHash& columnLabels() const { return m_columnLabels; }
    const VnStringHash& data() const { return m_data; }
    const VnString& title() const { return m_title; }

    template<class F> void fields(F& field)
    {
        // Each number and name belongs to the member beside it, and the numbers have gaps, so they
        // cannot be derived from position.
        field(1, "col_labels", m_columnLabels);
        field(3, "row_labels", m_rowLabels);
        field(4, "data", m_data);
        field(7, "title", m_title);
    }

private:
    VnStringHash m_rowLabels;
    VnStringHash m_columnLabels;
    VnStringHash m_data;
    VnString m_title;
};

VN_DECLARE_LIST(VnDataTableList, VnDataTable, 39, "data_table_list");
