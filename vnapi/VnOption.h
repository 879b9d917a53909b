#pragma once

#include "VnList.h"
#include "VnRecord.h"

// An option record without fields: empty in both the binary and the text form; class id 53.
class VnOption : public VnRecord<VnOption>
{
public:
    VN_RECORD(53, "option")

    template<class F>
    void fields(F&)
    {
    }
};

VN_DECLARE_LIST(VnOptionList, VnOption, 54, "option_list");
