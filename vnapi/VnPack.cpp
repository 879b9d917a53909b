/*
 * Turns records into tagged big-endian bytes or indented text and back. While encoding, a
 * thread-local state names the one record whose buffer collects the output, so nested records
 * append to it without being changed themselves. While decoding, each record points at a state on
 * the stack that holds its cursor, remaining bytes and nesting, and the whole decode shares one
 * memory budget. Binary decoding loops over field headers, lets the subclass try its readers, then
 * skips what none took. Malformed lengths and a spent budget both end the body early by setting
 * its remaining bytes to zero.
 */
#include "VnPack.h"

#include "VnDebug.h"
#include "VnLimits.h"
#include "VnTextElement.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

inline uint32_t loadBigEndian32(const char* p)
{
    // The copy avoids an unaligned load, since fields start at arbitrary offsets. The swap assumes
    // a little-endian host: bytes 00 00 01 00 give 256.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline uint16_t loadBigEndian16(const char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

inline uint64_t loadBigEndian64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Points a record at the state of an operation for as long as the operation runs, also when
// an allocation failure ends it early.
class IoScope
{
public:
    IoScope(VnPackIo*& slot, VnPackIo* io)
        : m_slot(slot)
        , m_saved(slot)
    {
        // The earlier pointer was saved first, so scopes can nest and unwind in reverse order.
        slot = io;
    }
    ~IoScope() { m_slot = m_saved; }
    IoScope(const IoScope&) = delete;
    IoScope& operator=(const IoScope&) = delete;

private:
    VnPackIo*& m_slot;
    VnPackIo* m_saved;
};

// The encode in progress on this thread. A record being encoded is only read: what the encode
// writes, and where, lives here and in the encode's own frame, so any number of threads may
// encode the same nested record at once.
thread_local VnPackIo* t_encoding = nullptr;

// Makes io the encode in progress on this thread for as long as it runs, also when an
// allocation failure ends it early.
class EncodeScope
{
public:
    explicit EncodeScope(VnPackIo* io)
        : m_saved(t_encoding)
    {
        t_encoding = io;
    }
    ~EncodeScope() { t_encoding = m_saved; }
    EncodeScope(const EncodeScope&) = delete;
    EncodeScope& operator=(const EncodeScope&) = delete;

private:
    VnPackIo* m_saved;
};

// What a string of count bytes allocates when it has to grow; an empty one allocates nothing.
int64_t stringCost(int64_t count, int capacity)
{
    if (count <= 0 || count + 1 <= capacity)
        return 0;
    // Ten bytes into an empty string book 4 * 11 = 44; two bytes would give 12 and are raised to
    // 16.
    return std::max<int64_t>(16, 4 * (count + 1));
}

} // namespace

VnPack::~VnPack()
{
    releaseBuffer();
}

int VnPack::classId() const
{
    return 71;
}

VnString VnPack::typeName() const
{
    return VnString("pack");
}

void VnPack::releaseBuffer()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_used = 0;
    m_capacity = 0;
}

VnPack& VnPack::sink()
{
    // Writers of a nested record run with that record as this, so they must fetch the sink before
    // appending.
    VnPackIo* io = t_encoding;
    return (io && io->sink) ? *io->sink : *this;
}

void VnPack::reserveSink(int n)
{
    // Called on the sink itself: only the buffer of the encode in progress grows.
    const int64_t needed = int64_t(m_used) + n;
    if (m_capacity >= needed)
        return;
    const int64_t wanted = grownCapacity(needed);
    if (wanted < 0)
        throw std::bad_alloc();
    // Allocated before the old buffer is freed, so a failed allocation leaves the bytes written so
    // far intact.
    char* fresh = new char[size_t(wanted)];
    if (m_used > 0)
        std::memcpy(fresh, m_buffer, size_t(m_used));
    delete[] m_buffer;
    m_buffer = fresh;
    m_capacity = int32_t(wanted);
}

// Growing to about four times the need keeps reallocations rare: a need of 100 bytes gives 416.
// The sum is done in 64 bits, so it cannot wrap before the cap applies.
int64_t VnPack::grownCapacity(int64_t needed)
{
    if (needed > INT32_MAX)
        return -1;
    // Past 512 MiB four times the need is more than the 32-bit capacity says: a wrapped one
    // would grow the buffer again on every append.
    return std::min<int64_t>(4 * needed + 16, INT32_MAX);
}

