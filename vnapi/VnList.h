#pragma once

#include "VnPack.h"
#include "VnTextElement.h"

#include <cstdint>
#include <type_traits>
#include <utility>

// Owning list of element pointers. Elements are VnString or records.
template<class T> class VnBaseList
{
public:
    VnBaseList() = default;
    VnBaseList(const VnBaseList& other) { copyFrom(other); }
    VnBaseList(VnBaseList&& other) noexcept { swapWith(other); }
    VnBaseList& operator=(const VnBaseList& other)
    {
        if (&other != this)
            copyFrom(other);
        return *this;
    }
    VnBaseList& operator=(VnBaseList&& other) noexcept
    {
        if (&other != this) {
            clear();
            swapWith(other);
        }
        return *this;
    }
    virtual ~VnBaseList()
    {
        clear();
        delete[] m_items;
    }

    // Takes ownership of element; it becomes the last one.
    bool append(T* element)
    {
        if (m_last + 1 >= m_capacity) {
            const int grown = 2 * m_capacity + 1;
            T** fresh = new T*[size_t(grown)];
            for (int i = m_first; i <= m_last; ++i)
                fresh[i] = m_items[i];
            delete[] m_items;
            m_items = fresh;
            m_capacity = grown;
        }
        m_items[++m_last] = element;
        return true;
    }

    int count() const { return m_last - m_first + 1; }
    int capacity() const { return m_capacity; }
    bool isEmpty() const { return count() <= 0; }

    // The element at index, or null when out of range. The list keeps ownership.
    T* at(int index) const
    {
        if (index < 0 || m_first + index > m_last)
            return nullptr;
        return m_items[m_first + index];
    }

    void clear()
    {
        for (int i = m_first; i <= m_last; ++i)
            delete m_items[i];
        m_last = -1;
        m_first = 0;
    }

    // Hands every element, in order, to the end of target; this list is left empty and
    // deletes nothing.
    void moveTo(VnBaseList& target)
    {
        if (&target == this)
            return;
        for (int i = m_first; i <= m_last; ++i)
            target.append(m_items[i]);
        m_last = -1;
        m_first = 0;
    }

    // Replaces the elements with copies of the other list's elements.
    int copyFrom(const VnBaseList& other)
    {
        if (&other == this)
            return count();
        clear();
        for (int i = 0; i < other.count(); ++i)
            append(new T(*other.at(i)));
        return other.count();
    }

    // In-place quicksort with a three-way comparison (negative, zero, positive).
    // Equal elements may change order.
    template<class Compare> void sort(Compare compare)
    {
        if (count() > 1)
            quickSort(m_first, m_last, compare);
    }

    // Iteration in list order.
    T* const* begin() const { return m_items ? m_items + m_first : nullptr; }
    T* const* end() const { return m_items ? m_items + m_last + 1 : nullptr; }

private:
    template<class Compare> void quickSort(int low, int high, Compare& compare)
    {
        while (low < high) {
            std::swap(m_items[low], m_items[low + (high - low) / 2]);
            T* pivot = m_items[low];
            int store = low;
            for (int i = low + 1; i <= high; ++i) {
                if (compare(*m_items[i], *pivot) < 0)
                    std::swap(m_items[++store], m_items[i]);
            }
            std::swap(m_items[low], m_items[store]);
            quickSort(low, store - 1, compare);
            low = store + 1; // the right part by iteration
        }
    }

    void swapWith(VnBaseList& other)
    {
        std::swap(m_items, other.m_items);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_last, other.m_last);
        std::swap(m_first, other.m_first);
    }

    T** m_items = nullptr;
    int32_t m_capacity = 0;
    int32_t m_last = -1;
    int32_t m_first = 0;
};

// Serialisable list: field 1 count, then one field 10 per element.
// Named lists derive from it and supply classId and typeName.
template<class T> class VnList : public VnBaseList<T>, public VnPack
{
public:
    static constexpr bool kHoldsStrings = std::is_same<T, VnString>::value;
    // What decoding books for one new element and its slot.
    static constexpr int64_t kElementCost = int64_t(sizeof(T)) + 2 * int64_t(sizeof(T*));

    VnList() = default;
    VnList(const VnList& other)
        : VnBaseList<T>(other)
        , VnPack(other)
    {
    }
    VnList& operator=(const VnList& other)
    {
        VnBaseList<T>::operator=(other);
        return *this;
    }

    using VnBaseList<T>::count;
    using VnBaseList<T>::at;
    using VnBaseList<T>::append;

    void encodeBinary() override
    {
        writeInt(1, count());
        for (T* item : *this) {
            if constexpr (kHoldsStrings)
                writeString(10, *item);
            else
                writeObject(10, *item);
        }
    }

    void decodeBinaryField() override
    {
        int32_t expected = 0;
        readInt(1, expected);
        if (expected <= 0)
            return;
        // The count only says that elements follow: every remaining field yields one.
        skipField();
        while (readFieldHeader()) {
            // a few bytes of input may not become a large record each without limit
            if (!chargeDecode(kElementCost))
                break;
            T* item = new T;
            if constexpr (kHoldsStrings)
                readString(10, *item);
            else
                readObject(10, *item);
            append(item);
            skipField();
        }
    }

    void encodeText() override
    {
        static const VnString kItem("item");
        for (T* item : *this) {
            if constexpr (kHoldsStrings)
                writeTextString(kItem, *item);
            else
                writeTextObject(kItem, *item);
        }
    }

    void decodeText() override
    {
        const VnTextElement* node = element();
        if (!node)
            return;
        for (int i = 0;; ++i) {
            const VnString name = VnTextElement::repeatedName("item", i);
            if (!node->has(name) || !chargeDecode(kElementCost))
                break;
            T* item = new T;
            if constexpr (kHoldsStrings)
                readTextString(name, *item);
            else
                readTextObject(name, *item);
            append(item);
        }
    }
};

// Declares a named serialisable list with its wire class id and type name.
#define VN_DECLARE_LIST(Name, Element, Id, TypeText)                                               \
    class Name : public VnList<Element>                                                            \
    {                                                                                              \
    public:                                                                                        \
        static constexpr int kClassId = Id;                                                        \
        int classId() const override { return Id; }                                                \
        VnString typeName() const override { return VnString(TypeText); }                          \
    }
