/*
 * Checks the list and hash containers by pinning their exact bytes, text form, growth and limits.
 * Most cases build a container, encode it or hand-write its wire bytes, decode into a fresh one
 * and compare contents. Other cases feed hostile input, keys that share a slot or a hash value and
 * bodies with very many small fields, and check that growth stops, refusals are counted and the
 * log gets one line. The decode ceiling is process-wide state, so the case that lowers it puts it
 * back before going on.
 */
#include "StdoutCapture.h"
#include "TestRecords.h"
#include "VnJob.h"
#include "VnLimits.h"
#include "VnStringHash.h"
#include "WireBuilder.h"

#include <QtTest>

#include <cstdlib>

namespace {

QByteArray bytesOf(VnPack& record)
{
    // encode() has to run first, since data() and size() are read as its result. The returned
    // array is a deep copy, so it stays valid after the record is gone.
    record.encode();
    return QByteArray(record.data(), record.size());
}

QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

QByteArray text(const VnString& s)
{
    // The explicit length keeps bytes after an embedded zero, which a plain C string copy would
    // drop.
    return QByteArray(s.constData(), s.length());
}

// Keys that all share the home slot of a 17-slot table and fill its 8 probes.
QList<QByteArray> collidingKeys(int wanted)
{
    QList<QByteArray> keys;
    // The modulus must equal the table's starting size of 17. Because i starts at 0, "k0" itself
    // is the first key returned.
    const uint32_t home = VnHashTable<int32_t>::hash(VnString("k0")) % 17;
    // Roughly one candidate in 17 matches, so the bound only guarantees an end. The list can come
    // back short, which is why the caller checks its size.
    for (int i = 0; keys.size() < wanted && i < 100000; ++i) {
        const QByteArray key = "k" + QByteArray::number(i);
        if (VnHashTable<int32_t>::hash(VnString(key.constData())) % 17 == home)
            keys << key;
    }
    return keys;
}

} // namespace

