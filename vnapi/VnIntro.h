#pragma once

#include "VnRecord.h"

// A peer's self-description (its version text), as ping replies carry it; wire class id 170.
class VnIntro : public VnRecord<VnIntro>
{
public:
    VN_RECORD(170, "intro")

    const VnString& values() const { return m_values; }
    void setValues(const VnString& values) { m_values = values; }

    template<class F> void fields(F& field) { field(1, "values", m_values); }

private:
    VnString m_values;
};
