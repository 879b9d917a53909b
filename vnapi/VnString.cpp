/*
 * Implements a byte string that owns one heap buffer, with its length and capacity. Nearly all
 * changes go through assign() and appendBytes(), which get room from reserveFor(), copy the bytes
 * and write the terminating zero that the C functions used here rely on. An empty string may have
 * no buffer at all, so the methods test the length or the pointer before touching it. If a length
 * is refused, the string silently keeps its old content.
 */
#include "VnString.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {
constexpr int kMinStringAllocation = 16;
}

VnString::VnString(const VnString& other)
{
    if (other.m_length > 0)
        assign(other.m_text, other.m_length);
}

VnString::VnString(VnString&& other) noexcept
    : m_text(other.m_text)
    , m_length(other.m_length)
    , m_capacity(other.m_capacity)
{
    // The source must let go of the buffer, or both destructors would free it.
    other.m_text = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
}

VnString::VnString(const char* text)
{
    if (text)
        assign(text, int(std::strlen(text)));
}

VnString::VnString(const char* bytes, int length)
{
    if (bytes && length > 0)
        assign(bytes, length);
}

VnString::VnString(int value)
{
    *this = value;
}

VnString::VnString(int64_t value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    assign(digits);
}

VnString::VnString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty())
        assign(utf8.constData(), utf8.size());
}

VnString::~VnString()
{
    delete[] m_text;
}

int VnString::classId() const
{
    return 72;
}

// Makes room for newLength bytes and the zero. The old bytes survive a new allocation only with
// keepOld, and the caller must set the length and the terminator itself.
bool VnString::reserveFor(int64_t newLength, bool keepOld)
{
    if (!canHold(newLength))
        return false;
    if (m_capacity >= newLength + 1)
        return true;
    // Taking four times the need keeps repeated appends from allocating each time: length 5 gives
    // 24 bytes, length 2 gives 12 and is raised to 16.
    int64_t allocation = 4 * (newLength + 1);
    if (allocation < kMinStringAllocation)
        allocation = kMinStringAllocation;
    char* fresh = new char[size_t(allocation)];
    if (keepOld && m_length > 0)
        std::memcpy(fresh, m_text, size_t(m_length));
    // Freed only after the old bytes were copied.
    delete[] m_text;
    m_text = fresh;
    m_capacity = int32_t(allocation);
    return true;
}

void VnString::assign(const VnString& other)
{
    if (&other == this)
        return;
    if (other.m_length == 0) {
        clear();
        return;
    }
    assign(other.m_text, other.m_length);
}

VnString& VnString::operator=(const VnString& other)
{
    assign(other);
    return *this;
}

VnString& VnString::operator=(VnString&& other) noexcept
{
    if (&other != this) {
        delete[] m_text;
        m_text = other.m_text;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_text = nullptr;
        other.m_length = 0;
        other.m_capacity = 0;
    }
    return *this;
}

VnString& VnString::operator=(const char* text)
{
    return assign(text);
}

VnString& VnString::assign(const char* text)
{
    // A null pointer leaves the content unchanged; it does not clear it.
    if (!text || text == m_text)
        return *this;
    return assign(text, int(std::strlen(text)));
}

VnString& VnString::assign(const char* bytes, int length)
{
    if (!bytes)
        return *this;
    if (length <= 0) {
        clear();
        return *this;
    }
    // Allocating would free the source and memcpy() must not overlap. The copy has its own buffer,
    // so the nested call does not come here again.
    if (bytes >= m_text && m_text && bytes < m_text + m_capacity) {
        // A range inside our own buffer: go through a copy.
        VnString copy(bytes, length);
        return assign(copy.m_text, copy.m_length);
    }
    if (!reserveFor(length, false))
        return *this;
    std::memcpy(m_text, bytes, size_t(length));
    m_text[length] = 0;
    m_length = length;
    return *this;
}

VnString& VnString::operator=(char c)
{
    return assign(&c, 1);
}

VnString& VnString::operator=(int value)
{
    // The longest 32-bit value, -2147483648, needs 12 bytes with its zero.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return assign(digits);
}

void VnString::clear()
{
    m_length = 0;
    // The buffer is kept for reuse.
    if (m_text)
        m_text[0] = 0;
}

void VnString::wipe()
{
    // Covers the whole capacity, since bytes of an earlier, longer text can lie beyond the current
    // length.
    if (m_text)
        vnWipeBytes(m_text, m_capacity > 0 ? m_capacity : m_length);
    m_length = 0;
}

VnString& VnString::operator+=(const VnString& other)
{
    if (other.m_length > 0) {
        if (&other == this) {
            VnString copy(other);
            return appendBytes(copy.m_text, copy.m_length);
        }
        appendBytes(other.m_text, other.m_length);
    }
    return *this;
}

VnString& VnString::operator+=(const char* text)
{
    appendText(text);
    return *this;
}

void VnString::appendText(const char* text)
{
    if (text && *text)
        appendBytes(text, int(std::strlen(text)));
}

