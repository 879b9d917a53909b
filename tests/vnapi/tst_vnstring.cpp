/*
 * Tests of the string class used by the other records: its ordering, assignment, number and hex
 * conversion, replacement, buffer growth and wiping. Most slots build small strings and compare
 * the bytes behind constData(), while capacity() shows when a buffer was replaced. The exact
 * capacities are part of what is checked, so a change of the growth rule needs new numbers here.
 * Slots share no state and can run singly.
 */
#include "VnString.h"

#include <QtTest>

#include <sstream>

class TestVnString : public QObject
{
    Q_OBJECT

private slots:
    // A wiped secret leaves no byte of itself in the buffer it keeps.
    void wipeZeroesTheBuffer()
    {
        VnString secret("hunter2-and-more");
        secret += " appended";
        // Taken after the append, because growing may move the text to another buffer and leave
        // this pointer stale.
        const char* buffer = secret.constData();
        const int capacity = secret.capacity();
        secret.wipe();
        QCOMPARE(secret.length(), 0);
        QVERIFY(secret.isEmpty());
        QCOMPARE(secret.constData(), buffer);
        // The loop covers the capacity and not the length, which is 0 by now; bytes behind the
        // terminator must be zero too.
        for (int i = 0; i < capacity; ++i)
            QCOMPARE(buffer[i], '\0');
        VnString empty;
        empty.wipe();
        QVERIFY(empty.isEmpty());
    }

    void emptyString()
    {
        VnString s;
        QCOMPARE(s.length(), 0);
        // An empty string still points at a terminator, so constData() can go straight to C string
        // functions.
        QVERIFY(s.constData() != nullptr);
        QCOMPARE(s.constData()[0], '\0');
        QVERIFY(s == VnString());
        QVERIFY(s < VnString("a"));
        QVERIFY(!(VnString("a") < s));
        // Two empty strings are equal, so neither may sort before the other; a sort relies on
        // that.
        QVERIFY(!(s < VnString()));
        QVERIFY(!(s > VnString("a")));
        QVERIFY(VnString("a") > s);
    }

