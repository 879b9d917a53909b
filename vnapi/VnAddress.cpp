/*
 * Converts between dotted text and the 32-bit value of an IPv4 address, with the first group in
 * the top byte.
 */
#include "VnAddress.h"

#include "VnSplit.h"

VnAddress::VnAddress(uint32_t value)
    : m_value(int32_t(value))
    , m_unresolved(false)
{
}

VnAddress::VnAddress(const VnString& dottedText)
    : m_unresolved(false)
{
    uint32_t bytes[4] = {0, 0, 0, 0};
    int group = 0;
    bool inDigits = false;
    const char* p = dottedText.constData();
    for (int i = 0; i < dottedText.length(); ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            inDigits = true;
            if (group < 4)
                bytes[group] = (bytes[group] * 10 + uint32_t(c - '0')) % 256;
        } else {
            // A run of separators ends a group once.
            if (inDigits)
                ++group;
            inDigits = false;
        }
    }
    m_value = int32_t((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
}

VnString VnAddress::toString() const
{
    const uint32_t v = value();
    VnString text(int((v >> 24) & 0xff));
    for (int shift = 16; shift >= 0; shift -= 8) {
        text += '.';
        text += int((v >> shift) & 0xff);
    }
    return text;
}

bool VnAddress::isDottedQuad(const VnString& text)
{
    return vn_is_digit_groups(text, '.', 10, 4, 255);
}
