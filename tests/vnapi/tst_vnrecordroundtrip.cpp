/*
 * Takes each record class in one table through the same round trip: fill it, encode it, decode it
 * into a new record, then compare both values and bytes. The table hides the concrete classes
 * behind function pointers, so a single test slot serves them all and works only with VnPack. The
 * recordwalk helpers visit the members of a record, once to fill it, once more to clear passwords
 * where the text form is tested, and again to flatten it for comparison. To cover another class,
 * add its header and a table row; the test slots stay as they are.
 */
#include "RecordWalk.h"

#include "VnAccess.h"
#include "VnAdminOrder.h"
#include "VnAdminResult.h"
#include "VnAssignment.h"
#include "VnBumpCommand.h"
#include "VnCommand.h"
#include "VnConfigHash.h"
#include "VnConfigList.h"
#include "VnDataTable.h"
#include "VnDbField.h"
#include "VnDomain.h"
#include "VnDuty.h"
#include "VnEvent.h"
#include "VnFault.h"
#include "VnField.h"
#include "VnFilter.h"
#include "VnGroupAccess.h"
#include "VnHistory.h"
#include "VnHost.h"
#include "VnHostStats.h"
#include "VnJobId.h"
#include "VnJobIdHash.h"
#include "VnJobStats.h"
#include "VnLoadMonitor.h"
#include "VnLog.h"
#include "VnModifyCommand.h"
#include "VnOperation.h"
#include "VnOrder.h"
#include "VnPassword.h"
#include "VnPost.h"
#include "VnPreference.h"
#include "VnProperty.h"
#include "VnPropertyHash.h"
#include "VnQuery.h"
#include "VnReport.h"
#include "VnRequest.h"
#include "VnResource.h"
#include "VnResult.h"
#include "VnScreenSaver.h"
#include "VnSubscription.h"
#include "VnSupe.h"
#include "VnSync.h"
#include "VnValue.h"
#include "VnVariableId.h"
#include "VnWatchDog.h"
#include "VnWeekCalendar.h"

#include <QtTest>

#include <memory>

