/*
 * Implements signed integers of arbitrary size, up to modular inverse and modular power. Values
 * are vectors of 32-bit limbs, least significant first, with a separate sign. The arithmetic
 * builds its result aside and ends with trim(), which keeps the form the comparisons and
 * bitLength() rely on: no zero limb at the top, and no sign on zero. Storage is overwritten when a
 * value is cleared or destroyed.
 */
#include "VnBigInt.h"

#include <cstdio>

VnBigInt::VnBigInt(uint32_t value)
{
    // Zero is stored as no limbs at all, which is what isZero() tests.
    if (value)
        m_limbs.push_back(value);
}

VnBigInt::~VnBigInt()
{
    clear();
}

VnBigInt& VnBigInt::operator=(const VnBigInt& other)
{
    if (&other != this) {
        // Wipes the old limbs first, since a shorter new value copied into the same storage would
        // leave the upper ones behind.
        clear();
        m_limbs = other.m_limbs;
        m_negative = other.m_negative;
    }
    return *this;
}

VnBigInt& VnBigInt::operator=(VnBigInt&& other) noexcept
{
    if (&other != this) {
        clear();
        // After clear() the swap leaves the source without limbs; with its sign reset below it is
        // a valid zero.
        m_limbs.swap(other.m_limbs);
        m_negative = other.m_negative;
        other.m_negative = 0;
    }
    return *this;
}

void VnBigInt::clear()
{
    // Covers the limbs in use; the vector keeps its capacity, which the allocator overwrites on
    // release.
    if (!m_limbs.empty())
        vnWipeBytes(m_limbs.data(), int(m_limbs.size() * sizeof(uint32_t)));
    m_limbs.clear();
    m_negative = 0;
}

void VnBigInt::trim()
{
    while (!m_limbs.empty() && m_limbs.back() == 0)
        m_limbs.pop_back();
    // A negative zero would compare as less than a plain zero.
    if (m_limbs.empty())
        m_negative = 0;
}

VnBigInt VnBigInt::fromHex(const VnString& text)
{
    VnBigInt value;
    const char* p = text.constData();
    for (int i = 0; i < text.length(); ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            continue;
        // value = value * 16 + digit
        uint32_t carry = uint32_t(digit);
        // Shifts the whole number left by 4 bits, moving the top 4 bits of a limb into the next
        // one. "1F" goes from 1 to (1 << 4) | 15 = 31. Leading zeros add no limb because the carry
        // stays 0.
        for (uint32_t& limb : value.m_limbs) {
            const uint64_t wide = (uint64_t(limb) << 4) | carry;
            limb = uint32_t(wide);
            carry = uint32_t(wide >> 32);
        }
        if (carry)
            value.m_limbs.push_back(carry);
    }
    value.trim();
    return value;
}

VnString VnBigInt::toHex() const
{
    if (m_limbs.empty())
        return VnString("0");
    VnString text;
    if (m_negative)
        text += '-';
    char digits[16];
    for (size_t i = m_limbs.size(); i-- > 0;) {
        // The top limb is padded as well, so 2^32 reads "0000000100000000".
        std::snprintf(digits, sizeof digits, "%.8x", m_limbs[i]);
        text += digits;
    }
    vnWipeBytes(digits, sizeof digits);
    return text;
}

int VnBigInt::bitLength() const
{
    if (m_limbs.empty())
        return 0;
    // The top limb must not be zero, as __builtin_clz is undefined there. For 2^32, with limbs {0,
    // 1}, this gives 32 + (32 - 31) = 33.
    return int(m_limbs.size() - 1) * 32 + (32 - __builtin_clz(m_limbs.back()));
}

bool VnBigInt::testBit(int bit) const
{
    const size_t limb = size_t(bit / 32);
    // The test for a negative bit comes before any limb is read; bits past the top read as 0.
    return bit >= 0 && limb < m_limbs.size() && ((m_limbs[limb] >> (bit % 32)) & 1u);
}

int VnBigInt::compareMagnitude(const Limbs& a, const Limbs& b)
{
    // More limbs means a larger number only because both sides are trimmed.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int VnBigInt::compare(const VnBigInt& other) const
{
    if (m_negative != other.m_negative)
        return m_negative ? -1 : 1;
    const int magnitude = compareMagnitude(m_limbs, other.m_limbs);
    // Among negatives the larger magnitude is the smaller number.
    return m_negative ? -magnitude : magnitude;
}

void VnBigInt::addMagnitude(const Limbs& a, const Limbs& b, Limbs& out)
{
    const Limbs& longer = a.size() >= b.size() ? a : b;
    const Limbs& shorter = a.size() >= b.size() ? b : a;
    // One spare limb takes the last carry: 0xffffffff + 1 gives {0, 1}. The separate vector lets
    // out be one of the inputs.
    Limbs sum(longer.size() + 1, 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < longer.size(); ++i) {
        carry += uint64_t(longer[i]) + (i < shorter.size() ? shorter[i] : 0);
        sum[i] = uint32_t(carry);
        carry >>= 32;
    }
    sum[longer.size()] = uint32_t(carry);
    out.swap(sum);
}

void VnBigInt::subtractMagnitude(const Limbs& a, const Limbs& b, Limbs& out)
{
    Limbs difference(a.size(), 0);
    int64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A negative d borrows 2^32 from the next limb. {0, 1} - {1} gives {0xffffffff, 0}, so the
        // caller has to trim. If |a| < |b|, the final borrow would be lost.
        int64_t d = int64_t(a[i]) - (i < b.size() ? int64_t(b[i]) : 0) - borrow;
        borrow = d < 0 ? 1 : 0;
        if (d < 0)
            d += int64_t(1) << 32;
        difference[i] = uint32_t(d);
    }
    out.swap(difference);
}

