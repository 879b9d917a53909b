#pragma once

#include "VnPack.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// The record mechanism: a record lists its fields once, in wire order, in a member template
//
//     template<class F> void fields(F& field)
//     {
//         field(1, "id", m_id);
//         field(2, "label", m_label);
//     }
//
// and VnRecord derives the binary encoder and decoder, the text writer and reader from that
// list. The wire type follows the member's type: int32_t (int32), int64_t (int64), bool
// (char), VnString (string), any VnPack (nested object). Defaults are the member
// initialisers; copies are the members' own copies. A password goes in as
// vnSecret(m_password): a string on the wire that the text form (dumps, logs) masks.

enum class VnFieldKind : uint8_t { Int32, Int64, Bool, String, Object, SecretString };

// A string member that the text form never shows.
struct VnSecretField
{
    VnString& text;
};
inline VnSecretField vnSecret(VnString& text)
{
    return VnSecretField{text};
}

struct VnFieldInfo
{
    int16_t number;
    VnFieldKind kind;
    int16_t nextSameNumber; // next field sharing this number (another type), or -1
    VnString key;
    std::ptrdiff_t offset; // from the record's VnPack part to the member (or to its VnPack part)
};

struct VnFieldTable
{
    std::vector<VnFieldInfo> fields;    // in encoder order
    std::vector<int16_t> firstByNumber; // field index by number, -1 where none
};

// Collects a record's fields into its table by visiting one prototype instance. Offsets are
// measured on the prototype and applied to every instance, so a field whose member does not
// lie inside the prototype (another object's member) is left out with an error line.
class VnFieldTableBuilder
{
public:
    VnFieldTableBuilder(const VnPack& prototype, VnFieldTable& table, const void* object,
                        size_t objectSize, const char* typeName)
        : m_base(reinterpret_cast<const char*>(&prototype))
        , m_objectBegin(reinterpret_cast<uintptr_t>(object))
        , m_objectEnd(reinterpret_cast<uintptr_t>(object) + objectSize)
        , m_typeName(typeName)
        , m_table(table)
    {
    }

    void operator()(int number, const char* key, int32_t& member)
    {
        add(number, key, VnFieldKind::Int32, &member, &member, sizeof member);
    }
    void operator()(int number, const char* key, int64_t& member)
    {
        add(number, key, VnFieldKind::Int64, &member, &member, sizeof member);
    }
    void operator()(int number, const char* key, bool& member)
    {
        add(number, key, VnFieldKind::Bool, &member, &member, sizeof member);
    }
    void operator()(int number, const char* key, VnString& member)
    {
        add(number, key, VnFieldKind::String, &member, &member, sizeof member);
    }
    void operator()(int number, const char* key, VnSecretField secret)
    {
        add(number, key, VnFieldKind::SecretString, &secret.text, &secret.text, sizeof secret.text);
    }
    template<class T>
    std::enable_if_t<std::is_base_of<VnPack, T>::value> operator()(int number, const char* key,
                                                                   T& member)
    {
        add(number, key, VnFieldKind::Object, static_cast<VnPack*>(&member), &member,
            sizeof member);
    }

private:
    // member is where the table points (the VnPack part of an object member); whole and size
    // give the member as a whole, which must lie inside the prototype.
    void add(int number, const char* key, VnFieldKind kind, const void* member, const void* whole,
             size_t size);

    const char* m_base;
    uintptr_t m_objectBegin;
    uintptr_t m_objectEnd;
    const char* m_typeName;
    VnFieldTable& m_table;
};

// The table-driven half of every record, shared by all record classes. Two object fields may
// share a number: the class id inside the field picks the member that reads it.
class VnTableRecord : public VnPack
{
public:
    // What the text form writes in place of a non-empty secret.
    static const char* secretMask() { return "***"; }

protected:
    void encodeFields(const VnFieldTable& table);
    void decodeField(const VnFieldTable& table);
    void encodeTextFields(const VnFieldTable& table);
    void decodeTextFields(const VnFieldTable& table);
};

// Base of a wire record described by its field list. Derived declares kClassId, kTypeName
// and fields(). A record that extends another record names it as Base; its fields() then
// starts with Base::fields(field).
template<class Derived, class Base = VnTableRecord> class VnRecord : public Base
{
public:
    int classId() const override { return Derived::kClassId; }
    VnString typeName() const override { return VnString(Derived::kTypeName); }
    void encodeBinary() override { this->encodeFields(fieldTable()); }
    void decodeBinaryField() override { this->decodeField(fieldTable()); }
    void encodeText() override { this->encodeTextFields(fieldTable()); }
    void decodeText() override { this->decodeTextFields(fieldTable()); }

    static const VnFieldTable& fieldTable()
    {
        static const VnFieldTable table = buildTable();
        return table;
    }

private:
    static VnFieldTable buildTable()
    {
        VnFieldTable table;
        Derived prototype;
        VnFieldTableBuilder builder(static_cast<const VnPack&>(prototype), table, &prototype,
                                    sizeof(Derived), Derived::kTypeName);
        prototype.fields(builder);
        return table;
    }
};

// Class id and type name of a record.
#define VN_RECORD(Id, TypeText)                                                                    \
    static constexpr int kClassId = Id;                                                            \
    static constexpr const char* kTypeName = TypeText;
