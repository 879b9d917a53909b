/*
 * Checks the job record and its nested records in three forms: the binary encoding, the tagged
 * text and in-memory copies. A job filled by recordwalk is encoded, decoded or copied, then
 * flattened into a list of "path=value" lines, so one comparison covers the whole tree. Field
 * order is checked separately by topFields, which reads an encoding without using the decoder
 * under test. Smaller tests feed hand-written bytes to decode() to set single fields and then
 * check the getters derived from them.
 */
#include "RecordWalk.h"
#include "VnCallback.h"
#include "VnCallbackId.h"
#include "VnJob.h"
#include "VnSubjob.h"
#include "VnVariable.h"
#include "VnWork.h"
#include "VnWorkId.h"

#include <QtTest>

#include <map>

namespace {

// Encodes into the record's own buffer and returns a copy, so the result stays valid when the
// record is encoded again, changed or destroyed.
QByteArray bytesOf(VnPack& record)
{
    record.encode();
    return QByteArray(record.data(), record.size());
}

// The blanks only group the bytes for the reader and are removed before conversion.
QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Reads four bytes, highest first; the caller must ensure that at + 3 lies inside the array. The
// cast to uint8_t comes first because a plain char may be signed, and a byte such as FF would then
// spread ones over the higher bits.
int32_t readInt32(const QByteArray& bytes, int at)
{
    return int32_t((uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16)
                   | (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3])));
}

// The top-level fields of an encoding in order: number and type, plus the value of int32s.
struct TopField
{
    int number;
    int type;
    int32_t value;
};

// Steps from header to header: two bytes of field number, two of type, then a payload whose size
// depends on the type. Nested records are skipped as a whole, so their own fields do not appear in
// the result.
QVector<TopField> topFields(const QByteArray& encoding)
{
    QVector<TopField> fields;
    int at = 4; // version word
    // Stops when fewer than four bytes remain, since no header fits in them.
    while (at + 4 <= encoding.size()) {
        const int number = (uint8_t(encoding[at]) << 8) | uint8_t(encoding[at + 1]);
        const int type = (uint8_t(encoding[at + 2]) << 8) | uint8_t(encoding[at + 3]);
        at += 4;
        int32_t value = 0;
        switch (type) {
        case 1:
            value = readInt32(encoding, at);
            at += 4;
            break;
        // A length word and that many bytes: for "0010" the position moves by 4 + 4 = 8.
        case 3: at += 4 + readInt32(encoding, at); break;
        // A nested record has one word before its length, so the length is read at at + 4 and both
        // words are skipped along with the content.
        case 4: at += 8 + readInt32(encoding, at + 4); break;
        case 6: at += 1; break;
        // The size of an unknown type cannot be told, so the walk ends and returns what it has.
        // Callers notice this as a wrong field count or order.
        default: return fields;
        }
        fields.append({number, type, value});
    }
    return fields;
}

// Starts a new Filler on each call, so no counter runs on from one job to the next.
VnJob filledJob()
{
    VnJob job;
    recordwalk::Filler filler;
    recordwalk::walk(filler, job, "job");
    return job;
}

} // namespace

class TestVnJob : public QObject
{
    Q_OBJECT

private slots:
    void defaultJobEncoding()
    {
        VnJob job;
        const QVector<TopField> fields = topFields(bytesOf(job));
        QCOMPARE(fields.size(), 82);
        // Lists just the int32 fields whose default is not 0. Any other int32 field is expected to
        // be 0, so a changed default fails the test even if its number is not listed here.
        const std::map<int, int32_t> expected = {
            {1, 1},   {2, -1},  {3, -1},  {4, -1},  {12, 1},  {85, -1},
            {44, -1}, {65, -1}, {51, -1}, {52, -1}, {69, -1}, {70, -1},
        };
        QVector<int> order;
        for (const TopField& f : fields) {
            order.append(f.number);
            // Other types carry no value in TopField and are checked by their number alone.
            if (f.type != 1)
                continue;
            const auto it = expected.find(f.number);
            QCOMPARE(f.value, it == expected.end() ? 0 : it->second);
        }
        // Encoder order of the table, not field-number order.
        QCOMPARE(order.mid(0, 10), (QVector<int>{1, 2, 4, 31, 32, 3, 5, 38, 35, 6}));
        QCOMPARE(order.last(), 84);
        // Field 85 must occur exactly once. The three counts in the next line cannot be negative,
        // so a sum of 0 means that none of 25, 45 and 46 is sent.
        QCOMPARE(order.count(85), 1);
        QCOMPARE(order.count(25) + order.count(45) + order.count(46), 0);
    }