namespace {

// Encodes into the record's own buffer and returns a deep copy, so the bytes stay valid when the
// record is encoded again or destroyed. Encoding changes the record, which is why it is not taken
// as const.
QByteArray bytesOf(VnPack& record)
{
    record.encode();
    return QByteArray(record.data(), record.size());
}

// The text form masks passwords; what it can carry is the record without them.
struct PasswordClearer
{
    void value(const QString& path, VnString& member)
    {
        // The dot in the suffix limits the match to members named exactly "password"; a longer
        // name that merely ends in those letters is left alone.
        if (path.endsWith(".password"))
            member.clear();
    }
    // Takes the members that are not strings. For a VnString the overload above wins, because a
    // plain function is preferred to a template that matches equally well.
    template<class Scalar> void value(const QString&, Scalar&) {}
    template<class L> void list(const QString&, L&) {}
    template<class H> void hash(const QString&, H&) {}
};

// One row of the table. Plain function pointers stand in for the class, so rows for unrelated
// record types fit in one constant array.
struct RecordCase
{
    const char* name;
    // Not unique across rows: VnValue and four other classes share 200, and VnConfigHash and
    // VnConfigList share 51, so it cannot serve as a key.
    int classId;
    const char* typeName;
    std::unique_ptr<VnPack> (*makeDefault)();
    // With false, the record is filled in the same way and its password members are then emptied.
    std::unique_ptr<VnPack> (*makeFilled)(bool withPasswords);
    // Accepts only a record made by the same row, since it casts to that row's class without a
    // check.
    QStringList (*flatten)(VnPack&);
};

// The result is deleted through a VnPack pointer, so T must derive from VnPack and VnPack needs a
// virtual destructor.
template<class T> std::unique_ptr<VnPack> defaultOf()
{
    return std::make_unique<T>();
}

template<class T> std::unique_ptr<VnPack> filledOf(bool withPasswords)
{
    auto record = std::make_unique<T>();
    // A new filler for each call means that no state carries over from the record filled before.
    recordwalk::Filler filler;
    recordwalk::walk(filler, *record, "");
    if (!withPasswords) {
        PasswordClearer clearer;
        // Clearing is a second walk over the finished record, so the filler itself runs the same
        // way whichever flag was passed.
        recordwalk::walk(clearer, *record, "");
    }
    return record;
}

template<class T> QStringList flattenOf(VnPack& record)
{
    // The downcast is unchecked. It holds because RECORD_CASE takes the two makers and this
    // function from the same class.
    return recordwalk::flatten(static_cast<T&>(record), "");
}

// Builds a whole row from one class name: the name as a string for the test output, and the three
// functions instantiated for that class. Writing the class only once keeps the makers and the
// flatten function from being mixed up.
#define RECORD_CASE(Class, Id, Type)                                                               \
    {                                                                                              \
#Class, Id, Type, &defaultOf < Class>, &filledOf < Class>, &flattenOf < Class>             \
    }

// Every record of queries and commands, hosts, results and administration, logs and history,
// access, domains and the rest, with its class id and type name.
const RecordCase kRecordCases[] = {
    RECORD_CASE(VnQuery, 24, "query"),
    RECORD_CASE(VnFilter, 20, "filter"),
    RECORD_CASE(VnFilterList, 21, "filter_list"),
    RECORD_CASE(VnField, 22, "field"),
    RECORD_CASE(VnFieldList, 23, "field_list"),
    RECORD_CASE(VnJobId, 19, "job_id"),
    RECORD_CASE(VnJobIdList, 18, "job_id_list"),
    RECORD_CASE(VnCommand, 30, "command"),
    RECORD_CASE(VnModifyCommand, 48, "modify_command"),
    RECORD_CASE(VnBumpCommand, 69, "bump_command"),
    RECORD_CASE(VnOrder, 169, "order"),
    RECORD_CASE(VnHost, 9, "host"),
    RECORD_CASE(VnHostList, 12, "host_list"),
    RECORD_CASE(VnHostStats, 181, "host_stats"),
    RECORD_CASE(VnSupe, 172, "supe"),
    RECORD_CASE(VnSupeList, 173, "supe_list"),
    RECORD_CASE(VnResource, 10, "resource"),
    RECORD_CASE(VnResourceList, 11, "resource_list"),
    RECORD_CASE(VnResourceHash, 67, "resource_hash"),
    RECORD_CASE(VnProperty, 90, "property"),
    RECORD_CASE(VnPropertyList, 91, "property_list"),
    RECORD_CASE(VnPropertyHash, 92, "property_hash"),
    RECORD_CASE(VnPost, 133, "post"),
    RECORD_CASE(VnPostList, 134, "post_list"),
    RECORD_CASE(VnVariableId, 130, "variable_id"),
    RECORD_CASE(VnVariableIdList, 131, "variable_id_list"),
    RECORD_CASE(VnValue, 200, "value"),
    RECORD_CASE(VnWeekCalendar, 200, "value"),
    RECORD_CASE(VnLoadMonitor, 200, "value"),
    RECORD_CASE(VnWatchDog, 200, "value"),
    RECORD_CASE(VnScreenSaver, 200, "value"),
    RECORD_CASE(VnResult, 188, "result"),
    RECORD_CASE(VnFault, 187, "fault"),
    RECORD_CASE(VnFaultList, 186, "fault_list"),
    RECORD_CASE(VnAdminOrder, 189, "admin_order"),
    RECORD_CASE(VnAdminResult, 190, "admin_result"),
    RECORD_CASE(VnPreference, 204, "preference"),
    RECORD_CASE(VnConfigHash, 51, "config_list"),
    RECORD_CASE(VnConfigList, 51, "config_list"),
    RECORD_CASE(VnLog, 36, "log"),
    RECORD_CASE(VnLogList, 37, "log_list"),
    RECORD_CASE(VnHistory, 34, "history"),
    RECORD_CASE(VnHistoryList, 35, "history_list"),
    RECORD_CASE(VnDuty, 44, "duty"),
    RECORD_CASE(VnDutyList, 45, "duty_list"),
    RECORD_CASE(VnAssignment, 25, "assignment"),
    RECORD_CASE(VnAssignmentList, 26, "assignment_list"),
    RECORD_CASE(VnJobStats, 42, "job_stats"),
    RECORD_CASE(VnAccess, 95, "access"),
    RECORD_CASE(VnAccessList, 96, "access_list"),
    RECORD_CASE(VnGroupAccess, 101, "group_access"),
    RECORD_CASE(VnGroupAccessList, 102, "group_access_list"),
    RECORD_CASE(VnPassword, 182, "password"),
    RECORD_CASE(VnPasswordList, 183, "password_list"),
    RECORD_CASE(VnDomain, 62, "domain"),
    RECORD_CASE(VnReport, 43, "report"),
    RECORD_CASE(VnEvent, 16, "event"),
    RECORD_CASE(VnEventList, 17, "event_list"),
    RECORD_CASE(VnSubscription, 152, "subscription"),
    RECORD_CASE(VnSubscriptionList, 153, "subscription_list"),
    RECORD_CASE(VnDataTable, 38, "data_table"),
    RECORD_CASE(VnDataTableList, 39, "data_table_list"),
    RECORD_CASE(VnRequest, 93, "request"),
    RECORD_CASE(VnRequestList, 94, "request_list"),
    RECORD_CASE(VnOperation, 132, "operation_id_list"),
    RECORD_CASE(VnSync, 171, "sync"),
    RECORD_CASE(VnDbField, 201, "db_field"),
    RECORD_CASE(VnDbRow, 202, "db_row"),
    RECORD_CASE(VnDbRows, 203, "db_rows"),
    RECORD_CASE(VnJobIdHash, 174, "job_id_hash"),
};

} // namespace