// Purely a hint: when the size is too large or memory is short it returns without effect. Existing
// bytes are carried over, so it may also be called in the middle of an encode.
void VnPack::reserveEncoding(int n)
{
    VnPack& out = sink();
    if (n <= 0 || out.m_capacity >= int64_t(out.m_used) + n)
        return;
    const int64_t wanted = int64_t(out.m_used) + n;
    if (wanted > INT32_MAX)
        return;
    char* fresh = new (std::nothrow) char[size_t(wanted)];
    if (!fresh)
        return; // the ordinary growth tries again, and reports
    if (out.m_used > 0)
        std::memcpy(fresh, out.m_buffer, size_t(out.m_used));
    delete[] out.m_buffer;
    out.m_buffer = fresh;
    out.m_capacity = int32_t(wanted);
}

// The append helpers write into this record's own buffer; the writers call them on the sink.

void VnPack::appendRaw(const void* bytes, int n)
{
    reserveSink(n);
    std::memcpy(m_buffer + m_used, bytes, size_t(n));
    m_used += n;
}

void VnPack::appendTextBytes(const char* text, int n)
{
    // Text keeps a NUL behind it so the buffer reads as a C string.
    reserveSink(n + 1);
    if (n > 0)
        std::memcpy(m_buffer + m_used, text, size_t(n));
    // The NUL is not counted in m_used, so the next append overwrites it and the pieces join
    // without a gap.
    m_used += n;
    m_buffer[m_used] = 0;
}

void VnPack::appendInt32(int32_t value)
{
    const uint32_t big = __builtin_bswap32(uint32_t(value));
    appendRaw(&big, 4);
}

void VnPack::writeFieldHeader(int field, int type)
{
    // Both numbers are cut to 16 bits. Field 3 holding an object becomes 00 03 00 04.
    const uint16_t header[2] = {__builtin_bswap16(uint16_t(field)),
                                __builtin_bswap16(uint16_t(type))};
    appendRaw(header, 4);
}

void VnPack::encode()
{
    VnPackIo io;
    io.sink = this;
    EncodeScope scope(&io);
    // Resets the length but keeps the capacity, so encoding the same record again reuses its
    // buffer.
    m_used = 0;
    appendInt32(1);
    encodeBinary();
}

// Field 1 with value 5 takes eight bytes: 00 01 00 01 for the header, then 00 00 00 05.
void VnPack::writeInt(int field, int32_t value)
{
    VnPack& out = sink();
    out.writeFieldHeader(field, VnWireInt32);
    out.appendInt32(value);
}

void VnPack::writeChar(int field, char value)
{
    VnPack& out = sink();
    out.writeFieldHeader(field, VnWireChar);
    out.appendRaw(&value, 1);
}

void VnPack::writeString(int field, const VnString& value)
{
    VnPack& out = sink();
    out.writeFieldHeader(field, VnWireString);
    out.appendInt32(value.length());
    if (value.length() > 0)
        out.appendRaw(value.constData(), value.length());
}

void VnPack::writeInt64(int field, int64_t value)
{
    VnPack& out = sink();
    out.writeFieldHeader(field, VnWireInt64);
    const uint64_t big = __builtin_bswap64(uint64_t(value));
    out.appendRaw(&big, 8);
}

void VnPack::writeObject(int field, VnPack& nested)
{
    VnPack& out = sink();
    out.writeFieldHeader(field, VnWireObject);
    out.appendInt32(nested.classId());
    // An offset rather than a pointer, because the buffer may move while the nested record grows
    // it.
    const int lengthAt = out.m_used;
    out.appendInt32(0);
    // The nested record writes straight into the same buffer; its length is patched in after.
    // Outside an encode the buffer is this record's own, as for the other writers.
    VnPackIo own;
    // Without this, a nested record written outside an encode would find no state and append to
    // its own buffer, leaving the length here at 0.
    own.sink = &out;
    EncodeScope scope(t_encoding ? t_encoding : &own);
    nested.encodeBinary();
    // The length covers the body without its own four bytes: with lengthAt 12 and m_used 30
    // afterwards it is 30 - 12 - 4 = 14.
    const uint32_t length = __builtin_bswap32(uint32_t(out.m_used - lengthAt - 4));
    std::memcpy(out.m_buffer + lengthAt, &length, 4);
}