    void binaryRoundTripKeepsEveryField()
    {
        VnJob job = filledJob();
        // Adds a known variable so that it can be looked up by name after decoding, besides the
        // comparison of the flattened lists.
        job.env().set("PATH", "/usr/bin");
        const QStringList original = recordwalk::flatten(job, "job");
        // The fixture reached every kind of nesting the job has.
        QVERIFY(original.contains("job.children[1].children[1].subjobs#count=2"));
        QVERIFY(original.filter(QRegularExpression("^job\\.env\\.mounts\\{key\\d+\\}=")).size()
                == 2);
        // the job, two children and four grandchildren
        QCOMPARE(original.filter(QRegularExpression("^job(\\.children\\[\\d\\])*\\.prod_custom5="))
                     .size(),
                 7);

        const QByteArray encoding = bytesOf(job);
        VnJob decoded;
        QCOMPARE(decoded.decode(encoding.constData(), encoding.size()), int(VnDecodeOk));
        const QStringList back = recordwalk::flatten(decoded, "job");
        // Comparing line by line makes a failure name the first path that differs. The shorter
        // size bounds the loop so that a missing field cannot cause an index out of range; the
        // size check afterwards reports it.
        for (int i = 0; i < qMin(original.size(), back.size()); ++i)
            QCOMPARE(back.at(i), original.at(i));
        QCOMPARE(back.size(), original.size());
        QCOMPARE(decoded.env().value("PATH"), VnString("/usr/bin"));
    }

    void textFormMasksThePassword()
    {
        VnJob job = filledJob();
        // The angle brackets make sure that text content is escaped on the way out and restored on
        // the way in.
        job.setName("render <main>");
        const QStringList original = recordwalk::flatten(job, "job");
        const VnString text = job.encodeToText();
        const QByteArray textBytes(text.constData(), text.length());
        QVERIFY(textBytes.contains("<password>***</password>\n"));
        // "job.password=" has 13 characters, so mid(13) leaves the value. Passwords of child jobs
        // do not match the filter, because their paths contain "children[0].password=" and the
        // like.
        const QString password = original.filter("job.password=").first().mid(13);
        QVERIFY(!password.isEmpty());
        QVERIFY(!textBytes.contains(password.toUtf8()));
        QVERIFY(textBytes.contains("<name>render &lt;main&gt;</name>"));

        VnJob fromText;
        QVERIFY(fromText.decodeFromText(text));
        QStringList back = recordwalk::flatten(fromText, "job");
        // The mask must not be taken for a password: decoding the three stars leaves the field
        // empty.
        QCOMPARE(back.filter("job.password=").first(), QString("job.password="));
        QStringList expected = original;
        // The expected list is the original with the password emptied in the job and in its
        // children at any depth. All other lines have to survive the text form unchanged.
        expected.replaceInStrings(QRegularExpression("^(job(\\.children\\[\\d\\])*)\\.password=.*"),
                                  "\\1.password=");
        QCOMPARE(back, expected);

        // The wire form still carries it, and an empty password stays empty in the text.
        QVERIFY(bytesOf(job).contains(password.toUtf8()));
        VnJob plain;
        const VnString plainText = plain.encodeToText();
        QVERIFY(QByteArray(plainText.constData()).contains("<password></password>\n"));
    }

