/*
 * Tests the encoding that records share: binary and text forms, decoding of damaged or hostile
 * input, memory budgets, deep copies and encoding from several threads. Wire builds input by hand,
 * while bytesOf() and messageWith() take it from real records, so the decoder is checked both
 * against the expected layout and against the encoder. A decode changes just the members it finds
 * in the input, and many tests preset a member and look whether it survived. The decode ceiling is
 * shared by the whole process, so a test that changes it has to put it back.
 */
#include "StdoutCapture.h"
#include "TestRecords.h"

#include "VnHistory.h"
#include "VnHost.h"
#include "VnJob.h"
#include "VnLimits.h"
#include "VnMessage.h"
#include "VnWork.h"

#include <QtTest>

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// A record whose field list names a member of another object.
struct Elsewhere
{
    int32_t value = 0;
};
// Lies outside any TestStray object, so writing to it through an offset from a record would be a
// stray write; strayMemberLeftOut() checks that it stays 0.
Elsewhere g_elsewhere;

// The stray field sits between two proper ones, so the test can see both that it is left out and
// that the field listed after it is still registered, with its own number.
class TestStray : public VnRecord<TestStray>
{
public:
    VN_RECORD(907, "test_stray")
    template<class F> void fields(F& field)
    {
        field(1, "own", m_own);
        field(2, "stray", g_elsewhere.value);
        field(3, "after", m_after);
    }
    int32_t m_own = 0;
    int32_t m_after = 0;
};

// The result is a deep copy, so two encodings of the same record can be compared although the
// second reuses the record's buffer.
QByteArray bytesOf(VnPack& record)
{
    record.encode();
    return QByteArray(record.data(), record.size());
}

QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// For bodies that Wire cannot finish itself, such as those with a single loose byte or a cut
// value; a top-level message starts with version word 1.
QByteArray withVersion(const QByteArray& body)
{
    return hex("00 00 00 01") + body;
}

// Hand-made wire bytes.
struct Wire
{
    QByteArray bytes;
    // Writes the highest byte first whatever the host's byte order: 5 becomes 00 00 00 05 and -5
    // becomes ff ff ff fb. Returning *this lets calls be chained.
    Wire& i32(int32_t v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        bytes.append(b, 4);
        return *this;
    }
    // Number and type take 16 bits each, so header(9, 4) gives 00 09 00 04. It is public so that
    // tests can pair a header with a wrong or missing value.
    Wire& header(int number, int type)
    {
        const char b[4] = {char(number >> 8), char(number), char(type >> 8), char(type)};
        bytes.append(b, 4);
        return *this;
    }
    // The length counts the bytes of the text, with no terminator: str(1, "ab") gives 00 01 00 03
    // 00 00 00 02 61 62.
    Wire& str(int number, const QByteArray& text)
    {
        header(number, 3).i32(text.size());
        bytes.append(text);
        return *this;
    }
    Wire& int32Field(int number, int32_t v) { return header(number, 1).i32(v); }
    // A nested body follows its class id and length directly and has no version word of its own.
    // The length is what lets a reader step over a class it does not want.
    Wire& object(int number, int classId, const QByteArray& body)
    {
        header(number, 4).i32(classId).i32(body.size());
        bytes.append(body);
        return *this;
    }
    // Leaves this builder unchanged and returns a new array, so the same fields can serve as a
    // nested body or as a whole message.
    QByteArray message() const { return Wire().i32(1).bytes + bytes; }
};

// Writes a record it does not own inside its own encoding, as a reply writes a model's record.
class Borrowing : public VnPack
{
public:
    Borrowing(int tag, VnPack& borrowed)
        : m_tag(tag)
        , m_borrowed(borrowed)
    {
    }
    int classId() const override { return 903; }
    // Writes the other record as nested field 2 within this encoding. The reference has to stay
    // valid for as long as this object is encoded, and the tag in field 1 makes the bytes differ
    // from one writer to another.
    void encodeBinary() override
    {
        writeInt(1, m_tag);
        writeObject(2, m_borrowed);
    }
    void decodeBinaryField() override {}
    void encodeText() override
    {
        writeTextInt(VnString("tag"), m_tag);
        writeTextObject(VnString("borrowed"), m_borrowed);
    }
    void decodeText() override {}

private:
    int m_tag;
    VnPack& m_borrowed;
};

