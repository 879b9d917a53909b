#pragma once

#include "VnHash.h"
#include "VnList.h"
#include "VnPack.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

// Gives every field of a record, and of the records and containers nested in it, a value
// that differs from its default and from every other field's value, so that a field lost or
// read into the wrong member shows when the record is encoded again after a round trip.
// Texts carry the characters that the text form escapes.
class RecordFiller
{
public:
    explicit RecordFiller(int* counter, int depth = 0)
        : m_counter(counter)
        , m_depth(depth)
    {
    }

    void operator()(int, const char*, int32_t& value) { value = 1000 + next(); }
    void operator()(int, const char*, int64_t& value) { value = -(int64_t(next()) << 33) - 5; }
    void operator()(int, const char*, bool& value) { value = !value; }
    void operator()(int, const char*, VnString& value) { value = text(); }
    template<class T>
    std::enable_if_t<std::is_base_of<VnPack, T>::value> operator()(int, const char*, T& nested)
    {
        fill(nested);
    }

    template<class T> void fill(T& record)
    {
        if constexpr (hasFields<T>(0)) {
            record.fields(*this);
        } else if constexpr (decltype(listElement(&record))::value) {
            using Element = typename decltype(listElement(&record))::type;
            if (m_depth < kMaxDepth)
                record.append(newElement<Element>());
        } else if constexpr (decltype(hashValue(&record))::value) {
            using Value = typename decltype(hashValue(&record))::type;
            if (m_depth < kMaxDepth)
                insert(record, newElement<Value>());
        } else if constexpr (decltype(dataHashValue(&record))::value) {
            insert(record, 1000 + next());
        } else {
            static_assert(sizeof(T) == 0, "the filler does not know this kind of member");
        }
    }

private:
    static constexpr int kMaxDepth = 2;

    template<class E> struct Found
    {
        static constexpr bool value = true;
        using type = E;
    };
    struct NotFound
    {
        static constexpr bool value = false;
        using type = void;
    };

    template<class T>
    static constexpr auto hasFields(int)
        -> decltype(std::declval<T&>().fields(std::declval<RecordFiller&>()), bool())
    {
        return true;
    }
    template<class T> static constexpr bool hasFields(...) { return false; }

    template<class E> static Found<E> listElement(VnList<E>*);
    static NotFound listElement(...);
    template<class E> static Found<E> hashValue(VnHash<E>*);
    static NotFound hashValue(...);
    template<class V> static Found<V> dataHashValue(VnDataHash<V>*);
    static NotFound dataHashValue(...);

    int next() { return ++*m_counter; }

    VnString text()
    {
        VnString value("v");
        value += next();
        value += " <&> \"q\" 'a'";
        return value;
    }

    template<class E> E* newElement()
    {
        if constexpr (std::is_same<E, VnString>::value) {
            return new VnString(text());
        } else {
            auto* element = new E;
            RecordFiller inner(m_counter, m_depth + 1);
            inner.fill(*element);
            return element;
        }
    }

    template<class Hash, class V> void insert(Hash& hash, V value)
    {
        auto* key = new VnString("key");
        *key += next();
        hash.insertGrowing(value, key);
    }

    int* m_counter;
    int m_depth;
};

// A record of class T with every field filled.
template<class T> std::unique_ptr<T> filledRecord()
{
    auto record = std::make_unique<T>();
    int counter = 0;
    RecordFiller filler(&counter);
    filler.fill(*record);
    return record;
}