VnBigInt operator+(const VnBigInt& a, const VnBigInt& b)
{
    VnBigInt result;
    // Equal signs add magnitudes; otherwise the smaller is taken from the larger, whose sign wins:
    // 5 + (-7) gives 7 - 5 = 2 with the sign of -7.
    if (a.m_negative == b.m_negative) {
        VnBigInt::addMagnitude(a.m_limbs, b.m_limbs, result.m_limbs);
        result.m_negative = a.m_negative;
    } else if (VnBigInt::compareMagnitude(a.m_limbs, b.m_limbs) >= 0) {
        VnBigInt::subtractMagnitude(a.m_limbs, b.m_limbs, result.m_limbs);
        result.m_negative = a.m_negative;
    } else {
        VnBigInt::subtractMagnitude(b.m_limbs, a.m_limbs, result.m_limbs);
        result.m_negative = b.m_negative;
    }
    result.trim();
    return result;
}

VnBigInt operator-(const VnBigInt& a, const VnBigInt& b)
{
    VnBigInt negated(b);
    if (!negated.isZero())
        negated.m_negative = !negated.m_negative;
    return a + negated;
}

VnBigInt operator*(const VnBigInt& a, const VnBigInt& b)
{
    VnBigInt product;
    if (a.isZero() || b.isZero())
        return product;
    product.m_limbs.assign(a.m_limbs.size() + b.m_limbs.size(), 0);
    for (size_t i = 0; i < a.m_limbs.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.m_limbs.size(); ++j) {
            // Cannot overflow: (2^32 - 1)^2 plus two values of at most 2^32 - 1 is at most 2^64 -
            // 1.
            carry += uint64_t(a.m_limbs[i]) * b.m_limbs[j] + product.m_limbs[i + j];
            product.m_limbs[i + j] = uint32_t(carry);
            carry >>= 32;
        }
        // Earlier rows have not reached this limb yet, so a plain assignment loses nothing.
        product.m_limbs[i + b.m_limbs.size()] = uint32_t(carry);
    }
    product.m_negative = a.m_negative != b.m_negative;
    product.trim();
    return product;
}

VnBigInt VnBigInt::multiplyLow(const VnBigInt& a, const VnBigInt& b, int bits)
{
    VnBigInt product;
    // Rounds up to whole limbs; the mask at the end cuts the excess. For 33 bits that is 2 limbs,
    // with the top one masked by 1.
    const size_t limbs = size_t((bits + 31) / 32);
    if (a.isZero() || b.isZero() || limbs == 0)
        return product;
    product.m_limbs.assign(limbs, 0);
    for (size_t i = 0; i < a.m_limbs.size() && i < limbs; ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.m_limbs.size() && i + j < limbs; ++j) {
            carry += uint64_t(a.m_limbs[i]) * b.m_limbs[j] + product.m_limbs[i + j];
            product.m_limbs[i + j] = uint32_t(carry);
            carry >>= 32;
        }
        if (i + b.m_limbs.size() < limbs)
            product.m_limbs[i + b.m_limbs.size()] = uint32_t(carry);
    }
    if (bits % 32)
        product.m_limbs[limbs - 1] &= (1u << (bits % 32)) - 1u;
    product.trim();
    return product;
}

VnBigInt VnBigInt::shiftedRight(int bits) const
{
    VnBigInt shifted;
    const size_t whole = size_t(bits / 32);
    const int part = bits % 32;
    if (whole >= m_limbs.size())
        return shifted;
    shifted.m_limbs.assign(m_limbs.size() - whole, 0);
    for (size_t i = 0; i < shifted.m_limbs.size(); ++i) {
        // Joins a limb with its upper neighbour so that the neighbour's low bits move down: {0, 1}
        // shifted by 1 gives 0x80000000. A negative value is shifted by magnitude, that is,
        // towards zero.
        uint64_t wide = m_limbs[i + whole];
        if (i + whole + 1 < m_limbs.size())
            wide |= uint64_t(m_limbs[i + whole + 1]) << 32;
        shifted.m_limbs[i] = uint32_t(wide >> part);
    }
    shifted.m_negative = m_negative;
    shifted.trim();
    return shifted;
}

