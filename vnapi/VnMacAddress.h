#pragma once

#include "VnRecord.h"

// An Ethernet address as text (upper-case hex pairs joined by ":"); wire class id 155.
class VnMacAddress : public VnRecord<VnMacAddress>
{
public:
    VN_RECORD(155, "macaddress")

    VnMacAddress() = default;
    explicit VnMacAddress(const VnString& text) { setText(text); }

    // Normalises the text; an all-zero address is stored as empty.
    void setText(const VnString& text);
    // The text, or "00:00:00:00:00:00" when none is set.
    const VnString& value() const;

    // Six groups of hex digits, each at most FF, joined by ":".
    static bool isValidText(const VnString& text);
    static const VnString& noneText();

    template<class F>
    void fields(F& field)
    {
        field(1, "value", m_value);
    }

private:
    VnString m_value;
};
