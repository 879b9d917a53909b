/*
 * Checks password encryption and the big integer arithmetic beneath it. Precomputed cipher texts
 * pin the whole path from password bytes to hex digits, while the arithmetic is judged by
 * identities such as q * b + r = a, so no expected quotient has to be trusted. The Montgomery
 * power is compared with plainPower, a slower routine that shares only multiplication and mod with
 * it. Numbers are compared through their hex text or through compare.
 */
#include "VnBigInt.h"
#include "VnEncryption.h"

#include <QtTest>

#include <random>

namespace {

// toHex writes whole groups of eight digits, so expected strings carry leading zeros: one reads
// "00000001". Zero itself is the exception and reads "0".
QByteArray hexText(const VnBigInt& value)
{
    return QByteArray(value.toHex().constData());
}

// Square and multiply with plain remainders: an independent check of the Montgomery power.
VnBigInt plainPower(const VnBigInt& x, const VnBigInt& e, const VnBigInt& m)
{
    VnBigInt result(1u);
    VnBigInt base = VnBigInt::mod(x, m);
    // Bits are taken from the lowest up, and base holds x^(2^bit) mod m at the top of each pass.
    // With x = 3, e = 5, m = 7, base runs 3, 2, 4; bits 0 and 2 are set, so result goes 1, 3, then
    // 12 mod 7 = 5.
    for (int bit = 0; bit < e.bitLength(); ++bit) {
        if (e.testBit(bit))
            result = VnBigInt::mod(result * base, m);
        base = VnBigInt::mod(base * base, m);
    }
    return result;
}

} // namespace

