/*
 * Carries out the record mechanism at run time. The builder turns each visited member into a table
 * entry with its kind and its offset, and links entries that share a number. The encoders and the
 * text reader walk that table from start to end, whereas decodeField() handles just the current
 * wire field and finds its member by number. All of them reach members through memberAt(), so a
 * table must only be used with the record class it was built from.
 */
#include "VnRecord.h"

#include "VnDebug.h"

void VnFieldTableBuilder::add(int number, const char* key, VnFieldKind kind, const void* member,
                              const void* whole, size_t size)
{
    // Checked in every build: a stray offset would make decoding write outside the record.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(whole);
    // The order of the tests matters: begin <= m_objectEnd must hold before the unsigned
    // subtraction, which would otherwise wrap to a huge size. For an object from 1000 to 1100, a
    // 4-byte member at 1096 fits, while one at 1098 has only 2 bytes left and is refused.
    const bool inside =
        begin >= m_objectBegin && begin <= m_objectEnd && size <= m_objectEnd - begin;
    // Numbers are stored as int16_t, so 0x7fff is the highest that fits.
    if (!inside || number < 0 || number >= 0x8000) {
        VnString text("ERROR: record ");
        text += m_typeName;
        text += " field ";
        text += number;
        text +=
            inside ? " has a number outside the wire's range" : " is not a member of the record";
        text += "; the field is left out.";
        VnDebug::line(text);
        return;
    }
    const int index = int(m_table.fields.size());
    VnFieldInfo info{int16_t(number), kind, -1, VnString(key),
                     reinterpret_cast<const char*>(member) - m_base};
    // Gaps are filled with -1. Fields added with number 2 and then 1 give firstByNumber = {-1, 1,
    // 0}.
    if (int(m_table.firstByNumber.size()) <= number)
        m_table.firstByNumber.resize(size_t(number) + 1, -1);
    int16_t& head = m_table.firstByNumber[size_t(number)];
    if (head < 0) {
        head = int16_t(index);
    } else {
        // The new entry goes to the end of the chain, so decoding tries members of one number in
        // the order in which fields() lists them.
        int last = head;
        while (m_table.fields[size_t(last)].nextSameNumber >= 0)
            last = m_table.fields[size_t(last)].nextSameNumber;
        m_table.fields[size_t(last)].nextSameNumber = int16_t(index);
    }
    m_table.fields.push_back(info);
}

namespace {

// T must agree with the entry's kind, as nothing checks the cast. The offset counts from the
// VnPack part of the record, which is why callers convert this to VnPack* first.
template<class T> inline T& memberAt(VnPack* record, std::ptrdiff_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(record) + offset);
}

} // namespace

void VnTableRecord::encodeFields(const VnFieldTable& table)
{
    VnPack* self = this;
    for (const VnFieldInfo& f : table.fields) {
        switch (f.kind) {
        case VnFieldKind::Int32:
            writeInt(f.number, memberAt<int32_t>(self, f.offset));
            break;
        case VnFieldKind::Int64:
            writeInt64(f.number, memberAt<int64_t>(self, f.offset));
            break;
        case VnFieldKind::Bool:
            writeChar(f.number, memberAt<bool>(self, f.offset) ? 1 : 0);
            break;
        case VnFieldKind::String:
        // A secret is written as its real text here; only the text form masks it.
        case VnFieldKind::SecretString:
            writeString(f.number, memberAt<VnString>(self, f.offset));
            break;
        case VnFieldKind::Object:
            writeObject(f.number, memberAt<VnPack>(self, f.offset));
            break;
        }
    }
}