    void copySharesNothing()
    {
        VnJob source = filledJob();
        const QStringList before = recordwalk::flatten(source, "job");

        VnJob target = filledJob(); // holds elements of its own, which the copy replaces
        // One more element than the source has, so a copy that kept old entries would show up in
        // the comparison.
        target.subjobs().append(new VnSubjob);
        target.copy(source);
        QCOMPARE(recordwalk::flatten(target, "job"), before);
        // Equal content is not enough: source and target must have no owned memory in common, or
        // destroying one would damage the other.
        QVERIFY(!recordwalk::ownedMemory(source).intersects(recordwalk::ownedMemory(target)));

        // Changing the copy anywhere leaves the source as it was.
        recordwalk::Filler other;
        // Starts from a number far from the one used for the source, so that a write reaching
        // shared memory would change the source's flattened list.
        other.next = 900000;
        other.maxChildDepth = 0;
        recordwalk::walk(other, target, "job");
        target.setName("changed");
        target.subjobs().clear();
        QCOMPARE(recordwalk::flatten(source, "job"), before);

        // Assignment and copy construction have to give the same result as copy().
        VnJob assigned;
        assigned = source;
        QCOMPARE(recordwalk::flatten(assigned, "job"), before);
        VnJob constructed(source);
        QCOMPARE(recordwalk::flatten(constructed, "job"), before);
    }