// Builds a three-level tree whose values are easy to lose: markup characters, a number beyond 32
// bits, an empty string between two others and a flag set to false where a new node has true. The
// ids, 100 and 101 for children and 1000 and 1001 for grandchildren, tell the levels apart.
TestNode richNode()
{
    TestNode node;
    node.m_id = 42;
    node.m_label = "root <&> \"quoted\" 'single'";
    node.m_big = -9000000000LL;
    node.m_flag = false;
    node.m_pair.m_name = "pair";
    node.m_pair.m_value = 7;
    node.m_tags.add("red");
    node.m_tags.add("");
    node.m_tags.add("blue");
    for (int i = 0; i < 2; ++i) {
        auto* child = new TestNode;
        child->m_id = 100 + i;
        child->m_label = VnString("child ") += i;
        auto* grandChild = new TestNode;
        grandChild->m_id = 1000 + i;
        grandChild->m_tags.add("deep");
        child->m_children.append(grandChild);
        node.m_children.append(child);
    }
    return node;
}

void compareNodes(const TestNode& a, const TestNode& b)
{
    QCOMPARE(a.m_id, b.m_id);
    QCOMPARE(QByteArray(a.m_label.constData()), QByteArray(b.m_label.constData()));
    QCOMPARE(a.m_big, b.m_big);
    QCOMPARE(a.m_flag, b.m_flag);
    QCOMPARE(QByteArray(a.m_pair.m_name.constData()), QByteArray(b.m_pair.m_name.constData()));
    QCOMPARE(a.m_pair.m_value, b.m_pair.m_value);
    // Comparing the counts first protects the loop: QCOMPARE returns on a mismatch, so b is not
    // indexed past its end. The children below rely on the same order.
    QCOMPARE(a.m_tags.count(), b.m_tags.count());
    for (int i = 0; i < a.m_tags.count(); ++i)
        QVERIFY(*a.m_tags.at(i) == *b.m_tags.at(i));
    QCOMPARE(a.m_children.count(), b.m_children.count());
    // Recurses pair by pair. A failed check returns from the current call alone, while Qt still
    // marks the running test as failed.
    for (int i = 0; i < a.m_children.count(); ++i)
        compareNodes(*a.m_children.at(i), *b.m_children.at(i));
}

// A record read from its text form: the way to set members that have no setter.
template<class Record> Record fromText(const QByteArray& text)
{
    Record record;
    record.decodeFromText(VnString(text.constData(), text.size()));
    return record;
}

// A message carrying content, as a request or reply carries it.
QByteArray messageWith(VnPack* content)
{
    VnMessage message(200);
    // The content is lent for the length of this function. The bytes are copied out before it is
    // detached, so the caller may destroy the content afterwards.
    message.setContent(content);
    const QByteArray bytes = bytesOf(message);
    message.setContent(nullptr);
    return bytes;
}

// One job whose agenda holds count items named by name(i).
VnJob jobWithAgenda(int count, const std::function<QByteArray(int)>& name)
{
    VnJob job;
    job.setName("agenda");
    // The name goes into the markup as it is, so name(i) must not return characters such as < or
    // &.
    for (int i = 0; i < count; ++i)
        job.agenda().append(
            new VnWork(fromText<VnWork>("<name>" + name(i) + "</name>")));
    return job;
}

} // namespace

// Reaches the growth rule of the encoding buffer.
class VnPackTester
{
public:
    // Just forwards, which lets bufferGrowth() check sizes around 2 GiB as plain arithmetic
    // without allocating such buffers.
    static int64_t grownCapacity(int64_t needed) { return VnPack::grownCapacity(needed); }
};

class TestVnPack : public QObject
{
    Q_OBJECT

private slots:
    void binaryBytes()
    {
        TestPair pair;
        pair.m_name = "ab";
        pair.m_value = 5;
        // These 22 bytes are the version word, field 1 as a string of length 2 and field 2 as an
        // int. Peers read this layout, so a change here breaks the exchange with them.
        QCOMPARE(bytesOf(pair),
                 hex("00 00 00 01 00 01 00 03 00 00 00 02 61 62 00 02 00 01 00 00 00 05"));

        TestNode node;
        // A new node is enough to show the two other widths: a bool is type 6 with a single byte,
        // an int64 is type 7 with eight. Its defaults are true and -1.
        QByteArray all = bytesOf(node);
        QVERIFY(all.contains(hex("00 04 00 06 01")));                   // bool true
        QVERIFY(all.contains(hex("00 03 00 07 ff ff ff ff ff ff ff ff"))); // int64 -1
        node.m_big = 1;
        QVERIFY(bytesOf(node).contains(hex("00 03 00 07 00 00 00 00 00 00 00 01")));

        TestHolder holder;
        // The inner object, class 63 (3F), has nothing to write but still appears with length 0,
        // and field 10 follows it directly.
        const QByteArray holderBytes = hex("00 00 00 01 00 09 00 04 00 00 00 3F 00 00 00 00"
                                           " 00 0a 00 01 00 00 00 00");
        QCOMPARE(bytesOf(holder), holderBytes);
        // encode() starts afresh each time and keeps its allocation
        const char* buffer = holder.data();
        QCOMPARE(bytesOf(holder), holderBytes);
        // The same address shows that the second encode() reused the buffer. Code that keeps the
        // pointer from data() therefore sees the bytes change under it.
        QCOMPARE(holder.data(), buffer);
    }

