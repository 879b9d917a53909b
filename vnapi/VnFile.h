#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A file's name, origin and contents; wire class id 105. The contents go last on the wire
// (contents(), not data(): that name is the encoding's).
class VnFile : public VnRecord<VnFile>
{
public:
    VN_RECORD(105, "file")

    const VnString& name() const { return m_name; }
    void setName(const VnString& name) { m_name = name; }
    const VnString& source() const { return m_source; }
    void setSource(const VnString& source) { m_source = source; }
    const VnString& contents() const { return m_data; }
    void setContents(const VnString& contents) { m_data = contents; }

    template<class F> void fields(F& field)
    {
        field(0, "name", m_name);
        field(2, "source", m_source);
        field(1, "data", m_data);
    }

private:
    VnString m_name;
    VnString m_source;
    VnString m_data;
};

VN_DECLARE_LIST(VnFileList, VnFile, 119, "file_list");
