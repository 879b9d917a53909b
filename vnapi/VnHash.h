/*
 * Adds binary and text serialising to the hash tables through one template that is both a table
 * and a VnPack. The encoders walk the table in slot order. The decoders build a key and a value
 * for each entry and insert them, so ownership passes to the table, or the pair is freed when the
 * table refuses it. The type of V selects the read or write call at compile time. Decoding does
 * not clear the table first.
 */
#pragma once

#include "VnHashTable.h"
#include "VnPack.h"
#include "VnTextElement.h"

#include <type_traits>

// Shared wire form of the serialisable hashes: field 1 count, then for every entry field 10
// key and field 30 value; text form: "key" and "element" pairs.
template<class Table, class V> class VnPackedHash : public Table, public VnPack
{
public:
    using Table::count;

    VnPackedHash() = default;
    VnPackedHash(const VnPackedHash& other)
        : Table(other)
        , VnPack(other)
    {
    }
    VnPackedHash& operator=(const VnPackedHash& other)
    {
        // Only the table part is assigned; unlike the copy constructor, this leaves the target's
        // VnPack base as it was.
        Table::operator=(other);
        return *this;
    }

    void encodeBinary() override
    {
        writeInt(1, count());
        this->forEach([this](const VnString& key, V value) {
            if constexpr (std::is_pointer<V>::value) {
                // writeValue dereferences pointers, so a null value is left out together with its
                // key.
                if (!value)
                    return;
            }
            writeString(10, key);
            writeValue(value);
        });
    }

    void decodeBinaryField() override
    {
        int32_t expected = 0;
        readInt(1, expected);
        // The count only tells an empty hash from a filled one. It is not a loop bound, so a large
        // number reserves nothing.
        if (expected <= 0)
            return;
        skipField();
        const int refusedBefore = this->refusedCount();
        // The loop condition reads the header of the key field; the header of the value field is
        // read in the body.
        while (readFieldHeader()) {
            // The cost is booked before anything is allocated. With 8-byte pointers and int32
            // values an entry costs sizeof(VnString) + 64.
            if (!chargeDecode(kEntryCost))
                break;
            VnString* key = new VnString;
            readString(10, *key);
            skipField();
            readFieldHeader();
            V value = newValue();
            readValue(value);
            skipField();
            insertOrRelease(value, key);
        }
        // refusedCount is a running total, so only the increase is reported: 2 before and 5 after
        // gives 3.
        noteRefusedKeys(this->refusedCount() - refusedBefore);
    }

    void encodeText() override
    {
        static const VnString kKey("key");
        static const VnString kElement("element");
        this->forEach([this](const VnString& key, V value) {
            if constexpr (std::is_pointer<V>::value) {
                if (!value)
                    return;
            }
            writeTextString(kKey, key);
            writeTextValue(kElement, value);
        });
    }

    void decodeText() override
    {
        const VnTextElement* node = element();
        if (!node)
            return;
        const int refusedBefore = this->refusedCount();
        for (int i = 0;; ++i) {
            const VnString keyName = VnTextElement::repeatedName("key", i);
            const VnString valueName = VnTextElement::repeatedName("element", i);
            // Either name alone keeps the loop going; it ends at the first index where both are
            // absent, and nothing is charged for that index.
            if ((!node->has(keyName) && !node->has(valueName)) || !chargeDecode(kEntryCost))
                break;
            VnString* key = new VnString;
            readTextString(keyName, *key);
            V value = newValue();
            readTextValue(valueName, value);
            insertOrRelease(value, key);
        }
        noteRefusedKeys(this->refusedCount() - refusedBefore);
    }

private:
    // What decoding books for one new entry: key, value and the slots that hold them.
    static constexpr int64_t kEntryCost =
        int64_t(sizeof(VnString)) + 8 * int64_t(sizeof(void*)) +
        (std::is_pointer<V>::value ? int64_t(sizeof(std::remove_pointer_t<V>)) : 0);

    // A repeated key counts as a success: the table frees the older pair and keeps this one. On
    // refusal ownership stays here, so both parts must be freed.
    void insertOrRelease(V value, VnString* key)
    {
        if (!this->insertGrowing(value, key)) {
            delete key;
            VnHashValueTraits<V>::release(value);
        }
    }

    static V newValue()
    {
        // The readers fill an existing object through the pointer, so one must be created first;
        // plain values start at V().
        if constexpr (std::is_pointer<V>::value)
            return new std::remove_pointer_t<V>;
        else
            return V();
    }

    void writeValue(V value)
    {
        // VnString* is itself a pointer type, so this test must come before the general pointer
        // branch, which would write the string as an object.
        if constexpr (std::is_same<V, VnString*>::value)
            writeString(30, *value);
        else if constexpr (std::is_pointer<V>::value)
            writeObject(30, *value);
        else
            writeInt(30, value);
    }

    void readValue(V& value)
    {
        if constexpr (std::is_same<V, VnString*>::value)
            readString(30, *value);
        else if constexpr (std::is_pointer<V>::value)
            readObject(30, *value);
        else
            readInt(30, value);
    }

    void writeTextValue(const VnString& key, V value)
    {
        if constexpr (std::is_same<V, VnString*>::value)
            writeTextString(key, *value);
        else if constexpr (std::is_pointer<V>::value)
            writeTextObject(key, *value);
        else
            writeTextInt(key, value);
    }

    void readTextValue(const VnString& key, V& value)
    {
        if constexpr (std::is_same<V, VnString*>::value)
            readTextString(key, *value);
        else if constexpr (std::is_pointer<V>::value)
            readTextObject(key, *value);
        else
            readTextInt(key, value);
    }
};

// Serialisable hash of owned records or strings.
template<class T> class VnHash : public VnPackedHash<VnBaseHash<T>, T*>
{
};

// Serialisable hash of int32 values.
template<class V> class VnDataHash : public VnPackedHash<VnSimpleHash<V>, V>
{
};

// Declares a named serialisable hash with its wire class id and type name.
#define VN_DECLARE_HASH(Name, Element, Id, TypeText)                                               \
    class Name : public VnHash<Element>                                                            \
    {                                                                                              \
    public:                                                                                        \
        static constexpr int kClassId = Id;                                                        \
        int classId() const override { return Id; }                                                \
        VnString typeName() const override { return VnString(TypeText); }                          \
    }