    // The buffer grows to four times what it needs, plus 16; past 512 MiB that is more than
    // the 32-bit capacity says, and it is held there instead of wrapping (a wrapped capacity
    // grew the buffer again on every append). An encoding past 2 GiB cannot be held.
    void bufferGrowth_data()
    {
        QTest::addColumn<qint64>("needed");
        QTest::addColumn<qint64>("capacity");
        QTest::newRow("version word") << qint64(4) << qint64(32);
        QTest::newRow("small") << qint64(100) << qint64(416);
        // 4 * 536870907 + 16 = 2147483644, three below INT32_MAX. One byte more gives 2147483648,
        // which no longer fits, so the next row expects the capped value.
        QTest::newRow("last exact") << qint64(536870907) << qint64(2147483644);
        QTest::newRow("past 512 MiB") << qint64(536870908) << qint64(INT32_MAX);
        QTest::newRow("at the 32-bit limit") << qint64(INT32_MAX) << qint64(INT32_MAX);
        // The sum is made in 64 bits because INT32_MAX + 1 would overflow an int. The answer -1
        // means that no buffer can hold the encoding.
        QTest::newRow("past it") << qint64(INT32_MAX) + 1 << qint64(-1);
    }

    void bufferGrowth()
    {
        QFETCH(qint64, needed);
        QFETCH(qint64, capacity);
        QCOMPARE(qint64(VnPackTester::grownCapacity(needed)), capacity);
    }