int VnPack::decode(const char* bytes, int length, int64_t budgetBytes)
{
    if (!bytes || length < 4)
        return VnDecodeTooShort;
    // Frees an encoding this record still holds. Input shorter than four bytes returns earlier and
    // leaves it in place, while a wrong version word does not. Member values are not reset here,
    // so fields absent from the body keep theirs.
    releaseBuffer();
    if (loadBigEndian32(bytes) != 1)
        return VnDecodeBadVersion;
    if (length == 4)
        return VnDecodeEmptyBody;
    VnDecodeBudget budget;
    budget.left = budgetBytes >= 0 ? budgetBytes : vn_decode_budget(length);
    try {
        decodeFields(bytes + 4, length - 4, 0, &budget);
    } catch (const std::bad_alloc&) {
        // what was decoded so far stays, as after a truncated body
        budget.exhausted = true;
    }
    reportDecodeLimits(budget);
    return budget.exhausted ? VnDecodeCut : VnDecodeOk;
}

void VnPack::decodeFields(const char* body, int length, int nesting, VnDecodeBudget* budget)
{
    VnPackIo io;
    io.cursor = body;
    io.left = length;
    io.nesting = nesting;
    io.budget = budget;
    // The state is installed on this record for the length of the loop, and a nested record gets
    // its own. That lets the outer body continue at its own cursor afterwards.
    IoScope scope(m_io, &io);
    while (readFieldHeader()) {
        decodeBinaryField();
        // Does nothing when a reader took the field. Otherwise it moves the cursor to the next
        // header, which is how unknown fields are passed over.
        skipField();
    }
}

// Exhaustion is sticky. With 100 left, a charge of 60 leaves 40, a charge of 50 is then refused,
// and so is a later charge of 10 although 40 remain. Outside a decode there is no budget and the
// charge is granted.
bool VnPack::chargeDecode(int64_t bytes)
{
    VnDecodeBudget* budget = m_io ? m_io->budget : nullptr;
    if (!budget)
        return true;
    if (!budget->exhausted && bytes <= budget->left) {
        budget->left -= bytes;
        return true;
    }
    budget->exhausted = true;
    // A text decode has no byte cursor, so there is no body to drop.
    if (m_io->cursor)
        dropBody();
    return false;
}

void VnPack::noteRefusedKeys(int count)
{
    if (m_io && m_io->budget && count > 0)
        m_io->budget->refusedKeys += count;
}

namespace {
// Atomic because decodes on several threads may count at once.
std::atomic<int64_t> g_limitedDecodes{0};
} // namespace

int64_t VnPack::limitedDecodeCount()
{
    return g_limitedDecodes;
}

void VnPack::reportDecodeLimits(const VnDecodeBudget& budget) const
{
    // A decode that hit both limits counts once, though it logs a line for each.
    if (budget.exhausted || budget.refusedKeys > 0)
        ++g_limitedDecodes;
    if (budget.exhausted) {
        VnString text("ERROR: decoding a ");
        text += typeName();
        text += " stopped: it needs more memory than its input allows.";
        VnDebug::line(text);
    }
    if (budget.refusedKeys > 0) {
        VnString text("ERROR: decoding a ");
        text += typeName();
        text += " dropped ";
        text += budget.refusedKeys;
        text += " hash keys that share one hash value with too many others.";
        VnDebug::line(text);
    }
}

void VnPack::dropBody()
{
    if (!m_io)
        return;
    // With nothing left, readFieldHeader() returns false and the loop ends; marking the field
    // taken keeps the remaining readers of this round away.
    m_io->cursor += m_io->left;
    m_io->left = 0;
    m_io->consumed = true;
}

// Relies on the cursor standing right behind the header. That holds because a reader that fails
// partway drops the body, which also marks the field taken.
void VnPack::skipField()
{
    if (!m_io || m_io->consumed)
        return;
    const char* at = nullptr;
    switch (m_io->fieldType) {
    case VnWireInt32:
        takeBytes(4, at);
        break;
    case VnWireByte:
    case VnWireChar:
        takeBytes(1, at);
        break;
    case VnWireString:
        if (takeBytes(4, at))
            takeBytes(int32_t(loadBigEndian32(at)), at);
        break;
    case VnWireObject:
        // Eight bytes are the class id and the body length; the length sits in the second four. A
        // negative or too large one makes takeBytes() drop the body.
        if (takeBytes(8, at))
            takeBytes(int32_t(loadBigEndian32(at + 4)), at);
        break;
    default:
        // No length is known for this type (int64 included): the rest of the body is lost.
        dropBody();
        break;
    }
    m_io->consumed = true;
}

