#pragma once

#include "VnString.h"

#include <cstdint>

class VnPack;
class VnTextElement;

// What one whole decode may still spend, shared by every body it decodes (VnLimits.h).
struct VnDecodeBudget
{
    int64_t left = 0;
    bool exhausted = false; // every body of the decode ends once it is spent
    int refusedKeys = 0;    // hash keys refused for clustering, reported once per decode
};

// State of one encode or decode in progress, on the stack of whoever started it.
struct VnPackIo
{
    VnPack* sink = nullptr; // the record whose buffer receives an encode's writes
    int depth = 0;          // indentation of text elements being written
    const char* cursor = nullptr;
    int32_t left = 0;
    int32_t fieldNumber = 0;
    int32_t fieldType = 0;
    bool consumed = true;
    int nesting = 0;
    const VnTextElement* element = nullptr;
    VnDecodeBudget* budget = nullptr;
};

// Wire type codes of the tagged binary form.
enum VnWireType : int {
    VnWireInt32 = 1,
    VnWireByte = 2,
    VnWireString = 3,
    VnWireObject = 4,
    VnWireChar = 6,
    VnWireInt64 = 7,
};

// Result codes of VnPack::decode.
enum VnDecodeResult : int {
    VnDecodeOk = 0,
    VnDecodeTooShort = 1,
    VnDecodeEmptyBody = 2,
    VnDecodeBadVersion = 3,
    // The body needed more memory than the decode's budget allows (or than could be
    // allocated): what was decoded is only the start of the message, never to be taken whole.
    VnDecodeCut = 4,
};

// Base of every wire record: owns the tagged binary and text forms.
//
// A record writes its fields with the write operations in encodeBinary() and takes them
// back in decodeBinaryField(), which runs once per field header of its body. Nested
// records encode straight into the outermost buffer (their length is patched in once
// written), and decoding reads the caller's bytes in place.
//
// Encoding only reads the records it writes: the encode in progress belongs to its thread,
// not to them, so any number of threads may encode the same nested record at once (under a
// lock that keeps writers away). The outermost record holds the result, so encode() and
// encodeToText() of one record run on one thread at a time.
class VnPack : public VnBase
{
public:
    VnPack() = default;
    // Copies carry no encoding: only the record's members are copied by subclasses.
    VnPack(const VnPack&) {}
    VnPack& operator=(const VnPack&) { return *this; }
    ~VnPack() override;

    int classId() const override;
    virtual void encodeBinary() = 0;
    virtual void decodeBinaryField() = 0;
    virtual VnString typeName() const;
    virtual void encodeText() = 0;
    virtual void decodeText() = 0;

    // Whole-record binary form: version word 1, then the body.
    void encode();
    const char* data() const { return m_buffer; }
    int size() const { return m_used; }
    // A VnDecodeResult; VnDecodeOk only when the whole body was read. The memory the decode
    // may spend is vn_decode_budget(length), or budget when that is 0 or more.
    int decode(const char* bytes, int length, int64_t budget = -1);

    // Whole-record text form, starting at depth 0 (the record's fields, no enclosing element).
    VnString encodeToText();
    // Parses text written by encodeToText and decodes it into this record; false on a
    // syntax error (nothing is decoded then).
    bool decodeFromText(const VnString& text);

    // Frees the held encoding.
    void releaseBuffer();

    // How many decodes of this process dropped data on purpose (a spent memory budget or
    // refused hash keys): such a decode need not come back whole from its own encoding.
    static int64_t limitedDecodeCount();

    // Deepest nesting of objects that decoding follows; deeper bodies are dropped.
    static constexpr int kMaxNesting = 200;

protected:
    // Makes room for n more bytes of the encoding in progress, exactly, so that a record
    // that knows its size roughly does not grow the buffer step by step.
    void reserveEncoding(int n);

    // Binary writers, used by encodeBinary().
    void writeInt(int field, int32_t value);
    void writeChar(int field, char value);
    void writeString(int field, const VnString& value);
    void writeInt64(int field, int64_t value);
    void writeObject(int field, VnPack& nested);

    // Binary readers, used by decodeBinaryField(): each takes the current field only when
    // its number and type match and no other reader has taken it.
    void readInt(int field, int32_t& target);
    void readChar(int field, char& target);
    void readBool(int field, bool& target);
    void readString(int field, VnString& target);
    void readInt64(int field, int64_t& target);
    void readObject(int field, VnPack& target);

