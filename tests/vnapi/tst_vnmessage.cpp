/*
 * Pins the wire bytes of VnMessage and the way it carries another record as its content. The tests
 * encode a message, decode the bytes into a second one and compare, so an error on either side
 * shows. On decoding, the content is rebuilt from the class id in the bytes, which ties these
 * tests to createByClassId() and its table of ids. A record given to setContent() still belongs to
 * the caller, so the tests that attach one detach it with setContent(nullptr) before the message
 * or the record is destroyed.
 */
#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QtTest>

#include <memory>

namespace {

// The spaces let expected bytes be grouped by field; they are stripped before the digits are read,
// so "00 64" and "0064" give the same two bytes.
QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// encode() has to run first, because data() and size() describe the buffer it fills. The returned
// array is a deep copy, so it stays valid when the record is encoded again or destroyed.
QByteArray bytesOf(VnPack& record)
{
    record.encode();
    return QByteArray(record.data(), record.size());
}

} // namespace

class TestVnMessage : public QObject
{
    Q_OBJECT

private slots:
    // After the version word, each field is a 16-bit number, a 16-bit type and its value: 00 01 00
    // 01 00 00 00 64 is field 1, type 1 (int), value 100. Strings (type 3) carry a length and
    // objects (type 4) a class id and a length. The fields are not in numeric order, 5 and 6 come
    // before 4, and field 3, the content, is absent when none is set.
    void emptyRequestBytes()
    {
        VnMessage message(100);
        QCOMPARE(bytesOf(message),
                 hex("00 00 00 01"
                     " 00 01 00 01 00 00 00 64"                     // tag 100
                     " 00 02 00 03 00 00 00 00"                     // user
                     " 00 05 00 03 00 00 00 00"                     // domain
                     " 00 06 00 04 00 00 00 9b 00 00 00 08"         // mac address (155)
                     "   00 01 00 03 00 00 00 00"
                     " 00 04 00 01 00 00 00 00"                     // content type
                     " 00 07 00 01 00 00 02 12"                     // version 530
                     " 00 08 00 03 00 00 00 00 00 09 00 03 00 00 00 00"));
    }

