#pragma once

#include "VnBase.h"

#include <cstdint>
#include <iosfwd>

class QString;

// The library's own 8-bit string. Its growth and comparison rules decide sort order
// and which texts are equal in lookups, so they are kept exactly.
class VnString : public VnBase
{
public:
    VnString() = default;
    VnString(const VnString& other);
    VnString(VnString&& other) noexcept;
    VnString(const char* text);
    VnString(const char* bytes, int length);
    explicit VnString(int value);
    explicit VnString(int64_t value);
    explicit VnString(const QString& text);
    ~VnString() override;

    int classId() const override;
    virtual void assign(const VnString& other);

    VnString& operator=(const VnString& other);
    VnString& operator=(VnString&& other) noexcept;
    VnString& operator=(const char* text);
    VnString& operator=(char c);
    VnString& operator=(int value);
    VnString& assign(const char* text);
    VnString& assign(const char* bytes, int length);
    void clear();
    // Clears, first overwriting every byte held with zeros (for secrets).
    void wipe();

    VnString& operator+=(const VnString& other);
    VnString& operator+=(const char* text);
    VnString& operator+=(char c);
    VnString& operator+=(int value);
    void appendText(const char* text);
    VnString& appendBytes(const char* bytes, int length);
    VnString& appendHexByte(int value);
    VnString& appendPadded(int value, int width);

    bool operator==(const VnString& other) const;
    bool operator!=(const VnString& other) const { return !(*this == other); }
    bool operator<(const VnString& other) const;
    bool operator>(const VnString& other) const;

    // Longest text the growth rule (4 x (length + 1) bytes) can hold in an int32 capacity;
    // operations that would make a text longer leave it unchanged.
    static constexpr int kMaxLength = 0x7FFFFFFF / 4 - 1;
    static bool canHold(int64_t length) { return length >= 0 && length <= kMaxLength; }

    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    int capacity() const { return m_capacity; }
    const char* constData() const { return m_text ? m_text : &m_empty; }
    char at(int index) const;
    int toInt() const;
    int64_t toInt64() const;
    bool isInteger() const;
    int hexByteValue() const;
    VnString toLower() const;
    VnString replace(const VnString& find, const VnString& with, bool caseSensitive = true) const;

private:
    // Makes room for newLength bytes plus the NUL; keepOld copies the present bytes over.
    // False, with nothing changed, for a length the growth rule cannot hold.
    bool reserveFor(int64_t newLength, bool keepOld);

    char* m_text = nullptr;
    int32_t m_length = 0;
    char m_empty = 0;
    int32_t m_capacity = 0;
};

std::ostream& operator<<(std::ostream& out, const VnString& text);

// Overwrites a buffer with zeros (used to clear secrets and wire buffers).
void vnWipeBytes(void* bytes, int length);