// Runs roundTrip() once per table row. The rows are named after their classes, so a failure names
// the record and a single class can be run by itself.
class TestVnRecordRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        // Passes the row's position and not the row itself, because an int needs no metatype
        // declaration to be used as a test column.
        QTest::addColumn<int>("index");
        // std::size is unsigned; the cast keeps the comparison with i between signed values.
        for (int i = 0; i < int(std::size(kRecordCases)); ++i)
            QTest::newRow(kRecordCases[i].name) << i;
    }

    // A record with every field set decodes, from its binary and from its text form, into a
    // new record with the same values, which encodes to the same bytes.
    void roundTrip()
    {
        QFETCH(int, index);
        const RecordCase& c = kRecordCases[index];
        std::unique_ptr<VnPack> filled = c.makeFilled(true);
        // Id and type name are compared with literals from the table. A round trip alone would not
        // notice a changed id, as long as both directions used the new one.
        QCOMPARE(filled->classId(), c.classId);
        QCOMPARE(QByteArray(filled->typeName().constData()), QByteArray(c.typeName));

        const QByteArray bytes = bytesOf(*filled);
        std::unique_ptr<VnPack> blank = c.makeDefault();
        // Guards the checks that follow: if the filler set nothing, a decoder that dropped each
        // field would still pass them.
        QVERIFY2(bytesOf(*blank) != bytes, "the filler left the record at its defaults");

        std::unique_ptr<VnPack> fromBinary = c.makeDefault();
        QCOMPARE(fromBinary->decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        // Compares the values before the bytes, because a differing list entry tells more about
        // the fault than two unequal byte arrays.
        QCOMPARE(c.flatten(*fromBinary), c.flatten(*filled));
        // Encoding the decoded record again also catches differences in the wire form that the
        // flattened values do not show.
        QCOMPARE(bytesOf(*fromBinary), bytes);

        // The text form cannot carry a password, so this half starts from a record with empty ones
        // and compares against that record, not against the one used for the binary form.
        std::unique_ptr<VnPack> withoutPasswords = c.makeFilled(false);
        std::unique_ptr<VnPack> fromText = c.makeDefault();
        QVERIFY(fromText->decodeFromText(withoutPasswords->encodeToText()));
        QCOMPARE(c.flatten(*fromText), c.flatten(*withoutPasswords));
        QCOMPARE(bytesOf(*fromText), bytesOf(*withoutPasswords));
    }
};

// No application object is created, so the record classes tested here have to work without one.
QTEST_APPLESS_MAIN(TestVnRecordRoundTrip)
#include "tst_vnrecordroundtrip.moc"