int VnPack::peekObjectClassId() const
{
    if (!m_io || m_io->consumed || m_io->fieldType != VnWireObject || m_io->left < 4)
        return 0;
    return int32_t(loadBigEndian32(m_io->cursor));
}

void VnPack::readInt(int field, int32_t& target)
{
    const char* at = nullptr;
    if (!headerIs(field, VnWireInt32) || !takeBytes(4, at))
        return;
    target = int32_t(loadBigEndian32(at));
    m_io->consumed = true;
}

void VnPack::readChar(int field, char& target)
{
    const char* at = nullptr;
    if (!headerIs(field, VnWireChar) || !takeBytes(1, at))
        return;
    target = *at;
    m_io->consumed = true;
}

// Starts from the current value, so a field that does not match leaves target unchanged. A nonzero
// byte reads as true.
void VnPack::readBool(int field, bool& target)
{
    char value = target ? 1 : 0;
    readChar(field, value);
    target = value != 0;
}

void VnPack::readString(int field, VnString& target)
{
    const char* at = nullptr;
    if (!headerIs(field, VnWireString) || !takeBytes(4, at))
        return;
    const int32_t count = int32_t(loadBigEndian32(at));
    // The count is checked against what is left before anything is allocated.
    if (!takeBytes(count, at))
        return;
    // A target that already has the capacity costs nothing. A refusal has already dropped the
    // body, so returning is enough.
    if (!chargeDecode(stringCost(count, target.capacity())))
        return;
    if (count > 0)
        target.assign(at, count);
    m_io->consumed = true;
}

void VnPack::readInt64(int field, int64_t& target)
{
    const char* at = nullptr;
    if (!headerIs(field, VnWireInt64) || !takeBytes(8, at))
        return;
    target = int64_t(loadBigEndian64(at));
    m_io->consumed = true;
}

// Advances the cursor without marking the field taken. The caller must then finish the field or
// drop the body, or the next read would start in its middle.
bool VnPack::takeInt32(int32_t& value)
{
    const char* at = nullptr;
    if (!m_io || !takeBytes(4, at))
        return false;
    value = int32_t(loadBigEndian32(at));
    return true;
}

bool VnPack::readNestedBody(VnPack& target)
{
    int32_t length = 0;
    if (!takeInt32(length))
        return false;
    // The outermost body has nesting 0, so a body at nesting 200 is still decoded, but objects
    // inside it are not. A refusal loses the rest of the enclosing body as well.
    if (length < 0 || length > m_io->left || m_io->nesting >= kMaxNesting) {
        dropBody();
        return false;
    }
    target.decodeFields(m_io->cursor, length, m_io->nesting + 1, m_io->budget);
    // Advances by the stated length however far the nested record got, so a cut or malformed
    // nested body does not shift the fields behind it.
    m_io->cursor += length;
    m_io->left -= length;
    m_io->consumed = true;
    return true;
}

void VnPack::readObject(int field, VnPack& target)
{
    int32_t id = 0;
    if (!headerIs(field, VnWireObject) || !takeInt32(id))
        return;
    // A different class ends the enclosing body here, so the fields behind this one are not read
    // either.
    if (id != target.classId()) {
        dropBody();
        return;
    }
    readNestedBody(target);
}

// Text form.

void VnPack::writeDepthTabs()
{
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    const VnPackIo* io = t_encoding;
    int depth = io ? io->depth : 0;
    VnPack& out = sink();
    // Emits at most 16 tabs per pass, the length of kTabs: a depth of 20 takes passes of 16 and 4.
    while (depth > 0) {
        const int n = depth < 16 ? depth : 16;
        out.appendTextBytes(kTabs, n);
        depth -= n;
    }
}

void VnPack::writeTextLine(const VnString& line)
{
    writeDepthTabs();
    sink().appendTextBytes(line.constData(), line.length());
}

// Builds the complete line first, so the indentation is written once in front of it. The value is
// escaped but the key is not, so keys must be plain tag names.
void VnPack::writeTextString(const VnString& key, const VnString& value)
{
    VnString line;
    line += "<";
    line += key;
    line += ">";
    line += VnTextElement::escape(value);
    line += "</";
    line += key;
    line += ">\n";
    writeTextLine(line);
}

void VnPack::writeTextInt(const VnString& key, int32_t value)
{
    writeTextString(key, VnString(int(value)));
}

void VnPack::writeTextBool(const VnString& key, char value)
{
    writeTextString(key, VnString(value ? "1" : "0"));
}

