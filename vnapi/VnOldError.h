#pragma once

#include "VnRecord.h"

// The error or version text of a peer older than VnIntro; wire class id 52.
class VnOldError : public VnRecord<VnOldError>
{
public:
    VN_RECORD(52, "error")

    const VnString& value() const { return m_value; }
    void setValue(const VnString& value) { m_value = value; }

    template<class F> void fields(F& field) { field(1, "value", m_value); }

private:
    VnString m_value;
};
