#pragma once

#include "VnString.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Releases limb storage only after overwriting it, so no key or password material stays in
// freed memory.
template<class T>
struct VnWipingAllocator
{
    using value_type = T;
    VnWipingAllocator() = default;
    template<class U>
    VnWipingAllocator(const VnWipingAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t n)
    {
        vnWipeBytes(p, int(n * sizeof(T)));
        ::operator delete(p);
    }
    template<class U>
    bool operator==(const VnWipingAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const VnWipingAllocator<U>&) const { return false; }
};

// Signed multi-precision integer (sign and magnitude, 32-bit limbs, least significant first).
class VnBigInt
{
public:
    using Limbs = std::vector<uint32_t, VnWipingAllocator<uint32_t>>;

    VnBigInt() = default;
    explicit VnBigInt(uint32_t value);
    ~VnBigInt();
    VnBigInt(const VnBigInt&) = default;
    VnBigInt(VnBigInt&&) = default;
    VnBigInt& operator=(const VnBigInt& other);
    VnBigInt& operator=(VnBigInt&& other) noexcept;

    // Hex digits in order, every other character skipped; never negative.
    static VnBigInt fromHex(const VnString& text);
    // Limbs from the most significant, 8 lowercase digits each; "0" for zero.
    VnString toHex() const;

    bool isZero() const { return m_limbs.empty(); }
    bool isNegative() const { return m_negative; }
    bool isOdd() const { return !m_limbs.empty() && (m_limbs[0] & 1u); }
    int bitLength() const;
    bool testBit(int bit) const;
    int compare(const VnBigInt& other) const;
    void clear();

    friend VnBigInt operator+(const VnBigInt& a, const VnBigInt& b);
    friend VnBigInt operator-(const VnBigInt& a, const VnBigInt& b);
    friend VnBigInt operator*(const VnBigInt& a, const VnBigInt& b);
    VnBigInt shiftedRight(int bits) const;
    VnBigInt shiftedLeft(int bits) const;
    // Product keeping only the low bits (magnitudes).
    static VnBigInt multiplyLow(const VnBigInt& a, const VnBigInt& b, int bits);
    // Quotient and remainder of the magnitudes; false for a zero divisor.
    static bool divide(const VnBigInt& a, const VnBigInt& b, VnBigInt& quotient,
                       VnBigInt& remainder);
    // a modulo m, for non-negative a.
    static VnBigInt mod(const VnBigInt& a, const VnBigInt& m);
    // Inverse of a modulo m (extended Euclid); meaningful when they are coprime.
    static VnBigInt modInverse(const VnBigInt& a, const VnBigInt& m);
    // x^e mod m with Montgomery multiplication; m odd, 0 <= x < m, e >= 1.
    static VnBigInt modPow(const VnBigInt& x, const VnBigInt& e, const VnBigInt& m);

private:
    static int compareMagnitude(const Limbs& a, const Limbs& b);
    static void addMagnitude(const Limbs& a, const Limbs& b, Limbs& out);
    static void subtractMagnitude(const Limbs& a, const Limbs& b, Limbs& out); // |a| >= |b|
    void trim();

    Limbs m_limbs;
    int32_t m_negative = 0;
};
