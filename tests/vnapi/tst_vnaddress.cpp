/*
 * Checks how IPv4 and MAC address texts are judged, parsed and written back. The table-driven
 * tests take their rows from the _data slot of the same name, which Qt Test runs first, so the
 * QFETCH names have to match its columns. For MAC addresses, checking and storing are separate:
 * isValidText() rejects malformed text, while the constructor still stores a value for the
 * malformed samples here.
 */
#include "VnAddress.h"
#include "VnMacAddress.h"

#include <QtTest>

class TestVnAddress : public QObject
{
    Q_OBJECT

private slots:
    void dottedQuad_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray("10.0.0.5") << true;
        QTest::newRow("limits") << QByteArray("255.0.255.0") << true;
        QTest::newRow("group above 255") << QByteArray("10.0.0.256") << false;
        QTest::newRow("three groups") << QByteArray("10.0.0") << false;
        QTest::newRow("five groups") << QByteArray("1.2.3.4.5") << false;
        // Splitting at the dots gives four groups here too, so a count of groups alone would let
        // this text through.
        QTest::newRow("double dot") << QByteArray("1..3.4") << false;
        QTest::newRow("trailing dot") << QByteArray("1.2.3.4.") << false;
        QTest::newRow("leading blank") << QByteArray(" 1.2.3.4") << false;
        QTest::newRow("name") << QByteArray("localhost") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void dottedQuad()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(VnAddress::isDottedQuad(VnString(text.constData())), valid);
    }

    void addressValues()
    {
        VnAddress none;
        QVERIFY(none.isUnresolved());
        QCOMPARE(QByteArray(none.toString().constData()), QByteArray("0.0.0.0"));
        const VnAddress parsed(VnString("192.168.1.20"));
        QVERIFY(!parsed.isUnresolved());
        // The first group is the most significant byte: 192, 168, 1, 20 are C0, A8, 01, 14.
        QCOMPARE(parsed.value(), 0xC0A80114u);
        QCOMPARE(QByteArray(parsed.toString().constData()), QByteArray("192.168.1.20"));
        QCOMPARE(VnAddress(0x7f000001u).toString() == VnString("127.0.0.1"), true);
        VnAddress copy(parsed);
        QCOMPARE(copy.value(), parsed.value());
        QVERIFY(!copy.isUnresolved());

        copy.encode();
        VnAddress decoded;
        decoded.decode(copy.data(), copy.size());
        QCOMPARE(decoded.value(), 0xC0A80114u);
    }

    void macText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("lower case") << QByteArray("aa:bb:cc:00:11:22")
                                    << QByteArray("AA:BB:CC:00:11:22");
        QTest::newRow("all zero") << QByteArray("00:00:00:00:00:00")
                                  << QByteArray("00:00:00:00:00:00");
        QTest::newRow("single digits") << QByteArray("1:2:3:4:5:6")
                                       << QByteArray("01:02:03:04:05:06");
        // A piece is cut to two digits and one that is not hexadecimal becomes 00, but missing
        // pieces are not added: two in, two out. Empty text in the next row gives six zero pieces
        // instead.
        QTest::newRow("long piece") << QByteArray("abc:zz") << QByteArray("AB:00");
        QTest::newRow("empty") << QByteArray() << QByteArray("00:00:00:00:00:00");
    }

    void macText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stored);
        VnMacAddress mac(VnString(text.constData()));
        QCOMPARE(QByteArray(mac.value().constData()), stored);
    }

    void macValidity()
    {
        // One digit is enough for a piece, as the 0 here shows; the texts below fail on piece
        // count, a three-digit piece, an empty last piece and a non-hexadecimal digit.
        QVERIFY(VnMacAddress::isValidText("aa:bb:cc:0:11:22"));
        QVERIFY(!VnMacAddress::isValidText("aa:bb:cc:00:11"));
        QVERIFY(!VnMacAddress::isValidText("aa:bb:cc:00:11:22:33"));
        QVERIFY(!VnMacAddress::isValidText("aa:bb:cc:00:11:100"));
        QVERIFY(!VnMacAddress::isValidText("aa:bb:cc:00:11:"));
        QVERIFY(!VnMacAddress::isValidText("aa:bb:cc:00:11:2g"));
    }
};

QTEST_APPLESS_MAIN(TestVnAddress)
#include "tst_vnaddress.moc"