void VnPack::writeTextInt64(const VnString& key, int64_t value)
{
    writeTextString(key, VnString(value));
}

void VnPack::writeTextObject(const VnString& key, VnPack& nested)
{
    const VnPackIo* current = t_encoding;
    const int depth = current ? current->depth : 0;
    VnString line("<");
    line += key;
    line += ">\n";
    writeTextLine(line);

    // The nested record writes at its own depth into the same buffer.
    VnPackIo io;
    // Resolved before the new scope begins, so it is still the sink of the enclosing encode.
    io.sink = &sink();
    io.depth = depth + 1;
    {
        EncodeScope scope(&io);
        VnString objectLine("<object type = '");
        objectLine += nested.typeName();
        objectLine += "'>\n";
        writeTextLine(objectLine);
        // The levels step in and out again: from depth 0, the key tag stands at 0, the object tag
        // at 1 and the fields at 2, then the closing tags at 1 and 0. The last one is written
        // after the scope ends, at the enclosing depth.
        io.depth = depth + 2;
        nested.encodeText();
        io.depth = depth + 1;
        writeTextLine(VnString("</object>\n"));
    }

    line = "</";
    line += key;
    line += ">\n";
    writeTextLine(line);
}

const VnTextElement* VnPack::element() const
{
    return m_io ? m_io->element : nullptr;
}

void VnPack::readTextString(const VnString& key, VnString& target)
{
    if (const VnTextElement* node = element()) {
        const VnString* text = node->value(key);
        // Charged before the copy; on refusal the target keeps its old text.
        if (text && chargeDecode(stringCost(text->length(), target.capacity())))
            target = *text;
    }
}

void VnPack::readTextInt(const VnString& key, int32_t& target)
{
    if (const VnTextElement* node = element()) {
        if (const VnString* text = node->value(key))
            target = text->toInt();
    }
}

void VnPack::readTextBool(const VnString& key, char& target)
{
    if (const VnTextElement* node = element()) {
        if (const VnString* text = node->value(key))
            target = text->toInt() != 0 ? 1 : 0;
    }
}

void VnPack::readTextBool(const VnString& key, bool& target)
{
    char value = target ? 1 : 0;
    readTextBool(key, value);
    target = value != 0;
}

void VnPack::readTextInt64(const VnString& key, int64_t& target)
{
    if (const VnTextElement* node = element()) {
        if (const VnString* text = node->value(key))
            target = text->toInt64();
    }
}

void VnPack::readTextObject(const VnString& key, VnPack& target)
{
    const VnTextElement* node = element();
    if (!node)
        return;
    const VnTextElement* child = node->child(key);
    if (!child)
        return;
    VnPackIo io;
    io.element = child;
    // Shares the budget of the whole decode, so splitting data over many nested elements does not
    // raise the allowance.
    io.budget = m_io ? m_io->budget : nullptr;
    io.nesting = m_io ? m_io->nesting + 1 : 0;
    IoScope scope(target.m_io, &io);
    target.decodeText();
}

VnString VnPack::encodeToText()
{
    VnPackIo io;
    io.sink = this;
    {
        EncodeScope scope(&io);
        m_used = 0;
        // Guarantees a buffer holding an empty C string even when the record writes no fields.
        // Binary and text share this buffer, so the call replaces an encoding held from encode().
        appendTextBytes("", 0);
        encodeText();
    }
    return VnString(m_buffer, m_used);
}

bool VnPack::decodeFromText(const VnString& text)
{
    VnString error;
    std::unique_ptr<VnTextElement> root;
    try {
        root.reset(VnTextElement::parse(text.constData(), text.length(), &error, kMaxNesting));
    } catch (const std::bad_alloc&) {
        // Running out of memory while parsing is reported like a syntax error, with the record
        // still untouched.
        return false;
    }
    if (!root)
        return false;
    VnDecodeBudget budget;
    budget.left = vn_decode_budget(text.length());
    VnPackIo io;
    // The state points into the parsed tree, so root must outlive decodeText().
    io.element = root.get();
    io.budget = &budget;
    try {
        IoScope scope(m_io, &io);
        decodeText();
    } catch (const std::bad_alloc&) {
        budget.exhausted = true;
    }
    reportDecodeLimits(budget);
    // True means that the text parsed, not that the record is complete: a decode cut short by its
    // budget also ends here and shows up in the log and in limitedDecodeCount().
    return true;
}