    void ordering_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<int>("expected"); // -1 less, 0 equal, 1 greater
        QTest::newRow("equal") << QByteArray("abc") << QByteArray("abc") << 0;
        QTest::newRow("prefix first") << QByteArray("ab") << QByteArray("abc") << -1;
        QTest::newRow("capitals first") << QByteArray("B") << QByteArray("a") << -1;
        // This holds only if bytes compare as unsigned: 0xC3 is 195, above 'z' at 122, but would
        // be -61 as a signed char.
        QTest::newRow("high byte last") << QByteArray("\xc3\xa9") << QByteArray("zzz") << 1;
        QTest::newRow("empty vs text") << QByteArray() << QByteArray("a") << -1;
    }

    void ordering()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(int, expected);
        const VnString a(left.constData(), left.size());
        const VnString b(right.constData(), right.size());
        // One expected sign drives all the operators, so they cannot disagree with each other; the
        // last check swaps the operands.
        QCOMPARE(a == b, expected == 0);
        QCOMPARE(a != b, expected != 0);
        QCOMPARE(a < b, expected < 0);
        QCOMPARE(a > b, expected > 0);
        QCOMPARE(b < a, expected > 0);
    }

    void assignment()
    {
        VnString s("old");
        // A null pointer means "no change" and not "empty", for assign() as for the operator. The
        // cast selects the const char* overload.
        s.assign(static_cast<const char*>(nullptr));
        QCOMPARE(QByteArray(s.constData()), QByteArray("old"));
        s = static_cast<const char*>(nullptr);
        QCOMPARE(QByteArray(s.constData()), QByteArray("old"));
        const int capacity = s.capacity();
        s.assign("xyz", 0);
        QCOMPARE(s.length(), 0);
        QCOMPARE(s.capacity(), capacity); // the buffer stays
        s = 'q';
        QCOMPARE(QByteArray(s.constData()), QByteArray("q"));
        s = VnString();
        QCOMPARE(s.length(), 0);
        s.assign(s.constData()); // own buffer: unchanged
        QCOMPARE(s.length(), 0);
        VnString self("self");
        self = self;
        QCOMPARE(QByteArray(self.constData()), QByteArray("self"));
        // Source and target are the same object, so the append must use the length from before it
        // began: 4 bytes become 8.
        self += self;
        QCOMPARE(QByteArray(self.constData()), QByteArray("selfself"));
        // Text from a QString is stored as UTF-8, so this one character takes two bytes.
        VnString fromQt(QStringLiteral("é"));
        QCOMPARE(QByteArray(fromQt.constData()), QByteArray("\xc3\xa9"));
    }

    void numbersAndHex()
    {
        QCOMPARE(QByteArray(VnString(-7).constData()), QByteArray("-7"));
        QCOMPARE(QByteArray(VnString(int64_t(-9000000000LL)).constData()),
                 QByteArray("-9000000000"));
        VnString s;
        // Two upper-case digits per byte, from the low eight bits only: 0x1ff is written as FF.
        s.appendHexByte(10).appendHexByte(63).appendHexByte(0x1ff);
        QCOMPARE(QByteArray(s.constData()), QByteArray("0A3FFF"));
        VnString p;
        // The width is a minimum: 5 is filled up to 05, while 123 keeps its three digits.
        p.appendPadded(5, 2);
        p += ":";
        p.appendPadded(123, 2);
        QCOMPARE(QByteArray(p.constData()), QByteArray("05:123"));
        QCOMPARE(VnString("ff").hexByteValue(), 255);
        QCOMPARE(VnString("A").hexByteValue(), 10);
        // G is no hex digit and adds nothing, which leaves 1.
        QCOMPARE(VnString("G1").hexByteValue(), 1);
        QCOMPARE(VnString().hexByteValue(), 0);
        // Reading stops at the first character that is not part of the number, and a text without
        // one gives 0.
        QCOMPARE(VnString("42x").toInt(), 42);
        QCOMPARE(VnString().toInt(), 0);
        QCOMPARE(VnString("-9000000000").toInt64(), int64_t(-9000000000LL));
        // An index outside the text, on either side, yields a zero byte.
        QCOMPARE(VnString("abc").at(-1), '\0');
        QCOMPARE(VnString("abc").at(3), '\0');
        QCOMPARE(VnString("abc").at(2), 'c');
    }

    void isInteger_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("integer");
        // A lone minus passes, so a true result does not prove that there is a digit.
        QTest::newRow("minus") << QByteArray("-") << true;
        QTest::newRow("negative") << QByteArray("-12") << true;
        QTest::newRow("leading zeros") << QByteArray("007") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("decimal") << QByteArray("1.5") << false;
        QTest::newRow("leading blank") << QByteArray(" 1") << false;
        QTest::newRow("plus") << QByteArray("+1") << false;
    }

    void isInteger()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, integer);
        QCOMPARE(VnString(text.constData(), text.size()).isInteger(), integer);
    }

    void replace_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("find");
        QTest::addColumn<QByteArray>("with");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("entity") << QByteArray("a&b") << QByteArray("&") << QByteArray("&amp;")
                                << true << QByteArray("a&amp;b");
        QTest::newRow("no case") << QByteArray("xAbY") << QByteArray("ab") << QByteArray("-")
                                 << false << QByteArray("x-Y");
        QTest::newRow("case kept") << QByteArray("xAbY") << QByteArray("ab") << QByteArray("-")
                                   << true << QByteArray("xAbY");
        // The search goes on behind the replaced bytes: the first two letters become b and the
        // single one left over no longer matches.
        QTest::newRow("no overlap") << QByteArray("aaa") << QByteArray("aa") << QByteArray("b")
                                    << true << QByteArray("ba");
        // An empty search text matches nowhere and leaves the text as it is.
        QTest::newRow("empty find") << QByteArray("abc") << QByteArray() << QByteArray("x")
                                    << true << QByteArray("abc");
        // The last a starts like the search text but has too few bytes after it, so it is copied
        // unchanged.
        QTest::newRow("tail shorter") << QByteArray("abca") << QByteArray("ab")
                                      << QByteArray("") << true << QByteArray("ca");
    }

    void replace()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, find);
        QFETCH(QByteArray, with);
        QFETCH(bool, caseSensitive);
        QFETCH(QByteArray, expected);
        const VnString result = VnString(text.constData()).replace(
            VnString(find.constData()), VnString(with.constData()), caseSensitive);
        QCOMPARE(QByteArray(result.constData()), expected);
        QCOMPARE(VnString("MiXeD-9").toLower() == VnString("mixed-9"), true);
    }

    void growth()
    {
        VnString s;
        s += 'x';
        // The first single byte brings a buffer of 16, enough for 15 bytes and the terminator.
        QCOMPARE(s.capacity(), 16);
        for (int i = 2; i <= 15; ++i) {
            s += 'x';
            QCOMPARE(s.capacity(), 16);
        }
        s += 'x'; // 16th byte
        // 16 bytes and the terminator need 17, one more than there is, so the capacity becomes 4 x
        // 17.
        QCOMPARE(s.capacity(), 68);

        VnString ten("0123456789");
        QCOMPARE(ten.capacity(), 44); // 4 x 11
        VnString grown;
        for (int i = 0; i < 10; ++i)
            grown += 'y';
        QCOMPARE(grown.capacity(), 16);
        grown.appendBytes("0123456789", 10);
        QCOMPARE(grown.capacity(), 84); // 4 x (20 + 1)
        grown.clear();
        QCOMPARE(grown.capacity(), 84); // nothing shrinks
    }

    // A length whose buffer (4 x (length + 1)) would not fit an int32 capacity, or a sum of
    // lengths past int32, is refused before a byte is read: the string stays as it was.
    void lengthsBeyondGrowthRule_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<qint64>("length");
        QTest::newRow("assign just past the limit") << false << qint64(VnString::kMaxLength) + 1;
        QTest::newRow("assign near int32 max") << false << qint64(0x7FFFFFFF);
        // With the 4 bytes already in s the sum is kMaxLength + 1, the smallest one that is
        // refused.
        QTest::newRow("append past the limit") << true << qint64(VnString::kMaxLength) - 3;
        // 4 + 0x7FFFFFFF - 2 is 0x80000001, which would turn negative in an int32 and slip under a
        // plain upper limit.
        QTest::newRow("append wrapping int32") << true << qint64(0x7FFFFFFF) - 2;
    }

    void lengthsBeyondGrowthRule()
    {
        QFETCH(bool, append);
        QFETCH(qint64, length);
        // Just 8 bytes stand behind the huge lengths, so a copy made before the check would run
        // far out of this array.
        static const char small[8] = "tiny";
        VnString s("keep");
        const int capacity = s.capacity();
        if (append)
            s.appendBytes(small, int(length));
        else
            s.assign(small, int(length));
        QCOMPARE(QByteArray(s.constData()), QByteArray("keep"));
        QCOMPARE(s.length(), 4);
        QCOMPARE(s.capacity(), capacity);
        QVERIFY(VnString::canHold(VnString::kMaxLength));
        QVERIFY(!VnString::canHold(qint64(VnString::kMaxLength) + 1));
        // The product is formed in 64 bits; in 32 it could wrap and hide a limit that is too high.
        QCOMPARE(qint64(4) * (VnString::kMaxLength + 1) <= 0x7FFFFFFF, true);
    }

    void streamAndWipe()
    {
        std::ostringstream out;
        out << VnString("hello") << VnString();
        QCOMPARE(QByteArray(out.str().c_str()), QByteArray("hello"));
        // There is no terminator in this array, so the comparison below has to pass the size.
        char secret[4] = {'a', 'b', 'c', 'd'};
        vnWipeBytes(secret, 4);
        QCOMPARE(QByteArray(secret, 4), QByteArray(4, '\0'));
    }
};

QTEST_APPLESS_MAIN(TestVnString)
#include "tst_vnstring.moc"