VnString& VnString::appendBytes(const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return *this;
    // Same reason as in assign(): growing would free the bytes being appended.
    if (m_text && bytes >= m_text && bytes < m_text + m_capacity) {
        VnString copy(bytes, length);
        return appendBytes(copy.m_text, copy.m_length);
    }
    // Added in 64 bits so that two large lengths cannot overflow before the limit is checked.
    const int64_t newLength = int64_t(m_length) + length;
    if (!reserveFor(newLength, true))
        return *this;
    std::memcpy(m_text + m_length, bytes, size_t(length));
    m_length = int32_t(newLength);
    m_text[m_length] = 0;
    return *this;
}

VnString& VnString::operator+=(char c)
{
    return appendBytes(&c, 1);
}

VnString& VnString::operator+=(int value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    appendText(digits);
    return *this;
}

VnString& VnString::appendHexByte(int value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Only the low eight bits count: 200 gives "C8" and -1 gives "FF".
    const char pair[2] = {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
    return appendBytes(pair, 2);
}

VnString& VnString::appendPadded(int value, int width)
{
    char digits[64];
    // 7 with width 3 gives "007", and -7 gives "-07". The buffer limits the result to 63
    // characters.
    std::snprintf(digits, sizeof digits, "%0*d", width, value);
    appendText(digits);
    return *this;
}

bool VnString::operator==(const VnString& other) const
{
    if (m_length != other.m_length)
        return false;
    // Two empty strings are equal even if one or both have no buffer, which strcmp() could not
    // take.
    if (m_length == 0)
        return true;
    return std::strcmp(m_text, other.m_text) == 0;
}

bool VnString::operator<(const VnString& other) const
{
    // The empty string sorts before all others and equals itself.
    if (m_length == 0)
        return other.m_length != 0;
    if (other.m_length == 0)
        return false;
    return std::strcmp(m_text, other.m_text) < 0; // strcmp compares bytes as unsigned
}

bool VnString::operator>(const VnString& other) const
{
    return !(*this < other) && !(*this == other);
}

char VnString::at(int index) const
{
    // An index out of range gives a zero byte, so callers can probe without checking the length.
    if (index < 0 || index >= m_length)
        return 0;
    return m_text[index];
}

int VnString::toInt() const
{
    // Reads the leading number and ignores what follows, so "12ab" gives 12; text without one
    // gives 0.
    return m_length == 0 ? 0 : std::atoi(m_text);
}

int64_t VnString::toInt64() const
{
    return m_length == 0 ? 0 : int64_t(std::strtoll(m_text, nullptr, 10));
}

bool VnString::isInteger() const
{
    if (m_length == 0)
        return false;
    const char first = m_text[0];
    // A minus is accepted only in front; "+5" and " 5" are rejected.
    if (first != '-' && (first < '0' || first > '9'))
        return false;
    for (int i = 1; i < m_length; ++i) {
        if (m_text[i] < '0' || m_text[i] > '9')
            return false;
    }
    return true;
}

int VnString::hexByteValue() const
{
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return 0;
    };
    if (m_length == 0)
        return 0;
    if (m_length == 1)
        return nibble(m_text[0]);
    // "1F" gives 1 * 16 + 15 = 31. Characters after the second are ignored, and one that is no hex
    // digit counts as 0.
    return nibble(m_text[0]) * 16 + nibble(m_text[1]);
}

VnString VnString::toLower() const
{
    VnString lowered(*this);
    for (int i = 0; i < lowered.m_length; ++i) {
        const char c = lowered.m_text[i];
        if (c >= 'A' && c <= 'Z')
            lowered.m_text[i] = char(c - 'A' + 'a');
    }
    return lowered;
}

VnString VnString::replace(const VnString& find, const VnString& with, bool caseSensitive) const
{
    // An empty search text would match everywhere without advancing.
    if (find.m_length == 0)
        return *this;
    const VnString needle = caseSensitive ? find : find.toLower();
    // Lowering changes single bytes in place, so an index into the haystack fits the original text
    // too.
    const VnString haystack = caseSensitive ? *this : toLower();
    VnString result;
    int i = 0;
    while (i < m_length) {
        // The length test comes first so that memcmp() stays inside the text.
        if (m_length - i >= needle.m_length &&
            std::memcmp(haystack.m_text + i, needle.m_text, size_t(needle.m_length)) == 0) {
            // Inserted text is not searched again: "aaa" with "aa" replaced by "b" gives "ba".
            result += with;
            i += needle.m_length;
        } else {
            // Copied from the original, so unmatched text keeps its case.
            result += m_text[i];
            ++i;
        }
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, const VnString& text)
{
    return out << text.constData();
}

void vnWipeBytes(void* bytes, int length)
{
    if (!bytes || length <= 0)
        return;
    // volatile so the compiler cannot drop the wipe of a buffer about to be freed
    volatile char* p = static_cast<volatile char*>(bytes);
    for (int i = 0; i < length; ++i)
        p[i] = 0;
}
