/*
 * Checks the records that carry results and administration orders, mainly where several members
 * share one field number. Messages are put together by hand with WireBuilder and decoded, which
 * allows field orders that the encoder itself does not produce. Records are then encoded again,
 * and the list of their field numbers shows the order in which they are written. One slot covers
 * moving the contents of one result into another, which works on the objects in memory without
 * encoding.
 */
#include "WireBuilder.h"

#include "VnAdminOrder.h"
#include "VnAdminResult.h"
#include "VnFault.h"
#include "VnPreference.h"
#include "VnResult.h"

#include <QtTest>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

// Two default items are enough, because the tests look only at how many arrive.
VnWorkIdList workIds()
{
    VnWorkIdList list;
    list.append(new VnWorkId);
    list.append(new VnWorkId);
    return list;
}

VnHostnameList hostnames()
{
    VnHostnameList list;
    list.append(new VnHostname("render01"));
    return list;
}

// Keeps the given order, which lets a test check a single position after decoding.
VnJobIdList jobIds(std::initializer_list<int> ids)
{
    VnJobIdList list;
    for (int id : ids)
        list.append(new VnJobId(id));
    return list;
}

} // namespace

class TestVnResult : public QObject
{
    Q_OBJECT

private slots:
    void faultSharedNumber_data()
    {
        QTest::addColumn<bool>("hostsFirst");
        QTest::newRow("agenda items first") << false;
        QTest::newRow("workers first") << true;
    }

