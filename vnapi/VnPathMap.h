/*
 * Joins a string hash and a string list in one record; fields() hands both to VnRecord, which
 * carries them as nested objects, the map first and the list second.
 */
#pragma once

#include "VnRecord.h"
#include "VnStringHash.h"
#include "VnStringList.h"

// Path mapping of a job; wire class id 154.
class VnPathMap : public VnRecord<VnPathMap>
{
public:
    VN_RECORD(154, "pathmap")

    VnStringHash& directMap() { return m_directMap; }
    const VnStringHash& directMap() const { return m_directMap; }
    VnStringList& directList() { return m_directList; }
    const VnStringList& directList() const { return m_directList; }

    template<class F>
    void fields(F& field)
    {
        field(1, "direct_map", m_directMap);
        field(2, "direct_list", m_directList);
    }

private:
    VnStringHash m_directMap;
    VnStringList m_directList;
};
