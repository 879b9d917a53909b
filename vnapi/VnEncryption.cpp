/*
 * Turns a text into hex cipher text by modular exponentiation and keeps one process-wide key.
 * current() copies that key and setCurrent() replaces it under the same mutex. encryptText() works
 * only with the key it is given, so callers fetch current() first when they want the key in use.
 */
#include "VnEncryption.h"

#include "VnBigInt.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& keyLock()
{
    static std::mutex lock;
    return lock;
}

VnEncryptionKey& keyInUse()
{
    static VnEncryptionKey key = VnEncryptionKey::defaultKey();
    return key;
}

} // namespace

VnEncryptionKey VnEncryptionKey::defaultKey()
{
    return {VnString("a4c9e2170b3f5d86c2e1974a0f3b8d5e61c7a29f04e8b3d5176c0a9e2f4b8d31"),
            VnString("00a7e1b5")};
}

VnEncryptionKey VnEncryptionKey::current()
{
    std::lock_guard<std::mutex> guard(keyLock());
    return keyInUse();
}

void VnEncryptionKey::setCurrent(const VnEncryptionKey& key)
{
    std::lock_guard<std::mutex> guard(keyLock());
    keyInUse() = key;
}

bool VnEncryptionKey::isUsable() const
{
    const VnBigInt modulus = VnBigInt::fromHex(modulusHex);
    const VnBigInt exponent = VnBigInt::fromHex(exponentHex);
    // A modulus of more than 128 bits is at least 2^128, so a 16-byte block is always smaller and
    // the modulo loses nothing.
    return modulus.isOdd() && modulus.bitLength() > 128 && !exponent.isZero();
}

VnString encryptText(const VnEncryptionKey& key, const VnString& text)
{
    VnString cipher;
    if (text.isEmpty() || !key.isUsable())
        return cipher;
    const VnBigInt modulus = VnBigInt::fromHex(key.modulusHex);
    const VnBigInt exponent = VnBigInt::fromHex(key.exponentHex);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.constData());
    // Zero bytes fill up the last block: a 20-byte text gives two blocks, the second with 4 text
    // bytes and 12 zeros.
    for (int start = 0; start < text.length(); start += 16) {
        char digits[33];
        for (int i = 0; i < 16; ++i) {
            const int at = start + i;
            const unsigned value = at < text.length() ? bytes[at] : 0u;
            std::snprintf(digits + 2 * i, 3, "%.2x", value);
        }
        const VnBigInt block = VnBigInt::fromHex(VnString(digits, 32));
        vnWipeBytes(digits, sizeof digits);
        cipher += VnBigInt::modPow(block, exponent, modulus).toHex();
    }
    return cipher;
}