    // Field 3 holds either list; the class id inside picks the member, in either
    // order, and fields after them are still read.
    void faultSharedNumber()
    {
        QFETCH(bool, hostsFirst);
        VnError error;
        error.setNumber(3061);
        VnWorkIdList works = workIds();
        VnHostnameList hosts = hostnames();
        VnJobIdList jobs = jobIds({7, 8});
        WireBuilder body;
        body.objectField(1, error);
        if (hostsFirst)
            body.objectField(3, hosts).objectField(3, works);
        else
            body.objectField(3, works).objectField(3, hosts);
        // Field 2 comes after both lists on purpose: it is read only if the decoder gets past the
        // two uses of number 3 intact.
        body.objectField(2, jobs);
        const QByteArray bytes = body.message();

        VnFault fault;
        QCOMPARE(fault.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        QCOMPARE(fault.error().number(), 3061);
        QCOMPARE(fault.workIdList().count(), 2);
        QCOMPARE(fault.hostnameList().count(), 1);
        QCOMPARE(fault.jobIdList().count(), 2);
        QCOMPARE(fault.jobIdList().at(1)->id(), 8);

        // Written in its own order: 1, 2, then the agenda items and the workers
        // under 3.
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(fault)), (QList<int>{1, 2, 3, 3}));
        const QByteArray form = text(fault.encodeToText());
        QVERIFY(form.indexOf("<work_id_list>") < form.indexOf("<hostname_list>"));
    }

    // A job id list under number 3 matches neither of the two classes accepted there. Decoding
    // places nothing from it and stops, so the job ids that follow under field 2, which would be
    // valid by themselves, are not read either.
    void faultForeignClassDropsRest()
    {
        VnJobIdList foreign = jobIds({1});
        VnJobIdList jobs = jobIds({5});
        const QByteArray bytes =
            WireBuilder().objectField(3, foreign).objectField(2, jobs).message();
        VnFault fault;
        fault.decode(bytes.constData(), bytes.size());
        QCOMPARE(fault.workIdList().count(), 0);
        QCOMPARE(fault.hostnameList().count(), 0);
        QCOMPARE(fault.jobIdList().count(), 0);
    }

    void adminResultUserList()
    {
        VnResult result;
        result.hostnameList().append(new VnHostname("render02"));
        result.callbackIdList().append(new VnCallbackId);
        VnStringList users;
        users.add("alice");
        users.add("bob");
        // Builds the message by hand: the leading integer, the fields of a plain result, and then
        // the user list as one more field 5.
        const QByteArray bytes = WireBuilder().i32(1).bytes + WireBuilder::bodyOf(result) +
                                 WireBuilder().objectField(5, users).bytes;
        VnAdminResult admin;
        QCOMPARE(admin.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        QCOMPARE(admin.userList().count(), 2);
        QCOMPARE(text(*admin.userList().at(1)), QByteArray("bob"));
        QCOMPARE(admin.hostnameList().count(), 1);
        QCOMPARE(admin.callbackIdList().count(), 1);

        // The result's fields come first, the user list last.
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(admin)), (QList<int>{3, 1, 2, 4, 5, 6, 5}));
    }

    void takeMovesElements()
    {
        VnResult mine;
        // This id must be gone afterwards: take() replaces the old contents and does not append to
        // them.
        mine.jobIdList().append(new VnJobId(99));
        VnResult other;
        other.jobIdList().append(new VnJobId(1));
        other.jobIdList().append(new VnJobId(2));
        other.faultList().append(new VnFault);
        other.error().setNumber(3063);
        // Remembers the address, since comparing ids could not tell a moved element from a copied
        // one.
        const VnJobId* first = other.jobIdList().at(0);

        mine.take(other);
        QCOMPARE(mine.jobIdList().count(), 2);
        QCOMPARE(mine.jobIdList().at(0), first); // moved, not copied
        QCOMPARE(mine.jobIdList().at(1)->id(), 2);
        QCOMPARE(mine.faultList().count(), 1);
        QCOMPARE(mine.error().number(), 3063);
        QCOMPARE(other.jobIdList().count(), 0);
        QCOMPARE(other.faultList().count(), 0);
        // The lists are emptied by the move, but the error is copied and the source keeps its
        // number.
        QCOMPARE(other.error().number(), 3063);
    }

    void adminOrderSharedNumbers()
    {
        VnAdminOrder order;
        order.setText("lock");
        order.setAction(4);
        order.setUserName("alice");
        order.setUserDomain("studio");
        order.setPassword("secret");
        const QByteArray bytes = WireBuilder::encoded(order);
        // Skips the four bytes of the leading integer, as fieldNumbers() expects to start at a
        // field. Numbers 2 and 3 occur twice: the first three fields count 1, 2, 3, and the fields
        // after them start again at 2.
        QCOMPARE(fieldNumbers(bytes.mid(4)), (QList<int>{1, 2, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

        VnAdminOrder decoded;
        decoded.decode(bytes.constData(), bytes.size());
        QCOMPARE(text(decoded.text()), QByteArray("lock"));
        QCOMPARE(decoded.action(), 4);
        // The value was not set, so it must still be 0. Together with the checks around it, this
        // shows that fields with the same number did not end up in each other's members.
        QCOMPARE(decoded.value(), 0);
        QCOMPARE(text(decoded.userName()), QByteArray("alice"));
        QCOMPARE(text(decoded.userDomain()), QByteArray("studio"));

        const QByteArray form = text(order.encodeToText());
        // The text form keeps the same sequence as the wire form, with the order's text under the
        // digit 2 ahead of the named elements.
        QVERIFY(form.indexOf("<filter_list>") < form.indexOf("<2>"));
        QVERIFY(form.indexOf("<2>") < form.indexOf("<action>"));
        QVERIFY(form.indexOf("<action>") < form.indexOf("<value>"));
        QVERIFY(form.indexOf("<value>") < form.indexOf("<user_name>"));
    }

    void preferenceDefaults()
    {
        VnPreference preference;
        QVERIFY(!preference.isMandatory());
        // The flag is written even at its default, as 0, and is not left out.
        QVERIFY(text(preference.encodeToText()).contains("<mandate>0</mandate>"));
    }
};

// These tests need no application object, as they only build, encode and decode records.
QTEST_APPLESS_MAIN(TestVnResult)
#include "tst_vnresult.moc"