// Reads the current wire field into the member listed under its number. A number beyond the table
// or in a gap returns with the field unread.
void VnTableRecord::decodeField(const VnFieldTable& table)
{
    VnPack* self = this;
    const int number = fieldNumber();
    if (number < 0 || number >= int(table.firstByNumber.size()))
        return;
    const int first = table.firstByNumber[size_t(number)];
    if (first < 0)
        return;
    if (fieldType() == VnWireObject) {
        const VnFieldInfo& only = table.fields[size_t(first)];
        if (only.nextSameNumber < 0) {
            // One member under this number (nearly always): it reads the field, and a class
            // mismatch drops the rest of the body there.
            if (only.kind == VnFieldKind::Object)
                readObject(number, memberAt<VnPack>(self, only.offset));
            return;
        }
        // Pick the object member whose class matches what the field holds; without a match the
        // first one reads it, which drops the rest of the body as any class mismatch does.
        const int classId = peekObjectClassId();
        // If number 3 has object members of class ids 10 and 20 and the field holds 20, fallback
        // becomes the first member and target the second, which then reads the field. If it holds
        // 30, target stays -1 and the first member is used.
        int target = -1;
        int fallback = -1;
        for (int i = first; i >= 0 && target < 0; i = table.fields[size_t(i)].nextSameNumber) {
            const VnFieldInfo& f = table.fields[size_t(i)];
            if (f.kind != VnFieldKind::Object)
                continue;
            if (fallback < 0)
                fallback = i;
            if (memberAt<VnPack>(self, f.offset).classId() == classId)
                target = i;
        }
        if (target < 0)
            target = fallback;
        if (target >= 0)
            readObject(number, memberAt<VnPack>(self, table.fields[size_t(target)].offset));
        return;
    }
    // Members sharing the number are tried in turn until one has consumed the field, so an int32
    // and a string can live under the same number.
    for (int i = first; i >= 0 && !fieldConsumed(); i = table.fields[size_t(i)].nextSameNumber) {
        const VnFieldInfo& f = table.fields[size_t(i)];
        switch (f.kind) {
        case VnFieldKind::Int32:
            readInt(f.number, memberAt<int32_t>(self, f.offset));
            break;
        case VnFieldKind::Int64:
            readInt64(f.number, memberAt<int64_t>(self, f.offset));
            break;
        case VnFieldKind::Bool:
            readBool(f.number, memberAt<bool>(self, f.offset));
            break;
        case VnFieldKind::String:
        case VnFieldKind::SecretString:
            readString(f.number, memberAt<VnString>(self, f.offset));
            break;
        // Fields of object type were dealt with above, so an object member has nothing to read
        // from a plain value.
        case VnFieldKind::Object:
            break;
        }
    }
}

void VnTableRecord::encodeTextFields(const VnFieldTable& table)
{
    VnPack* self = this;
    for (const VnFieldInfo& f : table.fields) {
        switch (f.kind) {
        case VnFieldKind::Int32:
            writeTextInt(f.key, memberAt<int32_t>(self, f.offset));
            break;
        case VnFieldKind::Int64:
            writeTextInt64(f.key, memberAt<int64_t>(self, f.offset));
            break;
        case VnFieldKind::Bool:
            writeTextBool(f.key, memberAt<bool>(self, f.offset) ? 1 : 0);
            break;
        case VnFieldKind::String:
            writeTextString(f.key, memberAt<VnString>(self, f.offset));
            break;
        case VnFieldKind::Object:
            writeTextObject(f.key, memberAt<VnPack>(self, f.offset));
            break;
        case VnFieldKind::SecretString: {
            // The mask has a fixed length, so the text shows whether a secret is set but not how
            // long it is.
            const bool isSet = !memberAt<VnString>(self, f.offset).isEmpty();
            writeTextString(f.key, VnString(isSet ? secretMask() : ""));
            break;
        }
        }
    }
}

// Unlike decodeField(), one call covers the whole record: each entry is looked up by its key, and
// numbers play no part.
void VnTableRecord::decodeTextFields(const VnFieldTable& table)
{
    VnPack* self = this;
    for (const VnFieldInfo& f : table.fields) {
        switch (f.kind) {
        case VnFieldKind::Int32:
            readTextInt(f.key, memberAt<int32_t>(self, f.offset));
            break;
        case VnFieldKind::Int64:
            readTextInt64(f.key, memberAt<int64_t>(self, f.offset));
            break;
        case VnFieldKind::Bool:
            readTextBool(f.key, memberAt<bool>(self, f.offset));
            break;
        case VnFieldKind::String:
            readTextString(f.key, memberAt<VnString>(self, f.offset));
            break;
        case VnFieldKind::Object:
            readTextObject(f.key, memberAt<VnPack>(self, f.offset));
            break;
        case VnFieldKind::SecretString:
            break; // the text form carries only the mask
        }
    }
}
