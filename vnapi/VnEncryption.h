#pragma once

#include "VnString.h"

// The public key with which passwords are encrypted for the supervisor: modulus and
// exponent as hex texts. A setting of the library; the defaults are the farm's own key.
struct VnEncryptionKey
{
    VnString modulusHex;
    VnString exponentHex;

    static VnEncryptionKey defaultKey();
    // The key in use (the default until one is set).
    static VnEncryptionKey current();
    static void setCurrent(const VnEncryptionKey& key);
    // Odd modulus above 2^128 and a non-zero exponent.
    bool isUsable() const;
};

// 16-byte blocks, each raised to the exponent modulo the modulus, printed as hex limbs and
// concatenated. Empty for an empty text, and for a key that cannot encrypt.
VnString encryptText(const VnEncryptionKey& key, const VnString& text);
