#pragma once

#include "VnString.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

// How a hash table holds its values: owned record or string pointers, or plain ints.
template<class V> struct VnHashValueTraits
{
    static void release(V) {}
    static V none() { return V(); }
    static V copy(V value) { return value; }
};

template<class T> struct VnHashValueTraits<T*>
{
    static void release(T* value) { delete value; }
    static T* none() { return nullptr; }
    static T* copy(T* value) { return value ? new T(*value) : nullptr; }
};

// Open-addressing table keyed by owned VnString keys. The probe sequence and the growth
// rule decide iteration order, which callers see, so both are kept as they are.
template<class V> class VnHashTable
{
public:
    static constexpr int kInitialSize = 17;
    // Probe i steps by 2^((i + 1) mod 32), so after the home slot and 32 probes the offsets
    // repeat: at most this many keys of one hash value fit, whatever the table size.
    static constexpr int kDistinctProbes = 33;

    VnHashTable() { allocate(kInitialSize); }
    // Copies keep the slot layout, and so the iteration order, of the source.
    VnHashTable(const VnHashTable& other) { copySlots(other); }
    VnHashTable& operator=(const VnHashTable& other)
    {
        if (&other != this) {
            clear();
            delete[] m_keys;
            delete[] m_values;
            copySlots(other);
        }
        return *this;
    }
    virtual ~VnHashTable()
    {
        clear();
        delete[] m_keys;
        delete[] m_values;
    }

    static uint32_t hash(const VnString& key)
    {
        const char* bytes = key.constData();
        const int n = key.length();
        uint32_t sum = 0;
        uint32_t multiplier = 1;
        int i = 0;
        for (; i + 1 < n; i += 2) {
            sum += uint32_t(int32_t(int8_t(bytes[i]))) * multiplier;
            sum += 7u * uint32_t(int32_t(int8_t(bytes[i + 1]))) * multiplier;
            multiplier *= 49u;
        }
        if (i < n)
            sum += uint32_t(int32_t(int8_t(bytes[i]))) * multiplier;
        return sum;
    }

    int count() const { return m_count; }
    int tableSize() const { return m_size; }
    // Keys that insertGrowing refused: every slot they can reach holds a key of their own hash
    // value, or the table would have to grow far beyond what its entries need.
    int refusedCount() const { return m_refused; }

    // Takes ownership of value and key on success; false when the probes find no free slot.
    bool insert(V value, VnString* key)
    {
        if (m_size < 2 || !key)
            return false;
        const uint32_t h = hash(*key);
        const int probes = probeCount();
        for (int i = 0; i < probes; ++i) {
            const int slot = probeSlot(h, i);
            if (!m_keys[slot]) {
                m_keys[slot] = key;
                m_values[slot] = value;
                ++m_count;
                return true;
            }
            if (*m_keys[slot] == *key) {
                if (m_keys[slot] != key)
                    delete m_keys[slot];
                VnHashValueTraits<V>::release(m_values[slot]);
                m_keys[slot] = key;
                m_values[slot] = value;
                return true;
            }
        }
        return false;
    }

    // Like insert, but grows the table until the entry fits. Returns false for a null key,
    // and for a key the probe sequence cannot place however large the table grows (many keys
    // of one hash value, counted in refusedCount); the caller keeps ownership then.
    bool insertGrowing(V value, VnString* key)
    {
        if (!key || m_size < 1)
            return false;
        while (!insert(value, key)) {
            if (reachableSlotsHoldHash(hash(*key))) {
                ++m_refused;
                return false;
            }
            if (!grow()) {
                ++m_refused;
                return false;
            }
        }
        return true;
    }

    void clear()
    {
        for (int slot = 0; slot < m_size; ++slot) {
            if (m_keys[slot]) {
                delete m_keys[slot];
                VnHashValueTraits<V>::release(m_values[slot]);
                m_keys[slot] = nullptr;
                m_values[slot] = VnHashValueTraits<V>::none();
            }
        }
        m_count = 0;
    }

    // Visits the entries in slot order: visit(const VnString& key, V value).
    template<class Visit> void forEach(Visit visit) const
    {
        int seen = 0;
        for (int slot = 0; slot < m_size && seen < m_count; ++slot) {
            if (m_keys[slot]) {
                ++seen;
                visit(*m_keys[slot], m_values[slot]);
            }
        }
    }

protected:
    // The slot holding key, or -1.
    int findSlot(const VnString& key) const
    {
        if (m_count == 0 || m_size < 2)
            return -1;
        const uint32_t h = hash(key);
        const int probes = probeCount();
        for (int i = 0; i < probes; ++i) {
            const int slot = probeSlot(h, i);
            if (!m_keys[slot])
                return -1;
            if (*m_keys[slot] == key)
                return slot;
        }
        return -1;
    }

    V& valueAt(int slot) const { return m_values[slot]; }

private:
    void copySlots(const VnHashTable& other)
    {
        allocate(other.m_size);
        for (int slot = 0; slot < m_size; ++slot) {
            if (other.m_keys[slot]) {
                m_keys[slot] = new VnString(*other.m_keys[slot]);
                m_values[slot] = VnHashValueTraits<V>::copy(other.m_values[slot]);
            }
        }
        m_count = other.m_count;
    }

    // Probing stops before probe size / 2; past the distinct offsets it would only revisit
    // slots, so the walk ends there with the same outcome.
    int probeCount() const { return m_size / 2 < kDistinctProbes ? m_size / 2 : kDistinctProbes; }

    // Whether the table is large enough to reach every offset and each slot the hash value
    // reaches holds a key of that same value: then no growth can make room.
    bool reachableSlotsHoldHash(uint32_t h) const
    {
        if (m_size / 2 < kDistinctProbes)
            return false;
        for (int i = 0; i < kDistinctProbes; ++i) {
            const VnString* held = m_keys[probeSlot(h, i)];
            if (!held || hash(*held) != h)
                return false;
        }
        return true;
    }

    int probeSlot(uint32_t h, int probe) const
    {
        const uint32_t step = probe == 0 ? 0u : (1u << ((probe + 1) & 31));
        return int((h + step) % uint32_t(m_size));
    }

    void allocate(int size)
    {
        if (!tryAllocate(size))
            throw std::bad_alloc();
    }

    // Leaves the table untouched when memory runs out.
    bool tryAllocate(int size)
    {
        std::unique_ptr<VnString*[]> keys(new (std::nothrow) VnString*[size_t(size)]());
        std::unique_ptr<V[]> values(new (std::nothrow) V[size_t(size)]());
        if (!keys || !values)
            return false;
        m_keys = keys.release();
        m_values = values.release();
        m_size = size;
        return true;
    }

    // Fourfold plus a random amount, re-inserting every entry; chooses again from the
    // larger size when one does not fit. Gives up once the table is far emptier than any
    // honest key set needs, since only clustered hash values can still fail then.
    bool grow()
    {
        VnString** oldKeys = m_keys;
        V* oldValues = m_values;
        const int oldSize = m_size;
        const int entries = m_count;
        const int64_t sparseLimit = 64 * int64_t(entries + 1) + 4096;
        auto keepOld = [&] {
            m_keys = oldKeys;
            m_values = oldValues;
            m_size = oldSize;
            m_count = entries;
            return false;
        };
        int64_t size = oldSize;
        for (;;) {
            size = 4 * size + (std::rand() % 100) + 1;
            if (size > sparseLimit || size > (1 << 28) || !tryAllocate(int(size)))
                return keepOld();
            m_count = 0;
            bool allFit = true;
            for (int slot = 0; slot < oldSize && allFit; ++slot) {
                if (oldKeys[slot])
                    allFit = insert(oldValues[slot], oldKeys[slot]);
            }
            if (allFit)
                break;
            delete[] m_keys;
            delete[] m_values;
        }
        delete[] oldKeys;
        delete[] oldValues;
        return true;
    }

    VnString** m_keys = nullptr;
    V* m_values = nullptr;
    int32_t m_size = 0;
    int32_t m_count = 0;
    int32_t m_refused = 0;
};

// Hash of owned values.
template<class T> class VnBaseHash : public VnHashTable<T*>
{
public:
    T* find(const VnString& key) const
    {
        const int slot = this->findSlot(key);
        return slot < 0 ? nullptr : this->valueAt(slot);
    }
};

// Hash of plain values (int32).
template<class V> class VnSimpleHash : public VnHashTable<V>
{
public:
    // Pointer to the value stored under key, or null.
    const V* find(const VnString& key) const
    {
        const int slot = this->findSlot(key);
        return slot < 0 ? nullptr : &this->valueAt(slot);
    }
};
