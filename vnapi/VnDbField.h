/*
 * Defines a database field as a name, a numeric type and a text value, then builds a row as a list
 * of fields and a set of rows as a list of those.
 */
#pragma once

#include "VnList.h"
#include "VnRecord.h"

// One field of a database row.
class VnDbField : public VnRecord<VnDbField>
{
public:
    VN_RECORD(201, "db_field")

    const VnString& name() const { return m_name; }
    int32_t dataType() const { return m_dataType; }
    const VnString& data() const { return m_data; }

    template<class F> void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "datatype", m_dataType);
        field(3, "data", m_data);
    }

private:
    VnString m_name;
    int32_t m_dataType = 0;
    // A field that was given no data reads as the text 0, not as an empty string.
    VnString m_data = "0";
};

VN_DECLARE_LIST(VnDbRow, VnDbField, 202, "db_row");
VN_DECLARE_LIST(VnDbRows, VnDbRow, 203, "db_rows");