// Each private slot runs as a test; a slot ending in _data supplies the rows for the slot of the
// same name without that ending.
class TestVnEncryption : public QObject
{
    Q_OBJECT

private slots:
    // Expected cipher texts were computed independently (pow(block, e, m) of Python).
    void cipherText_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("short") << QByteArray("secret")
                               << QByteArray("4ea39eaec746bad2d9bacf1898dd772b67c01bf6cf82908411d4"
                                             "87eb74690a9e");
        QTest::newRow("one block") << QByteArray("0123456789abcdef")
                                   << QByteArray("1ed656731140d06b91b9b2f45d4402237a5d2060b7a6c17"
                                                 "bdebdd3c01adcee5d");
        // The first 64 digits equal the "one block" row: the 17th byte opens a second block and
        // leaves the first block's cipher text unchanged.
        QTest::newRow("17 bytes, two blocks")
            << QByteArray("0123456789abcdefX")
            << QByteArray("1ed656731140d06b91b9b2f45d4402237a5d2060b7a6c17bdebdd3c01adcee5d912d194"
                          "9bf2d86cff4b4b101f74e3324b95d346bff5fc7157d56287c0c760835");
        // 0xe9 lies above 0x7f, so the row fails if bytes are widened as signed chars.
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9")
                                      << QByteArray("76b2f533a507c1180b1286a8e484c377ea07f44ad5dc8"
                                                    "b12c041e92f412fcd12");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void cipherText()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, cipher);
        const VnString result = encryptText(VnEncryptionKey::defaultKey(),
                                            VnString(password.constData(), password.size()));
        QCOMPARE(QByteArray(result.constData()), cipher);
        QCOMPARE(result.length() % 8, 0);
    }

    void unusableKeys()
    {
        // Montgomery reduction needs an odd modulus, and this one ends in the digit 0.
        VnEncryptionKey even = VnEncryptionKey::defaultKey();
        even.modulusHex = "a4c9e2170b3f5d86c2e1974a0f3b8d5e61c7a29f04e8b3d5176c0a9e2f4b8d30";
        // Odd and with a non-zero exponent, so it is the short modulus that must get this key
        // refused.
        VnEncryptionKey small{VnString("ffffffffffffffffffffffffffffff01"), VnString("3")};
        VnEncryptionKey zeroExponent = VnEncryptionKey::defaultKey();
        // Any block raised to the power 0 gives 1, which would make all passwords encrypt alike.
        zeroExponent.exponentHex = "0";
        for (const VnEncryptionKey& key : {even, small, zeroExponent}) {
            QVERIFY(!key.isUsable());
            QCOMPARE(encryptText(key, VnString("pw")).length(), 0);
        }
        QVERIFY(VnEncryptionKey::defaultKey().isUsable());
    }

    void hexParsing()
    {
        // The dash and the blank are skipped; the ten remaining digits are padded to sixteen.
        QCOMPARE(hexText(VnBigInt::fromHex("DEAD-beef 01")), QByteArray("000000deadbeef01"));
        QCOMPARE(hexText(VnBigInt::fromHex("")), QByteArray("0"));
        QCOMPARE(hexText(VnBigInt::fromHex("000000000000000000000001")), QByteArray("00000001"));
        QCOMPARE(VnBigInt::fromHex("ABCDEF").compare(VnBigInt::fromHex("abcdef")), 0);
    }

    void arithmetic()
    {
        const VnBigInt a = VnBigInt::fromHex("123456789abcdef0fedcba9876543210");
        const VnBigInt b = VnBigInt::fromHex("fedcba98765432100123");
        VnBigInt q, r;
        QVERIFY(VnBigInt::divide(a, b, q, r));
        // Both this and the next check are needed: q = 0 with r = a would satisfy the identity
        // alone.
        QCOMPARE((q * b + r).compare(a), 0);
        QVERIFY(r.compare(b) < 0);
        QVERIFY(!VnBigInt::divide(a, VnBigInt(), q, r));
        // b has 20 hex digits and a has 32, so the difference falls below zero.
        const VnBigInt negative = b - a;
        QVERIFY(negative.isNegative());
        QCOMPARE((negative + a).compare(b), 0);
        QCOMPARE((a - a).isZero(), true);
        QVERIFY(!(a - a).isNegative());
        const VnBigInt m = VnBigInt::fromHex(VnEncryptionKey::defaultKey().modulusHex);
        const VnBigInt inverse = VnBigInt::modInverse(a, m);
        QCOMPARE(hexText(VnBigInt::mod(a * inverse, m)), QByteArray("00000001"));
        // Keeping the low 36 bits equals reducing modulo 2^36. 36 is no multiple of 32, so part of
        // a word has to be masked off.
        QCOMPARE(hexText(VnBigInt::multiplyLow(a, b, 36)),
                 hexText(VnBigInt::mod(a * b, VnBigInt(1u).shiftedLeft(36))));
        QCOMPARE(a.shiftedLeft(37).shiftedRight(37).compare(a), 0);
    }

    // The Montgomery power agrees with plain square and multiply over random inputs.
    void montgomeryMatchesPlainPower()
    {
        // The fixed seed gives the same inputs in every run, so a failure can be repeated.
        std::mt19937 random(7);
        auto randomHex = [&](int digits) {
            QByteArray text;
            for (int i = 0; i < digits; ++i)
                text += "0123456789abcdef"[random() % 16];
            return VnBigInt::fromHex(VnString(text.constData()));
        };
        for (int round = 0; round < 20; ++round) {
            VnBigInt m = randomHex(40 + int(random() % 30));
            if (!m.isOdd())
                m = m + VnBigInt(1u);
            const VnBigInt x = VnBigInt::mod(randomHex(64), m);
            // Adding one keeps the exponent at 1 or more even when all random digits are 0.
            const VnBigInt e = randomHex(1 + int(random() % 10)) + VnBigInt(1u);
            QCOMPARE(hexText(VnBigInt::modPow(x, e, m)), hexText(plainPower(x, e, m)));
        }
    }
};

QTEST_APPLESS_MAIN(TestVnEncryption)
#include "tst_vnencryption.moc"