// Qt Test runs the private slots as test functions. hashFunction_data is not a test itself but
// supplies the rows for hashFunction.
class TestVnContainers : public QObject
{
    Q_OBJECT

private slots:
    void listBasics()
    {
        VnStringList list;
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.capacity(), 0);
        QList<int> capacities;
        for (int i = 0; i < 4; ++i) {
            list.add(VnString(i));
            capacities << list.capacity();
        }
        // A full list grows from n to 2n + 1: the first add gives 1, the second 3, the third still
        // fits, the fourth gives 7.
        QCOMPARE(capacities, (QList<int>{1, 3, 3, 7}));
        QVERIFY(list.at(-1) == nullptr);
        QVERIFY(list.at(list.count()) == nullptr);
        QCOMPARE(text(*list.at(3)), QByteArray("3"));
        list.clear();
        QCOMPARE(list.count(), 0);
        // clear() drops the elements but keeps the storage, so refilling up to 7 needs no new
        // allocation.
        QCOMPARE(list.capacity(), 7);
    }

    void listEncoding()
    {
        VnStringList empty;
        // Four leading bytes hold the class id 1. The count follows as a field: id 1, type 1 for
        // an integer, then the four-byte value 0. Numbers are big-endian.
        QCOMPARE(bytesOf(empty), hex("00 00 00 01 00 01 00 01 00 00 00 00"));
        VnStringList decoded;
        const QByteArray bytes = bytesOf(empty);
        decoded.decode(bytes.constData(), bytes.size());
        QCOMPARE(decoded.count(), 0);

        VnStringList two;
        two.add("a");
        two.add("bc");
        // A string element is field 10, type 3, a four-byte length and the bytes without a
        // terminator, so "bc" ends in 00 00 00 02 62 63.
        QCOMPARE(bytesOf(two), hex("00 00 00 01 00 01 00 01 00 00 00 02"
                                   " 00 0a 00 03 00 00 00 01 61 00 0a 00 03 00 00 00 02 62 63"));
    }

    void listCountOnlySaysElementsFollow()
    {
        // count 1, yet two field-10 objects and one stray int field: three elements
        const QByteArray pair = hex("00 01 00 03 00 00 00 01 78");
        // The count field says 1 although three fields follow, so a decoder that trusted the
        // number would stop after the first object.
        QByteArray body = hex("00 01 00 01 00 00 00 01");
        // The last four bytes of the object header give the payload length, 9, which is the size
        // of the pair: 2 + 2 + 4 bytes of field header and one byte of text.
        body += hex("00 0a 00 04 00 00 03 84 00 00 00 09") + pair;
        body += hex("00 0a 00 04 00 00 03 84 00 00 00 09") + pair;
        body += hex("00 05 00 01 00 00 00 07");
        VnList<TestPair> list;
        struct Named : VnList<TestPair>
        {
            int classId() const override { return 1; }
        } named;
        // The added 4 covers the class id put in front of the body. The temporary array lives
        // until the full expression ends, so the pointer stays valid during the call.
        named.decode((hex("00 00 00 01") + body).constData(), body.size() + 4);
        QCOMPARE(named.count(), 3);
        QCOMPARE(text(named.at(0)->m_name), QByteArray("x"));
        QCOMPARE(text(named.at(1)->m_name), QByteArray("x"));
        // The stray integer field produces an element but its 7 is not stored anywhere in it.
        QCOMPARE(named.at(2)->m_value, -1); // defaults
        // decoding appends
        named.decode((hex("00 00 00 01") + body).constData(), body.size() + 4);
        QCOMPARE(named.count(), 6);
    }

    void listTextForm()
    {
        VnStringList list;
        list.add("one");
        list.add("t<w>o");
        const QByteArray written = text(list.encodeToText());
        // Markup characters in the text are escaped, otherwise "<w>" would be read back as a tag.
        QCOMPARE(written, QByteArray("<item>one</item>\n<item>t&lt;w&gt;o</item>\n"));
        VnStringList read;
        QVERIFY(read.decodeFromText(VnString(written.constData())));
        QCOMPARE(read.count(), 2);
        QCOMPARE(text(*read.at(1)), QByteArray("t<w>o"));
        VnStringList gap;
        // item and item1 present, item2 absent: reading stops there
        QVERIFY(gap.decodeFromText(VnString("<item>a</item><item>b</item>")));
        QCOMPARE(gap.count(), 2);
    }

    void hashFunction_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<uint>("hash");
        // Byte i is weighted by 7 to the power i: 97 + 7 * 98 = 783 for "ab", and adding 49 * 99
        // gives 5634 for "abc".
        QTest::newRow("ab") << QByteArray("ab") << 783u;
        QTest::newRow("abc") << QByteArray("abc") << 5634u;
        QTest::newRow("empty") << QByteArray() << 0u;
        // Bytes count as signed, so 0xff adds -1 and the unsigned result wraps. Treating it as 255
        // would give another hash, and so other slots.
        QTest::newRow("signed byte") << QByteArray("\xff") << uint(0xffffffffu);
    }

    void hashFunction()
    {
        QFETCH(QByteArray, key);
        QFETCH(uint, hash);
        QCOMPARE(uint(VnHashTable<int32_t>::hash(VnString(key.constData(), key.size()))), hash);
    }

    void hashInsertFind()
    {
        VnStringHash hash;
        QVERIFY(hash.find("missing") == nullptr);
        // The value comes first and the key second, the reverse of their order on the wire.
        QVERIFY(hash.insert(new VnString("1"), new VnString("a")));
        QVERIFY(hash.insert(new VnString("2"), new VnString("b")));
        QCOMPARE(hash.count(), 2);
        // A key that is already present has its value replaced, so the count stays at 2 and find()
        // yields "3".
        QVERIFY(hash.insert(new VnString("3"), new VnString("a")));
        QCOMPARE(hash.count(), 2);
        QCOMPARE(text(*hash.find("a")), QByteArray("3"));
        VnString value("x");
        // The value lives on the stack here, so the table must not keep or delete it when it
        // refuses the null key.
        QVERIFY(!hash.insertGrowing(&value, nullptr)); // refused: the value stays the caller's
        hash.clear();
        QCOMPARE(hash.count(), 0);
        QVERIFY(hash.find("a") == nullptr);
        QCOMPARE(hash.tableSize(), 17);
    }

    void hashGrowsWhenProbesAreTaken()
    {
        const QList<QByteArray> keys = collidingKeys(9);
        QCOMPARE(keys.size(), 9);
        VnIntHash hash;
        for (int i = 0; i < 8; ++i)
            QVERIFY(hash.insertGrowing(i, new VnString(keys[i].constData())));
        QCOMPARE(hash.tableSize(), 17);
        VnString* last = new VnString(keys[8].constData());
        // Nine of the 17 slots are still free, yet the ninth key fails because its 8 probes are
        // taken. The failed insert leaves the key with the caller, so the same pointer can go to
        // insertGrowing().
        QVERIFY(!hash.insert(8, last));
        QVERIFY(hash.insertGrowing(8, last));
        QVERIFY(hash.tableSize() >= 69 && hash.tableSize() <= 168);
        for (int i = 0; i < 9; ++i) {
            // Growing moves entries to new slots, so the earlier keys are looked up again and not
            // just the last one.
            const int32_t* value = hash.find(VnString(keys[i].constData()));
            QVERIFY(value);
            QCOMPARE(*value, i);
        }
    }

    // Keys of one hash value can never all fit; the table gives up instead of growing for ever.
    void hashOfCollidingKeysIsBounded()
    {
        // c0 + 7 c1 + 49 (c2 + 7 c3) is the same for all of these keys: one hash value, whose
        // probe sequence has at most 33 distinct slots in any table.
        QList<QByteArray> keys;
        for (int c1 = 1; c1 <= 17 && keys.size() < 60; ++c1) {
            for (int c3 = 1; c3 <= 17 && keys.size() < 60; ++c3) {
                // Each byte pair adds up to 126, so the hash is 126 + 49 * 126 = 6300. With c1 = 1
                // and c3 = 2 the bytes are 119, 1, 112, 2. All bytes stay between 1 and 119, clear
                // of zero and of the sign bit.
                const char key[4] = {char(126 - 7 * c1), char(c1), char(126 - 7 * c3), char(c3)};
                keys << QByteArray(key, 4);
            }
        }
        const uint32_t first = VnHashTable<int32_t>::hash(VnString(keys[0].constData(), 4));
        VnIntHash hash;
        QList<QByteArray> stored;
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(VnHashTable<int32_t>::hash(VnString(keys[i].constData(), 4)), first);
            auto* key = new VnString(keys[i].constData(), 4);
            if (hash.insertGrowing(i, key))
                stored << keys[i];
            else
                delete key; // not taken: still the caller's
        }
        QVERIFY(stored.size() >= 20);
        QVERIFY(stored.size() <= 33);
        QCOMPARE(hash.count(), stored.size());
        // Refused keys must not keep enlarging the table, since no size could separate equal hash
        // values.
        QVERIFY(hash.tableSize() < 1 << 20);
        for (const QByteArray& key : stored)
            QVERIFY(hash.find(VnString(key.constData(), 4)));
    }

    // A reply full of keys of one hash value: once the slots they can reach (at most 33) hold
    // them, every further one is refused at once (no growth, no rebuild), counted, and named in
    // one log line for the whole decode.
    void decodingCollidingKeysIsBoundedAndCounted()
    {
        // each byte pair (a, b) with a + 7 b = 0 adds nothing to the hash: all keys hash to 0
        QList<QByteArray> keys;
        const int wanted = 5000;
        // The limit of 18 keeps -7 * b within -126 to 126, which fits a signed byte. Leaving out 0
        // gives 36 values per pair, 46656 combinations in all, more than the 5000 wanted.
        for (int b1 = -18; b1 <= 18 && keys.size() < wanted; ++b1) {
            for (int b2 = -18; b2 <= 18 && keys.size() < wanted; ++b2) {
                for (int b3 = -18; b3 <= 18 && keys.size() < wanted; ++b3) {
                    if (b1 == 0 || b2 == 0 || b3 == 0)
                        continue;
                    const char key[6] = {char(-7 * b1), char(b1), char(-7 * b2), char(b2),
                                         char(-7 * b3), char(b3)};
                    keys << QByteArray(key, 6);
                }
            }
        }
        QCOMPARE(keys.size(), wanted);
        QCOMPARE(VnIntHash::hash(VnString(keys.last().constData(), 6)), 0u);
        WireBuilder body;
        body.int32Field(1, wanted + 1);
        // This entry goes in ahead of the colliding ones, so it is stored before their slots fill
        // up. Field 10 carries the key and field 30 its value.
        body.stringField(10, "honest").int32Field(30, -1);
        for (int i = 0; i < wanted; ++i)
            body.stringField(10, keys[i]).int32Field(30, i);
        const QByteArray message = body.message();

        VnIntHash hash;
        QElapsedTimer timer;
        timer.start();
        StdoutCapture capture;
        QCOMPARE(hash.decode(message.constData(), message.size()), int(VnDecodeOk));
        const QByteArray log = capture.finish();
        QVERIFY2(timer.elapsed() < 2000, QByteArray::number(timer.elapsed()));
        // The one honest entry is taken off, leaving the number of colliding keys that found a
        // slot.
        const int stored = hash.count() - 1;
        QVERIFY2(stored >= 9 && stored <= VnIntHash::kDistinctProbes, QByteArray::number(stored));
        QCOMPARE(hash.refusedCount(), wanted - stored);
        QVERIFY(hash.tableSize() < 4096);
        QCOMPARE(*hash.find("honest"), -1);
        // Keys are taken in wire order until the reachable slots are full, so the survivors are
        // exactly the first ones, each with its index as value.
        for (int i = 0; i < stored; ++i)
            QCOMPARE(*hash.find(VnString(keys[i].constData(), 6)), i);
        QCOMPARE(log.count("hash keys"), 1);
        // The leading space stops a longer number that merely ends in these digits from matching.
        QVERIFY(log.contains(" " + QByteArray::number(wanted - stored) + " hash keys"));
    }

    // A list body turns every field after its count into an element; a few bytes each must not
    // become a large record each without bound. Past the decode's budget the list ends as a
    // truncated body does, with one log line, and the decode reports the message cut.
    void decodeBudgetBoundsAmplification()
    {
        const int fields = 100000;
        WireBuilder body;
        body.int32Field(1, 1);
        for (int i = 0; i < fields; ++i)
            body.charField(99, 1); // 5 bytes each, one default job each
        const QByteArray message = body.message();
        const int64_t ceiling = int64_t(2) * 1024 * 1024;
        vn_set_decode_ceiling(ceiling);
        QCOMPARE(vn_decode_budget(message.size()), ceiling);
        VnJobList jobs;
        StdoutCapture capture;
        QCOMPARE(jobs.decode(message.constData(), message.size()), int(VnDecodeCut));
        const QByteArray log = capture.finish();
        // Zero brings the default ceiling back. This comes before the checks below because a
        // failing check returns from the function, and the budget comparisons further down rely on
        // the default.
        vn_set_decode_ceiling(0);
        QVERIFY(jobs.count() > 0);
        QVERIFY(int64_t(jobs.count()) * int64_t(sizeof(VnJob)) <= ceiling);
        QVERIFY2(jobs.count() < fields, QByteArray::number(jobs.count()));
        QCOMPARE(log.count("needs more memory than its input allows"), 1);

        // the budget grows with the input, up to the ceiling
        QCOMPARE(vn_decode_budget(0), kVnDecodeFloor);
        QCOMPARE(vn_decode_budget(1000), kVnDecodeFloor + 1000 * kVnDecodeBytesPerInputByte);
        // The cast widens before the shift, as 1 << 40 does not fit in an int.
        QCOMPARE(vn_decode_budget(int64_t(1) << 40), kVnDefaultDecodeCeiling);

        // an honest list of the same kind decodes whole
        VnJobList honest;
        for (int i = 0; i < 1000; ++i)
            honest.append(new VnJob);
        const QByteArray honestBytes = bytesOf(honest);
        VnJobList back;
        QCOMPARE(back.decode(honestBytes.constData(), honestBytes.size()), int(VnDecodeOk));
        QCOMPARE(back.count(), 1000);
    }

    void hashEncoding()
    {
        VnIntHash hash;
        hash.insertGrowing(5, new VnString("ab"));
        // The key is written as field 10 and its value right after it as field 30 (00 1e), so a
        // reader can pair them by order.
        QCOMPARE(bytesOf(hash), hex("00 00 00 01 00 01 00 01 00 00 00 01"
                                    " 00 0a 00 03 00 00 00 02 61 62 00 1e 00 01 00 00 00 05"));
        VnIntHash decoded;
        const QByteArray bytes = bytesOf(hash);
        decoded.decode(bytes.constData(), bytes.size());
        QCOMPARE(decoded.count(), 1);
        QCOMPARE(*decoded.find("ab"), 5);
    }

    void hashRoundTrips()
    {
        VnStringHash source;
        // Fifty entries cannot fit in the initial 17 slots, so the source has grown before it is
        // encoded and copied.
        for (int i = 0; i < 50; ++i)
            source.insertGrowing(new VnString(VnString("value ") += i), new VnString(VnString(i)));
        const QByteArray bytes = bytesOf(source);
        VnStringHash binary;
        binary.decode(bytes.constData(), bytes.size());
        VnStringHash fromText;
        QVERIFY(fromText.decodeFromText(source.encodeToText()));
        VnStringHash copied(source);
        for (VnStringHash* other : {&binary, &fromText, &copied}) {
            QCOMPARE(other->count(), 50);
            for (int i = 0; i < 50; ++i)
                QCOMPARE(text(*other->find(VnString(i))), text(VnString("value ") += i));
        }
        // Text is written in slot order, so equal text means the copy kept the layout as well as
        // the contents.
        QCOMPARE(text(source.encodeToText()), text(copied.encodeToText())); // same slot order
        QVERIFY(text(source.encodeToText()).startsWith("<key>"));
    }

    void sortAndJoin()
    {
        VnStringList list;
        for (const char* t : {"pear", "Apple", "fig", "", "apple", "fig"})
            list.add(t);
        list.sort(VnStringList::compareText);
        // Comparison is case-sensitive with capitals first, and equal items are both kept. The
        // empty string sorts to the front, which is where the leading comma comes from.
        QCOMPARE(text(list.join(",")), QByteArray(",Apple,apple,fig,fig,pear"));
        QCOMPARE(text(VnStringList().join(",")), QByteArray());
        // A fixed seed makes the sequence the same on every run with a given C library, so a
        // failure can be repeated.
        std::srand(1);
        VnStringList many;
        for (int i = 0; i < 500; ++i)
            many.add(VnString(std::rand() % 1000));
        // Subtraction is a valid comparison here because the values lie between 0 and 999 and
        // cannot overflow.
        many.sort([](const VnString& a, const VnString& b) { return a.toInt() - b.toInt(); });
        for (int i = 1; i < many.count(); ++i)
            QVERIFY(many.at(i - 1)->toInt() <= many.at(i)->toInt());
    }
};

// The tests need no application object or event loop. The moc output is included below because a
// class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestVnContainers)
#include "tst_vncontainers.moc"
