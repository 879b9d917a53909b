#pragma once

#include "VnRecord.h"

// An IPv4 address; wire class id 13. The value is in host order, the first dotted group in
// the most significant byte.
class VnAddress : public VnRecord<VnAddress>
{
public:
    VN_RECORD(13, "address")

    VnAddress() = default;
    explicit VnAddress(uint32_t value);
    explicit VnAddress(const VnString& dottedText);

    uint32_t value() const { return uint32_t(m_value); }
    bool isUnresolved() const { return m_unresolved; }
    VnString toString() const;

    // Exactly four groups of decimal digits, each at most 255, joined by single dots.
    static bool isDottedQuad(const VnString& text);

    template<class F>
    void fields(F& field)
    {
        field(1, "value", m_value);
    }

private:
    int32_t m_value = 0;
    bool m_unresolved = true; // not on the wire
};