    void contentRoundTrip()
    {
        // Declared outside the inner block so that it outlives both messages; the count after the
        // block then shows that their destruction left it alone.
        VnStringList names;
        names.add("render07");
        {
            VnMessage request(117);
            request.setUser("alice");
            request.setContent(&names);
            // Nobody sets the content type by hand: setContent() takes it from the record's class
            // id, 55 for a string list.
            QCOMPARE(request.contentType(), 55);
            const QByteArray bytes = bytesOf(request);

            VnMessage reply;
            QCOMPARE(reply.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
            QCOMPARE(reply.tag(), 117);
            QCOMPARE(QByteArray(reply.user().constData()), QByteArray("alice"));
            QCOMPARE(reply.contentType(), 55);
            // This pointer is good for the first decode; after the second one the content is
            // fetched anew from reply, since decoding has replaced it.
            auto* content = dynamic_cast<VnStringList*>(reply.content());
            QVERIFY(content);
            QCOMPARE(QByteArray(content->at(0)->constData()), QByteArray("render07"));
            // decoding again replaces the content with a fresh record
            reply.decode(bytes.constData(), bytes.size());
            QVERIFY(dynamic_cast<VnStringList*>(reply.content()));
            QCOMPARE(static_cast<VnStringList*>(reply.content())->count(), 1);
            request.setContent(nullptr); // the caller's record stays the caller's
            // Detaching the record does not reset the type, so contentType() alone does not tell
            // whether a content is present.
            QCOMPARE(request.contentType(), 55);
        }
        QCOMPARE(names.count(), 1);
    }

    void unregisteredClassDropsTheRest()
    {
        VnMessage request(100);
        request.setVornDomain("farm");
        VnStringHash hash;
        request.setContent(&hash);
        QByteArray bytes = bytesOf(request);
        // The hash is declared after request and is therefore destroyed first; detaching it keeps
        // the message from being left with a pointer to a dead record.
        request.setContent(nullptr);
        // rewrite the content's class id (56) to 3, which no factory entry has
        const QByteArray field3 = hex("00 03 00 04 00 00 00 38");
        const int at = bytes.indexOf(field3);
        // indexOf() gives -1 when the pattern is missing, and the replacement would then land at
        // offset 3, in the version word, and spoil the test in another way.
        QVERIFY(at > 0);
        // Skipping four bytes passes the field number and type and lands on the class id. The new
        // id is also four bytes long, so the lengths that follow still fit.
        bytes.replace(at + 4, 4, hex("00 00 00 03"));
        VnMessage reply;
        reply.decode(bytes.constData(), bytes.size());
        QVERIFY(!reply.content());
        QCOMPARE(reply.tag(), 100);          // before the content: decoded
        QCOMPARE(reply.version(), 530);      // after it: defaults
        // This is the telling check: request sent "farm", whereas 530 is what a new message holds
        // anyway. An empty domain shows that reading stopped at the content.
        QCOMPARE(reply.vornDomain().length(), 0);
    }

    // One row for each class id the factory is expected to know; a newly registered class needs a
    // row here. The ids have gaps, so a row cannot be derived from its neighbour. The first string
    // is a label for failure output and is not compared with anything.
    void factoryCreatesEveryClass_data()
    {
        QTest::addColumn<int>("classId");
        // The name a record writes as its object type in the text form, such as 'host_name' for
        // class 63. It does not follow from the C++ name: VnOldError is "error", VnError is "err"
        // and VnOperation is "operation_id_list".
        QTest::addColumn<QByteArray>("typeName");
        QTest::newRow("VnJob") << 1 << QByteArray("job");
        QTest::newRow("VnSubjob") << 4 << QByteArray("subjob");
        QTest::newRow("VnJobList") << 5 << QByteArray("job_list");
        QTest::newRow("VnHost") << 9 << QByteArray("host");
        QTest::newRow("VnResourceList") << 11 << QByteArray("resource_list");
        QTest::newRow("VnHostList") << 12 << QByteArray("host_list");
        QTest::newRow("VnWork") << 14 << QByteArray("work");
        QTest::newRow("VnWorkList") << 15 << QByteArray("work_list");
        QTest::newRow("VnEvent") << 16 << QByteArray("event");
        QTest::newRow("VnEventList") << 17 << QByteArray("event_list");
        QTest::newRow("VnJobIdList") << 18 << QByteArray("job_id_list");
        QTest::newRow("VnJobId") << 19 << QByteArray("job_id");
        QTest::newRow("VnFilterList") << 21 << QByteArray("filter_list");
        QTest::newRow("VnQuery") << 24 << QByteArray("query");
        QTest::newRow("VnAssignment") << 25 << QByteArray("assignment");
        QTest::newRow("VnAssignmentList") << 26 << QByteArray("assignment_list");
        QTest::newRow("VnReservationList") << 28 << QByteArray("reservation_list");
        QTest::newRow("VnCommand") << 30 << QByteArray("command");
        QTest::newRow("VnStatusTally") << 32 << QByteArray("status_tally");
        QTest::newRow("VnTime") << 33 << QByteArray("time");
        QTest::newRow("VnHistory") << 34 << QByteArray("history");
        QTest::newRow("VnHistoryList") << 35 << QByteArray("history_list");
        QTest::newRow("VnLog") << 36 << QByteArray("log");
        QTest::newRow("VnLogList") << 37 << QByteArray("log_list");
        QTest::newRow("VnDataTable") << 38 << QByteArray("data_table");
        QTest::newRow("VnDataTableList") << 39 << QByteArray("data_table_list");
        QTest::newRow("VnReport") << 43 << QByteArray("report");
        QTest::newRow("VnDutyList") << 45 << QByteArray("duty_list");
        QTest::newRow("VnCallbackList") << 47 << QByteArray("callback_list");
        QTest::newRow("VnModifyCommand") << 48 << QByteArray("modify_command");
        QTest::newRow("VnConfig") << 50 << QByteArray("config");
        QTest::newRow("VnConfigList") << 51 << QByteArray("config_list");
        QTest::newRow("VnOldError") << 52 << QByteArray("error");
        QTest::newRow("VnOptionList") << 54 << QByteArray("option_list");
        QTest::newRow("VnStringList") << 55 << QByteArray("string_list");
        QTest::newRow("VnStringHash") << 56 << QByteArray("string_hash");
        QTest::newRow("VnWorkId") << 59 << QByteArray("work_id");
        QTest::newRow("VnWorkIdList") << 60 << QByteArray("work_id_list");
        QTest::newRow("VnDomain") << 62 << QByteArray("domain");
        QTest::newRow("VnHostname") << 63 << QByteArray("host_name");
        QTest::newRow("VnHostnameList") << 64 << QByteArray("host_name_list");
        QTest::newRow("VnResourceHash") << 67 << QByteArray("resource_hash");
        QTest::newRow("VnBumpCommand") << 69 << QByteArray("bump_command");
        QTest::newRow("VnPropertyList") << 91 << QByteArray("property_list");
        QTest::newRow("VnPropertyHash") << 92 << QByteArray("property_hash");
        QTest::newRow("VnRequest") << 93 << QByteArray("request");
        QTest::newRow("VnRequestList") << 94 << QByteArray("request_list");
        QTest::newRow("VnAccess") << 95 << QByteArray("access");
        QTest::newRow("VnAccessList") << 96 << QByteArray("access_list");
        QTest::newRow("VnFile") << 105 << QByteArray("file");
        QTest::newRow("VnFileList") << 119 << QByteArray("file_list");
        QTest::newRow("VnVariable") << 120 << QByteArray("variable");
        QTest::newRow("VnVariableList") << 121 << QByteArray("variable_list");
        QTest::newRow("VnVariableId") << 130 << QByteArray("variable_id");
        QTest::newRow("VnOperation") << 132 << QByteArray("operation_id_list");
        QTest::newRow("VnPost") << 133 << QByteArray("post");
        QTest::newRow("VnPostList") << 134 << QByteArray("post_list");
        QTest::newRow("VnSubscription") << 152 << QByteArray("subscription");
        QTest::newRow("VnSubscriptionList") << 153 << QByteArray("subscription_list");
        QTest::newRow("VnMacAddress") << 155 << QByteArray("macaddress");
        QTest::newRow("VnOrder") << 169 << QByteArray("order");
        QTest::newRow("VnIntro") << 170 << QByteArray("intro");
        QTest::newRow("VnSync") << 171 << QByteArray("sync");
        QTest::newRow("VnSupe") << 172 << QByteArray("supe");
        QTest::newRow("VnSupeList") << 173 << QByteArray("supe_list");
        QTest::newRow("VnError") << 175 << QByteArray("err");
        QTest::newRow("VnIntHash") << 176 << QByteArray("int_hash");
        QTest::newRow("VnHostStats") << 181 << QByteArray("host_stats");
        QTest::newRow("VnResult") << 188 << QByteArray("result");
        QTest::newRow("VnAdminOrder") << 189 << QByteArray("admin_order");
        QTest::newRow("VnAdminResult") << 190 << QByteArray("admin_result");
        QTest::newRow("VnCallbackId") << 197 << QByteArray("callback_id");
        QTest::newRow("VnCallbackIdList") << 198 << QByteArray("callback_id_list");
        QTest::newRow("VnValue") << 200 << QByteArray("value");
        QTest::newRow("VnDbField") << 201 << QByteArray("db_field");
        QTest::newRow("VnDbRow") << 202 << QByteArray("db_row");
        QTest::newRow("VnDbRows") << 203 << QByteArray("db_rows");
        QTest::newRow("VnPreference") << 204 << QByteArray("preference");
    }

    void factoryCreatesEveryClass()
    {
        QFETCH(int, classId);
        QFETCH(QByteArray, typeName);
        // The factory hands over a new record that its caller must delete, so the smart pointer
        // frees it even when a check below returns early.
        std::unique_ptr<VnPack> record(VnMessage::createByClassId(classId));
        QVERIFY(record);
        QCOMPARE(record->classId(), classId);
        QCOMPARE(QByteArray(record->typeName().constData()), typeName);
        // what the factory makes travels as content and comes back as the same class
        VnMessage message(100);
        message.setContent(record.get());
        message.encode();
        VnMessage decoded;
        // Decodes straight from the message's own buffer, which is why message is left alone until
        // this call has returned.
        decoded.decode(message.data(), message.size());
        // Done before the checks that follow, since a failing QVERIFY leaves the function at once
        // and record must by then belong to the smart pointer alone.
        message.setContent(nullptr);
        QVERIFY(decoded.content());
        QCOMPARE(decoded.content()->classId(), classId);
    }

    // Ids without a class give null, so callers have to test the result. Id 3 is the one
    // unregisteredClassDropsTheRest() writes into its bytes to reach this case through a decode.
    void factory()
    {
        QVERIFY(!VnMessage::createByClassId(0));
        QVERIFY(!VnMessage::createByClassId(3));
        VnPack* list = VnMessage::createByClassId(55);
        QVERIFY(list);
        QCOMPARE(list->classId(), 55);
        delete list;
    }
};

// Runs the slots without an application object, as nothing here needs an event loop. The class
// with Q_OBJECT lives in a .cpp file, so its moc output has to be included below it.
QTEST_APPLESS_MAIN(TestVnMessage)
#include "tst_vnmessage.moc"
