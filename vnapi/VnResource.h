/*
 * Holds a name with three integers and declares the list and hash types for it. The accessors only
 * read; the fields() template passes the members by reference, so a visitor can read or fill them.
 */
#pragma once

#include "VnHash.h"
#include "VnList.h"
#include "VnRecord.h"

// A named countable resource of a worker or of the farm.
class VnResource : public VnRecord<VnResource>
{
public:
    VN_RECORD(10, "resource")

    const VnString& name() const { return m_name; }
    int32_t total() const { return m_total; }
    int32_t used() const { return m_used; }
    int32_t kind() const { return m_kind; }

    template<class F> void fields(F& field)
    {
        // Numbers and names identify the members to the visitor; the kind goes by "cls".
        field(1, "name", m_name);
        field(2, "total", m_total);
        field(3, "used", m_used);
        field(4, "cls", m_kind);
    }

private:
    VnString m_name;
    int32_t m_total = 0;
    int32_t m_used = 0;
    int32_t m_kind = 0;
};

VN_DECLARE_LIST(VnResourceList, VnResource, 11, "resource_list");
VN_DECLARE_HASH(VnResourceHash, VnResource, 67, "resource_hash");