    void setCpusKeepsAtLeastOne_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("five") << 5 << 5;
    }

    // The setter raises anything below 1 to 1 and keeps larger counts as given.
    void setCpusKeepsAtLeastOne()
    {
        QFETCH(int, given);
        QFETCH(int, stored);
        VnJob job;
        job.setCpus(given);
        QCOMPARE(job.cpus(), stored);
    }

    // The minimum of one belongs to setCpus and not to the decoder: a received 0 is kept, so code
    // reading cpus() cannot rely on at least 1.
    void decoderKeepsReceivedCpus()
    {
        // Field 12 (cpus) holding 0.
        const QByteArray bytes = hex("00 00 00 01  00 0C 00 01 00 00 00 00");
        VnJob job;
        job.decode(bytes.constData(), bytes.size());
        QCOMPARE(job.cpus(), 0);
    }

    void packageOfDataText()
    {
        VnJob job;
        // data is field 15
        const QByteArray bytes =
            hex("00 00 00 01 00 0F 00 03 00 00 00 0F") + QByteArray("(job=(a=1)(b=2)");
        job.decode(bytes.constData(), bytes.size());
        // The package is built from the job's data text, here 15 bytes, hence the length 0F. The
        // outer bracket is left open and both children are still found. Children are counted from
        // 0, so child(1) is "b".
        const VnPackage package = job.package();
        QCOMPARE(package.name(), VnString("job"));
        QCOMPARE(package.childCount(), 2);
        QCOMPARE(package.child(1)->value(), VnString("2"));
    }

    void nestedRecordOrder()
    {
        // Instance: last_update (6) after count (11); agenda item: retrydelay (19) after retry
        // (10).
        VnSubjob subjob;
        QVector<int> order;
        for (const TopField& f : topFields(bytesOf(subjob)))
            order.append(f.number);
        QCOMPARE(order, (QVector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 6, 12, 13, 14, 15, 16}));
        VnWork work;
        // The list is reused for each record and must be emptied first, or the earlier numbers
        // would shift the positions.
        order.clear();
        for (const TopField& f : topFields(bytesOf(work)))
            order.append(f.number);
        QCOMPARE(order.mid(8, 4), (QVector<int>{9, 10, 19, 11}));
        VnCallback callback;
        order.clear();
        for (const TopField& f : topFields(bytesOf(callback)))
            order.append(f.number);
        QCOMPARE(order, (QVector<int>{1, 10, 3, 6, 2, 5, 4, 9, 8, 11}));
    }

    void recordDefaults()
    {
        VnCallback callback;
        QCOMPARE(callback.max(), -1);
        QCOMPARE(callback.count(), 0);
        // ready is a text, so its default is "0" and not an empty string.
        QCOMPARE(callback.ready(), VnString("0"));
        VnWork work;
        QCOMPARE(work.subId(), -1);
        QCOMPARE(work.pid(), -1);
        QCOMPARE(work.id(), -1);
        VnWorkId workId;
        QCOMPARE(workId.id(), -1);
        QCOMPARE(workId.workId(), -1);
        VnVariable variable;
        QCOMPARE(variable.pid(), -1);
        QCOMPARE(variable.cls(), 0);
    }

    // Code 5 is a gap between known languages. Together with 0, 10 and -4 it must give "unknown"
    // instead of reading outside the table of names.
    void callbackLanguageNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("name");
        const char* names[] = {"unknown",    "perl",           "python", "tcl",
                               "vorn",       "unknown",        "post",   "mail",
                               "dependency", "auto_wrangling", "unknown"};
        for (int code = 0; code <= 10; ++code)
            QTest::newRow(QByteArray::number(code).constData()) << code << QByteArray(names[code]);
        QTest::newRow("negative") << -4 << QByteArray("unknown");
    }

    void callbackLanguageNames()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, name);
        // language is field 2
        QByteArray bytes = hex("00 00 00 01 00 02 00 01");
        // Writes the number highest byte first, as the wire has it; -4 becomes FF FF FF FC.
        const char value[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
        bytes.append(value, 4);
        VnCallback callback;
        callback.decode(bytes.constData(), bytes.size());
        QCOMPARE(QByteArray(callback.languageName().constData()), name);
    }

    void workFullNameAndState()
    {
        // pid (6) 1234, name (1) "0010", status (4) running
        const QByteArray bytes =
            hex("00 00 00 01  00 06 00 01 00 00 04 D2"
                "  00 01 00 03 00 00 00 04")
            + QByteArray("0010")
            + hex("00 04 00 04 00 00 00 02 00 00 00 08 00 01 00 01 00 00 01 50");
        // 04 D2 is 1234, and the full name joins it to the name with a colon. The status is a
        // nested record: a word holding 2, the length 8, then its own field 1 as an int32.
        VnWork work;
        work.decode(bytes.constData(), bytes.size());
        QCOMPARE(work.fullName(), VnString("1234:0010"));
        QVERIFY(!work.isFinished());
        QVERIFY(!work.isComplete());
    }

    // Only host.processors is counted, wherever it stands in the list. The same name under global
    // gives 0, as does empty text, and the word "all" counts as 1.
    void subjobProcessors_data()
    {
        QTest::addColumn<QByteArray>("allocations");
        QTest::addColumn<int>("processors");
        QTest::newRow("among others")
            << QByteArray("host.memory=100, host.processors=4, global.x=2") << 4;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("global only") << QByteArray("global.processors=3") << 0;
        QTest::newRow("all") << QByteArray("host.processors=all") << 1;
    }

    void subjobProcessors()
    {
        QFETCH(QByteArray, allocations);
        QFETCH(int, processors);
        // allocations is field 15
        QByteArray bytes = hex("00 00 00 01 00 0F 00 03");
        // The length word has to match the text exactly. The first row has 46 bytes, so it is sent
        // as 00 00 00 2E; the empty row sends a length of 0 with nothing after it.
        const int n = allocations.size();
        const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        bytes.append(length, 4);
        bytes.append(allocations);
        VnSubjob subjob;
        subjob.decode(bytes.constData(), bytes.size());
        QCOMPARE(subjob.processorCount(), processors);
    }

    void callbackIdHasTheJobIdBinaryForm()
    {
        VnCallbackId id;
        // fields 1 and 2 set through the wire, as commands receive them
        const QByteArray body = hex("00 01 00 01 00 00 00 07 00 02 00 01 00 00 00 03");
        // The added 4 is the version word, giving 20 bytes in all. The joined array is a temporary
        // that lives until the end of the statement, long enough for decode() to read it.
        id.decode((hex("00 00 00 01") + body).constData(), body.size() + 4);
        QCOMPARE(id.id(), 7);
        QCOMPARE(id.callbackId(), 3);
        // Encoding gives back the bytes received, so both fields go out in ascending order with
        // nothing added.
        QCOMPARE(bytesOf(id), hex("00 00 00 01") + body);
        const VnString text = id.encodeToText();
        QCOMPARE(QByteArray(text.constData()), QByteArray("<id>7</id>\n<callid>3</callid>\n"));
    }
};

// No application object is created, so these tests cannot use anything that needs an event loop.
QTEST_APPLESS_MAIN(TestVnJob)
#include "tst_vnjob.moc"