    // Text writers, used by encodeText().
    void writeTextString(const VnString& key, const VnString& value);
    void writeTextInt(const VnString& key, int32_t value);
    void writeTextBool(const VnString& key, char value);
    void writeTextInt64(const VnString& key, int64_t value);
    void writeTextObject(const VnString& key, VnPack& nested);

    // Text readers, used by decodeText(): a key missing from the element leaves the target.
    void readTextString(const VnString& key, VnString& target);
    void readTextInt(const VnString& key, int32_t& target);
    void readTextBool(const VnString& key, char& target);
    void readTextBool(const VnString& key, bool& target);
    void readTextInt64(const VnString& key, int64_t& target);
    void readTextObject(const VnString& key, VnPack& target);

    // The element node that decodeText() reads (null outside a text decode).
    const VnTextElement* element() const;

    // The header of the field being decoded.
    int fieldNumber() const { return m_io ? m_io->fieldNumber : 0; }
    int fieldType() const { return m_io ? m_io->fieldType : 0; }
    bool fieldConsumed() const { return !m_io || m_io->consumed; }
    int bytesLeft() const { return m_io ? m_io->left : 0; }
    // Reads the next header; false when fewer than 4 bytes are left or the decode's memory
    // budget is spent.
    bool readFieldHeader()
    {
        if (!m_io || m_io->left < 4 || (m_io->budget && m_io->budget->exhausted))
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(m_io->cursor);
        m_io->fieldNumber = int16_t(uint16_t((p[0] << 8) | p[1]));
        m_io->fieldType = int16_t(uint16_t((p[2] << 8) | p[3]));
        m_io->cursor += 4;
        m_io->left -= 4;
        m_io->consumed = false;
        return true;
    }
    // Skips the current field unless a reader took it.
    void skipField();
    // The class id inside the current object field, without taking it; 0 when there is none.
    int peekObjectClassId() const;
    // Whether the current field has this number and type and no reader has taken it.
    bool headerIs(int field, int type) const
    {
        return m_io && !m_io->consumed && m_io->fieldNumber == field && m_io->fieldType == type;
    }
    // Takes a big-endian int32 of the current field; drops the rest of the body when short.
    bool takeInt32(int32_t& value);
    // Takes a body length and decodes that many bytes into target (after the class id was
    // taken); a bad length drops the rest of the body. Marks the field taken on success.
    bool readNestedBody(VnPack& target);
    // Drops the rest of the body being decoded.
    void dropBody();
    // Books memory that decoding is about to spend on a new element or text; false once the
    // decode's budget is spent, and the body ends then as a truncated one does.
    bool chargeDecode(int64_t bytes);
    // Books hash keys that a decode refused, for the one line the decode logs.
    void noteRefusedKeys(int count);

private:
    friend class VnPackTester;

    // The record whose buffer receives the encode in progress on this thread (this record
    // outside an encode); the append helpers below write into their own record's buffer.
    VnPack& sink();
    // The buffer size that growing to hold `needed` bytes allocates; -1 past what the
    // encoding's 32-bit length can hold.
    static int64_t grownCapacity(int64_t needed);
    void reserveSink(int n);
    void appendRaw(const void* bytes, int n);
    void appendTextBytes(const char* text, int n);
    void appendInt32(int32_t value);
    void writeFieldHeader(int field, int type);
    void writeDepthTabs();
    void writeTextLine(const VnString& line);
    void decodeFields(const char* body, int length, int nesting, VnDecodeBudget* budget);
    // The one log line of a decode that ran out of budget or refused keys.
    void reportDecodeLimits(const VnDecodeBudget& budget) const;
    bool takeBytes(int n, const char*& where)
    {
        if (n < 0 || n > m_io->left) {
            dropBody();
            return false;
        }
        where = m_io->cursor;
        m_io->cursor += n;
        m_io->left -= n;
        return true;
    }

    // The encoding held by this record when it was encoded as the outermost one.
    char* m_buffer = nullptr;
    int32_t m_used = 0;
    int32_t m_capacity = 0;
    // Transient state of a decode in progress; lives on the stack of the caller. (An encode's
    // is the thread's: the records it writes stay untouched.)
    VnPackIo* m_io = nullptr;
};
