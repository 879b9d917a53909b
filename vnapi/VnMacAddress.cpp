/*
 * Brings hardware address text into one form and stores an address of zeros as empty text. value()
 * turns that empty text back into the zero address, so "not set" and "all zero" look the same to
 * callers.
 */
#include "VnMacAddress.h"

#include "VnSplit.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

const VnString& VnMacAddress::noneText()
{
    // Static because value() hands out a reference to it.
    static const VnString kNone("00:00:00:00:00:00");
    return kNone;
}

void VnMacAddress::setText(const VnString& text)
{
    VnStringList groups;
    vn_split_at(text, ':', groups);
    VnString normalised;
    bool allZero = true;
    for (int g = 0; g < groups.count(); ++g) {
        const VnString& piece = *groups.at(g);
        // at most the first two hex digits of the piece; other characters add nothing
        int byte = 0;
        // "A" gives 10, "1A" gives 26, and "1G" gives 1 * 16 + 0 = 16.
        for (int i = 0; i < piece.length() && i < 2; ++i) {
            const int digit = hexDigit(piece.at(i));
            byte = byte * 16 + (digit < 0 ? 0 : digit);
        }
        if (g > 0)
            normalised += ':';
        normalised.appendHexByte(byte);
        if (byte != 0)
            allZero = false;
    }
    // Empty text ends here too. The number of groups is not checked, so "1:2" is stored as two
    // bytes.
    if (allZero)
        normalised.clear();
    m_value = normalised;
}

const VnString& VnMacAddress::value() const
{
    return m_value.isEmpty() ? noneText() : m_value;
}

bool VnMacAddress::isValidText(const VnString& text)
{
    // Stricter than setText(), which does not call it: asks for six groups in base 16, each up to
    // 0xff.
    return vn_is_digit_groups(text, ':', 16, 6, 0xff);
}