    void decodeResults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        // Three bytes cannot hold the four-byte version word, so the length is the first thing to
        // be judged.
        QTest::newRow("too short") << hex("00 00 00") << int(VnDecodeTooShort);
        QTest::newRow("bad version") << hex("00 00 00 02 00 01 00 01 00 00 00 05")
                                     << int(VnDecodeBadVersion);
        // There is no body here either, but the version is judged first; with version 1 the same
        // length gives VnDecodeEmptyBody.
        QTest::newRow("bad version only") << hex("00 00 00 02") << int(VnDecodeBadVersion);
        QTest::newRow("empty body") << hex("00 00 00 01") << int(VnDecodeEmptyBody);
        QTest::newRow("ok") << hex("00 00 00 01 00 02 00 01 00 00 00 05") << int(VnDecodeOk);
    }

    void decodeResults()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        TestPair pair;
        QCOMPARE(pair.decode(bytes.constData(), bytes.size()), result);
        // -1 is the value of a new pair, so a decode that fails must leave the member as it was.
        QCOMPARE(pair.m_value, result == VnDecodeOk ? 5 : -1);
    }


    // A body that needs more memory than its decode's budget ends there, and the decode says
    // so: whoever reads the message must not take its start for all of it. At any depth.
    void cutDecodeIsReported_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("top-level list") << false;
        QTest::newRow("list inside a message") << true;
    }

    void cutDecodeIsReported()
    {
        QFETCH(bool, nested);
        VnStringList list;
        // 2000 strings of 1000 characters encode to 2016012 bytes: the version word, an 8-byte
        // count field and 1008 bytes for each string.
        for (int i = 0; i < 2000; ++i)
            list.append(new VnString(QByteArray(1000, char('a' + i % 26)).constData()));
        // In the nested case the budget runs out inside the content, and the result has to travel
        // up to the outer decode.
        const QByteArray bytes = nested ? messageWith(&list) : bytesOf(list);

        // Both targets are new on each call, so elements left from an earlier decode cannot be
        // counted. The capture keeps what the decode prints out of the test output and ends before
        // anything is checked.
        const auto decodeWithin = [&](int64_t budget, int* elements) {
            VnMessage message;
            VnStringList plain;
            StdoutCapture capture;
            const int result = nested ? message.decode(bytes.constData(), bytes.size(), budget)
                                      : plain.decode(bytes.constData(), bytes.size(), budget);
            capture.finish();
            const auto* decoded =
                nested ? dynamic_cast<const VnStringList*>(message.content()) : &plain;
            *elements = decoded ? decoded->count() : -1;
            return result;
        };
        int elements = 0;
        // One byte of budget per input byte is too little, because each decoded string costs
        // memory beyond its characters.
        QCOMPARE(decodeWithin(bytes.size(), &elements), int(VnDecodeCut));
        QVERIFY2(elements < 2000, QByteArray::number(elements));
        // A budget of -1 leaves the limit to the decoder, whose default is enough for this input.
        QCOMPARE(decodeWithin(-1, &elements), int(VnDecodeOk));
        QCOMPARE(elements, 2000);

        // the ceiling cuts the same way
        vn_set_decode_ceiling(bytes.size());
        QCOMPARE(decodeWithin(-1, &elements), int(VnDecodeCut));
        // The ceiling outlives this test, and 0 puts the default back. The next test compares the
        // budget of the largest message with that default.
        vn_set_decode_ceiling(0);
    }

    // Every message the size caps let through decodes whole: for the records farms send, the
    // memory a decode books per input byte stays within what the ceiling allows per byte of
    // the largest message (checked on samples of a few MB, since the cost grows with the
    // input), and within the proportional budget.
    void capSizedMessagesDecodeWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("elements");
        const QByteArray path(200, 'p');
        {
            VnJobList jobs;
            jobs.append(new VnJob(jobWithAgenda(10000, [&](int i) {
                // 190 characters plus a seven-digit number give distinct names of 197 characters,
                // so the bytes here are mostly text.
                return path.left(190) + QByteArray::number(1000000 + i);
            })));
            QTest::newRow("agenda of 200-character names") << messageWith(&jobs) << 10000;
        }
        {
            VnJobList jobs;
            // Names of one to five digits are the opposite case: the memory for each item far
            // outweighs the bytes it takes in the message.
            jobs.append(new VnJob(jobWithAgenda(40000, [](int i) { return QByteArray::number(i); })));
            QTest::newRow("agenda of frame numbers") << messageWith(&jobs) << 40000;
        }
        {
            VnJobList jobs;
            // 2 << 20 is 2097152 characters, so the three copies make a message of over 6 MB with
            // few records and very long strings.
            const VnJob packaged = fromText<VnJob>(
                "<data>(package=(scene=" + QByteArray(2 << 20, 's') + "))</data>");
            for (int i = 0; i < 3; ++i)
                jobs.append(new VnJob(packaged));
            QTest::newRow("three jobs with large packages") << messageWith(&jobs) << 3;
        }
        {
            VnJobList jobs;
            // Default jobs put the cost into many short or empty fields instead of into text; the
            // hosts and history rows below do the same for other classes.
            for (int i = 0; i < 3000; ++i)
                jobs.append(new VnJob);
            QTest::newRow("jobs of default fields") << messageWith(&jobs) << 3000;
        }
        {
            VnHostList hosts;
            for (int i = 0; i < 10000; ++i)
                hosts.append(new VnHost);
            QTest::newRow("hosts") << messageWith(&hosts) << 10000;
        }
        {
            VnHistoryList history;
            for (int i = 0; i < 20000; ++i)
                history.append(new VnHistory);
            QTest::newRow("history") << messageWith(&history) << 20000;
        }
    }

    void capSizedMessagesDecodeWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, elements);
        // A small sample would say little, since fixed costs could decide the outcome; over 1 MiB
        // the cost per byte does.
        QVERIFY(bytes.size() > (1 << 20));
        // the proportional budget without its floor, which the ceiling holds at the largest size
        QVERIFY(kVnDecodeBytesPerInputByte * kVnLargestMessage <= kVnDefaultDecodeCeiling);
        // Given explicitly, so the decode has to manage with the pure rate per input byte.
        const int64_t budget = kVnDecodeBytesPerInputByte * bytes.size();
        VnMessage message;
        QCOMPARE(message.decode(bytes.constData(), bytes.size(), budget), int(VnDecodeOk));
        const auto* jobs = dynamic_cast<const VnJobList*>(message.content());
        // Rows with a single job state the length of its agenda. For the other rows, including
        // those whose content is no job list and gives null here, the byte comparison below proves
        // that nothing is missing.
        if (jobs && jobs->count() == 1)
            QCOMPARE(jobs->at(0)->agenda().count(), elements);
        // whole: it encodes to the very bytes it came from
        QCOMPARE(bytesOf(message), bytes);
        // and the budget of the largest message is the ceiling
        QCOMPARE(vn_decode_budget(kVnLargestMessage), kVnDefaultDecodeCeiling);
    }

    // What an unknown or malformed field does to the rest of its body.
    void skipAndTruncation_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("value");
        // Field 2 with value 5 follows the odd field in most rows: reading 5 means that the
        // decoder found its place again, -1 that it gave up on the body.
        const QByteArray known = Wire().int32Field(2, 5).bytes;
        QTest::newRow("unknown string skipped")
            << Wire().str(99, "zz").int32Field(2, 5).message() << QByteArray("keep") << 5;
        QTest::newRow("unknown int skipped")
            << Wire().int32Field(98, 1).int32Field(2, 5).message() << QByteArray("keep") << 5;
        // The unknown object is stepped over by its length of 8; its inner field 1 must not be
        // taken for the pair's own field 1.
        QTest::newRow("unknown object skipped")
            << Wire().object(97, 12, hex("00 01 00 01 00 00 00 09")).int32Field(2, 5).message()
            << QByteArray("keep") << 5;
        QTest::newRow("unknown char skipped")
            << withVersion((Wire().header(96, 6).bytes + QByteArray(1, '\1') + known))
            << QByteArray("keep") << 5;
        // Unlike the types in the rows above, an int64 under an unknown number is not stepped
        // over: the body ends there and field 2 keeps its default. A new int64 field therefore
        // hides what follows it from readers that do not know it.
        QTest::newRow("unknown int64 ends body")
            << withVersion((Wire().header(99, 7).bytes + QByteArray(8, '\0') + known))
            << QByteArray("keep") << -1;
        // Number and type must both match. Field 2 sent as the string "x" is passed over like an
        // unknown field, and the proper field 2 after it is still read.
        QTest::newRow("known number, other type")
            << withVersion((Wire().header(2, 3).i32(1).bytes + QByteArray("x") + known))
            << QByteArray("keep") << 5;
        // An empty string on the wire does not clear a member, so decoding into a used record can
        // leave old text behind.
        QTest::newRow("zero-length string keeps text")
            << Wire().str(1, "").int32Field(2, 5).message() << QByteArray("keep") << 5;
        // The length promises 1000 bytes where three remain; the name must stay as it was instead
        // of taking the part that is there.
        QTest::newRow("string longer than body")
            << withVersion(Wire().header(1, 3).i32(1000).bytes.append("abc"))
            << QByteArray("keep") << -1;
        // A negative length must not move the reader backwards or be used as a size; it ends the
        // body, so the valid field after it is not reached.
        QTest::newRow("negative string count")
            << withVersion((Wire().header(1, 3).i32(-5).bytes + known))
            << QByteArray("keep") << -1;
        // Two of the four value bytes are present. The explicit 2 is needed because append() would
        // otherwise stop at the first zero byte.
        QTest::newRow("truncated int")
            << withVersion(Wire().header(2, 1).bytes.append("\0\0", 2))
            << QByteArray("keep") << -1;
        // Three bytes are fewer than a field header, so they are no field and do not undo what was
        // read before them.
        QTest::newRow("trailing bytes ignored")
            << (Wire().str(1, "new").int32Field(2, 5).message() + QByteArray(3, '\0'))
            << QByteArray("new") << 5;
    }

    void skipAndTruncation()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, name);
        QFETCH(int, value);
        TestPair pair;
        // Preset so that the result shows whether the name was written at all.
        pair.m_name = "keep";
        pair.decode(message.constData(), message.size());
        QCOMPARE(QByteArray(pair.m_name.constData()), name);
        QCOMPARE(pair.m_value, value);
    }

    void nestedClassMismatch()
    {
        // field 9 claims class 64 where the holder expects 63: the rest of the body is dropped
        const QByteArray message =
            Wire().object(9, 64, Wire().int32Field(1, 3).bytes).int32Field(10, 8).message();
        // A new holder has m_after 0, so the check below sees whether field 10 was read after the
        // mismatch.
        TestHolder holder;
        holder.decode(message.constData(), message.size());
        QCOMPARE(holder.m_after, 0);

        const QByteArray good =
            Wire().object(9, 63, Wire().int32Field(1, 3).bytes).int32Field(10, 8).message();
        holder.decode(good.constData(), good.size());
        QCOMPARE(holder.m_after, 8);

        // a nested length beyond the body ends it
        QByteArray bad = Wire().header(9, 4).i32(63).i32(500).int32Field(10, 9).message();
        holder.decode(bad.constData(), bad.size());
        // The 8 comes from the good message before. A 9 would mean that the decoder had read on
        // past a nested length of 500 with eight bytes left.
        QCOMPARE(holder.m_after, 8);
    }

    void sharedFieldNumbers()
    {
        // TestShared uses field number 3 twice, for a string list (class 55) and a pair list
        // (class 904), so the decoder has to choose the member by class id and not by number or
        // position.
        TestShared shared;
        shared.m_first = 1;
        shared.m_names.add("n");
        shared.m_pairs.append(new TestPair);
        shared.m_last = 4;
        const QByteArray inOrder = bytesOf(shared);
        // the two field-3 objects swapped: still both decoded, and the field after them too
        const QByteArray names = Wire().object(3, 55, Wire().int32Field(1, 1).str(10, "n").bytes).bytes;
        TestPairList onePair;
        onePair.append(new TestPair);
        // mid(4) cuts off the version word, which belongs to a top-level encoding and must not
        // appear inside a nested object.
        const QByteArray pairs = Wire().object(3, 904, bytesOf(onePair).mid(4)).bytes;
        QVERIFY(inOrder.contains(names + pairs));
        for (const QByteArray& message :
             {inOrder, withVersion(Wire().int32Field(1, 1).bytes + pairs + names
                                   + Wire().int32Field(4, 4).bytes)}) {
            TestShared decoded;
            decoded.decode(message.constData(), message.size());
            QCOMPARE(decoded.m_names.count(), 1);
            QCOMPARE(decoded.m_pairs.count(), 1);
            QCOMPARE(decoded.m_last, 4);
        }
        // an object of another class under that number drops the rest of the body
        const QByteArray other = withVersion(Wire().object(3, 18, QByteArray()).int32Field(4, 4).bytes);
        TestShared dropped;
        dropped.decode(other.constData(), other.size());
        // Class 18 has a factory entry, but field 3 does not expect it. Field 4 follows with value
        // 4 and must stay unread.
        QCOMPARE(dropped.m_names.count() + dropped.m_pairs.count(), 0);
        QCOMPARE(dropped.m_last, 0);

        // A derived record writes the fields of its base first and then its own, under its own
        // class id; decoding has to fill both parts.
        TestDerived derived;
        derived.m_name = "base";
        derived.m_value = 2;
        derived.m_number = 3;
        derived.m_text = "own";
        QCOMPARE(QByteArray(derived.encodeToText().constData()),
                 QByteArray("<name>base</name>\n<value>2</value>\n<number>3</number>\n"
                            "<text>own</text>\n"));
        const QByteArray bytes = bytesOf(derived);
        TestDerived back;
        back.decode(bytes.constData(), bytes.size());
        QCOMPARE(QByteArray(back.m_name.constData()), QByteArray("base"));
        QCOMPARE(back.m_value, 2);
        QCOMPARE(back.m_number, 3);
        QCOMPARE(QByteArray(back.m_text.constData()), QByteArray("own"));
        QCOMPARE(back.classId(), 906);
    }

    // A decode updates a record and does not reset it. Code that reuses a record for an unrelated
    // message must start from a new one.
    void decodeKeepsUnsentMembers()
    {
        TestNode node;
        node.m_label = "untouched";
        const QByteArray message = Wire().int32Field(1, 77).message();
        node.decode(message.constData(), message.size());
        QCOMPARE(node.m_id, 77);
        QCOMPARE(QByteArray(node.m_label.constData()), QByteArray("untouched"));
    }

    void binaryRoundTrip()
    {
        TestNode source = richNode();
        const QByteArray bytes = bytesOf(source);
        TestNode copy;
        QCOMPARE(copy.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        compareNodes(source, copy);
        // Encoding the copy again also catches differences in anything compareNodes() does not
        // look at.
        QCOMPARE(bytesOf(copy), bytes);
    }

    void deepCopy()
    {
        TestNode source = richNode();
        TestNode copy;
        // The copy starts with three children and the source has two, so the assignment must drop
        // what was there and not add to it or overwrite in part.
        copy.m_children.append(new TestNode);
        copy.m_children.append(new TestNode);
        copy.m_children.append(new TestNode);
        copy = source;
        compareNodes(source, copy);
        // Changes are made two levels down and inside a list element, the places where a shallow
        // copy would still share records with the source.
        copy.m_children.at(0)->m_children.at(0)->m_id = -5;
        copy.m_tags.at(0)->assign("changed");
        QCOMPARE(source.m_children.at(0)->m_children.at(0)->m_id, 1000);
        QCOMPARE(QByteArray(source.m_tags.at(0)->constData()), QByteArray("red"));
        // Copy construction is checked apart from assignment, as the two can be implemented
        // separately.
        TestNode constructed(source);
        compareNodes(source, constructed);
    }

    void textForm()
    {
        TestPair pair;
        // Holds each character that might need escaping, and text that already looks escaped: &lt;
        // must become &amp;lt; or it would read back as <. The apostrophe stays as it is.
        pair.m_name = "a<b&c>d \"q\" 'apos' &lt;";
        pair.m_value = -3;
        QCOMPARE(QByteArray(pair.encodeToText().constData()),
                 QByteArray("<name>a&lt;b&amp;c&gt;d &quot;q&quot; 'apos' &amp;lt;</name>\n"
                            "<value>-3</value>\n"));

        TestHolder holder;
        // An object with no content still writes its element and type name. Each level of nesting
        // is indented by one more tab.
        QCOMPARE(QByteArray(holder.encodeToText().constData()),
                 QByteArray("<inner>\n\t<object type = 'host_name'>\n\t</object>\n</inner>\n"
                            "<after>0</after>\n"));

        TestNode node;
        node.m_pair.m_value = 4;
        const QByteArray text(node.encodeToText().constData());
        QVERIFY(text.contains("<flag>1</flag>\n"));
        QVERIFY(text.contains("<big>-1</big>\n"));
        QVERIFY(text.contains("<pair>\n\t<object type = 'test_pair'>\n\t\t<name></name>\n"
                              "\t\t<value>4</value>\n\t</object>\n</pair>\n"));
    }

    void textRoundTrip()
    {
        TestNode source = richNode();
        const VnString text = source.encodeToText();
        TestNode copy;
        QVERIFY(copy.decodeFromText(text));
        compareNodes(source, copy);
        QCOMPARE(QByteArray(copy.encodeToText().constData()), QByteArray(text.constData()));

        TestPair untouched;
        untouched.m_name = "same";
        // Text with a missing or wrong end tag is refused as a whole, so a caller that gets false
        // still has its record unchanged.
        QVERIFY(!untouched.decodeFromText(VnString("<name>unterminated")));
        QVERIFY(!untouched.decodeFromText(VnString("<name>x</other>")));
        QCOMPARE(QByteArray(untouched.m_name.constData()), QByteArray("same"));
        // An unknown element is no error; it is passed over and the known one after it is still
        // read.
        QVERIFY(untouched.decodeFromText(VnString("<unknown>1</unknown>\n<value>12</value>")));
        QCOMPARE(untouched.m_value, 12);
    }

    // Encoding only reads the records it writes: threads that write one shared record inside
    // their own encodings each get their own bytes, whole, in binary and in text.
    void sharedRecordEncodedFromManyThreads()
    {
        TestNode shared = richNode();
        // The extra children make one encoding long enough for the threads to be inside the shared
        // record at the same time.
        for (int i = 0; i < 2000; ++i) {
            auto* child = new TestNode;
            child->m_id = i;
            child->m_label = QByteArray::number(i).constData();
            shared.m_children.append(child);
        }
        constexpr int kThreads = 4;
        QByteArray binary[kThreads];
        QByteArray text[kThreads];
        // The expected bytes are made before any thread starts. The tag t differs per thread, so
        // bytes that stray from one encoding into another show up as a mismatch.
        for (int t = 0; t < kThreads; ++t) {
            Borrowing alone(t, shared);
            binary[t] = bytesOf(alone);
            text[t] = QByteArray(alone.encodeToText().constData());
        }
        std::atomic<int> wrong{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it; the rest is captured by
            // reference and has to outlive the threads.
            threads.emplace_back(QThread::create([&, t] {
                for (int round = 0; round < 30; ++round) {
                    Borrowing mine(t, shared);
                    // Mismatches are counted atomically and checked on the main thread, since a
                    // failing QCOMPARE would just return from the thread's function.
                    if (bytesOf(mine) != binary[t])
                        ++wrong;
                    if (QByteArray(mine.encodeToText().constData()) != text[t])
                        ++wrong;
                }
            }));
        }
        for (auto& thread : threads)
            thread->start();
        // Waits up to two minutes for each thread, so that a deadlock ends as a failed test. The
        // counter is read after all of them are done.
        for (auto& thread : threads)
            QVERIFY(thread->wait(120000));
        QCOMPARE(int(wrong), 0);
        // The shared record is as it was and encodes on its own as before.
        QVERIFY(binary[0] != binary[1]);
        const QByteArray own = bytesOf(shared);
        TestNode copy;
        QCOMPARE(copy.decode(own.constData(), own.size()), int(VnDecodeOk));
        compareNodes(shared, copy);
    }

    // Offsets are measured on a prototype and applied to every record: a field that names a
    // member outside the record is left out at registration, in every build type, so decoding
    // can never write through it.
    void strayMemberLeftOut()
    {
        // This is the first use of TestStray in the program, so the capture has to be open before
        // fieldTable() is called to catch the line that registration prints.
        StdoutCapture capture;
        const VnFieldTable& table = TestStray::fieldTable();
        const QByteArray log = capture.finish();
        // The remaining fields keep the numbers 1 and 3. Closing the gap would change the meaning
        // of the bytes on the wire.
        QCOMPARE(int(table.fields.size()), 2);
        QCOMPARE(table.fields[0].number, int16_t(1));
        QCOMPARE(table.fields[1].number, int16_t(3));
        QVERIFY(log.contains("record test_stray field 2 is not a member of the record"));

        // Field 2 is sent on purpose: without a table entry it is skipped like an unknown int, so
        // 77 must reach neither the record nor g_elsewhere.
        const QByteArray message = Wire().int32Field(1, 5).int32Field(2, 77).int32Field(3, 9).message();
        TestStray stray;
        stray.decode(message.constData(), message.size());
        QCOMPARE(stray.m_own, 5);
        QCOMPARE(stray.m_after, 9);
        QCOMPARE(g_elsewhere.value, 0);
        QCOMPARE(bytesOf(stray), Wire().int32Field(1, 5).int32Field(3, 9).message());
    }

    // Hostile nesting cannot exhaust the stack: deeper bodies are dropped.
    void deepNesting()
    {
        const int levels = 3000;
        QByteArray body = Wire().int32Field(1, 99).bytes;
        // Wraps from the inside out, so the id 99 ends up deepest. Each round adds 32 bytes, which
        // gives a message of just 96012 bytes for 3000 levels.
        for (int i = 0; i < levels; ++i) {
            // node { children: list { count 1, item: node { ... } } }
            const QByteArray list = Wire().int32Field(1, 1).object(10, 902, body).bytes;
            body = Wire().object(7, 901, list).bytes;
        }
        const QByteArray message = Wire().message() + body;
        TestNode root;
        // Bodies that lie too deep are dropped without a word in the result, unlike a spent
        // budget, which gives VnDecodeCut.
        QCOMPARE(root.decode(message.constData(), message.size()), int(VnDecodeOk));
        int depth = 0;
        const TestNode* at = &root;
        // Each node has at most one child here, so following the first one reaches the deepest
        // node decoded. A step passes two nested objects, the list and the node, but counts as
        // one.
        while (at->m_children.count() > 0) {
            at = at->m_children.at(0);
            ++depth;
        }
        QVERIFY(depth > 10);
        QVERIFY(depth <= VnPack::kMaxNesting);
        QCOMPARE(at->m_id, 1); // the innermost id was never reached

        QByteArray text;
        // Opens 4000 elements and closes none. The reader has to answer false instead of recursing
        // until the stack is used up.
        for (int i = 0; i < 1000; ++i)
            text += "<children>\n<object type = 'x'>\n<item>\n<object type = 'y'>\n";
        TestNode fromText;
        QVERIFY(!fromText.decodeFromText(VnString(text.constData())));
    }

    // Random and truncated bytes of real encodings never crash the decoder.
    void mutatedInput()
    {
        TestNode source = richNode();
        const QByteArray bytes = bytesOf(source);
        // The fixed seed gives the same sequence on each run, so a failure can be repeated.
        std::mt19937 random(20261217);
        for (int round = 0; round < 4000; ++round) {
            QByteArray mutated = bytes;
            // One to eight edits per round, each picked from four kinds: a random byte, ff, a cut
            // or an inserted byte. Starting from a valid encoding lets the damage get past the
            // first checks and into nested bodies.
            const int edits = 1 + int(random() % 8);
            for (int e = 0; e < edits; ++e) {
                const int at = int(random() % uint32_t(mutated.size()));
                switch (random() % 4) {
                case 0: mutated[at] = char(random()); break;
                case 1: mutated[at] = char(0xff); break;
                // at + 1 keeps at least one byte, so the next edit still has a size to take the
                // remainder by.
                case 2: mutated.truncate(at + 1); break;
                case 3: mutated.insert(at, char(random())); break;
                }
                if (mutated.isEmpty())
                    break;
            }
            TestNode target;
            // The result is not checked, since damaged input may give any of the codes; what
            // counts is that the call returns and leaves a usable record.
            target.decode(mutated.constData(), mutated.size());
            // whatever was decoded encodes again
            target.encode();
            // Even a record that received nothing writes its four-byte version word.
            QVERIFY(target.size() >= 4);
        }
    }
};

// As with the message tests, no application object is needed, and the moc output has to follow the
// class it belongs to.
QTEST_APPLESS_MAIN(TestVnPack)
#include "tst_vnpack.moc"