VnBigInt VnBigInt::shiftedLeft(int bits) const
{
    VnBigInt shifted;
    if (isZero())
        return shifted;
    const size_t whole = size_t(bits / 32);
    const int part = bits % 32;
    shifted.m_limbs.assign(m_limbs.size() + whole + 1, 0);
    for (size_t i = 0; i < m_limbs.size(); ++i) {
        const uint64_t wide = uint64_t(m_limbs[i]) << part;
        // Neighbouring source limbs share a target limb, hence the OR. 0x80000000 shifted by 1
        // puts 0 here and 1 in the next limb.
        shifted.m_limbs[i + whole] |= uint32_t(wide);
        shifted.m_limbs[i + whole + 1] |= uint32_t(wide >> 32);
    }
    shifted.m_negative = m_negative;
    shifted.trim();
    return shifted;
}

bool VnBigInt::divide(const VnBigInt& a, const VnBigInt& b, VnBigInt& quotient,
                      VnBigInt& remainder)
{
    if (b.isZero())
        return false;
    VnBigInt q;
    VnBigInt r;
    const int bits = a.bitLength();
    q.m_limbs.assign(a.m_limbs.size(), 0);
    // Binary long division from the top bit. For 7 / 2, r becomes 1, then 3 - 2 = 1, then 3 - 2 =
    // 1, which sets quotient bits 1 and 0: quotient 3, remainder 1.
    for (int bit = bits - 1; bit >= 0; --bit) {
        r = r.shiftedLeft(1);
        if (a.testBit(bit))
            r = r + VnBigInt(1u);
        if (compareMagnitude(r.m_limbs, b.m_limbs) >= 0) {
            subtractMagnitude(r.m_limbs, b.m_limbs, r.m_limbs);
            r.trim();
            q.m_limbs[size_t(bit / 32)] |= 1u << (bit % 32);
        }
    }
    q.trim();
    // The outputs are written last, so they may be the same objects as a or b, but not as each
    // other.
    quotient = std::move(q);
    remainder = std::move(r);
    return true;
}

VnBigInt VnBigInt::mod(const VnBigInt& a, const VnBigInt& m)
{
    VnBigInt quotient;
    VnBigInt remainder;
    // For a zero modulus divide() fails and the remainder stays 0.
    divide(a, m, quotient, remainder);
    return remainder;
}

VnBigInt VnBigInt::modInverse(const VnBigInt& a, const VnBigInt& m)
{
    VnBigInt j(1u);
    VnBigInt i;
    VnBigInt b(m);
    VnBigInt c(a);
    // Throughout, b equals i * a and c equals j * a modulo m. For a = 3, m = 7, i runs 0, 1, -2
    // until c is 0; adding m gives 5, and 3 * 5 = 15 is 1 modulo 7.
    while (!c.isZero()) {
        VnBigInt x;
        VnBigInt unused;
        divide(b, c, x, unused);
        VnBigInt y = b - x * c;
        b = std::move(c);
        c = std::move(y);
        VnBigInt nextJ = i - j * x;
        i = std::move(j);
        j = std::move(nextJ);
    }
    if (i.isNegative())
        i = i + m;
    return i;
}

VnBigInt VnBigInt::modPow(const VnBigInt& x, const VnBigInt& e, const VnBigInt& m)
{
    // Montgomery context: R = 2^N >= m.
    int n = 0;
    // Picks the smallest such N, so R is below 2m and R - m is already reduced. For m = 7, N is 3
    // and R is 8.
    while (VnBigInt(1u).shiftedLeft(n).compare(m) < 0)
        ++n;
    const VnBigInt r = VnBigInt(1u).shiftedLeft(n);
    const VnBigInt rInverse = modInverse(r - m, m); // R - m is R mod m
    // Satisfies m * mPrime = -1 modulo R, which makes the low N bits of t + k * m zero in
    // product().
    const VnBigInt mPrime = r - modInverse(m, r);

    // Returns a * b / R modulo m. Both factors are below m, so 2N bits hold the product, and u is
    // below 2m, so one subtraction suffices. With m = 7, R = 8, mPrime = 1 and a = b = 3: t = 9, k
    // = 1, u = (9 + 7) / 8 = 2.
    auto product = [&](const VnBigInt& a, const VnBigInt& b) {
        const VnBigInt t = multiplyLow(a, b, 2 * n);
        const VnBigInt k = multiplyLow(t, mPrime, n);
        VnBigInt u = (t + k * m).shiftedRight(n);
        if (u.compare(m) >= 0)
            u = u - m;
        return u;
    };

    // Both values start in Montgomery form, multiplied by R: the result as 1, t as x.
    VnBigInt result = r - m;
    VnBigInt t = mod(x.shiftedLeft(n), m);
    const int top = e.bitLength() - 1;
    // Goes up from the lowest bit while t is squared. For e = 5 the result takes in x and x^4.
    for (int bit = 0; bit <= top; ++bit) {
        if (e.testBit(bit))
            result = product(result, t);
        if (bit == top)
            break;
        t = product(t, t);
    }
    // Multiplying by the inverse of R leaves Montgomery form.
    return mod(result * rInverse, m);
}
