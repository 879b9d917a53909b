/*
 * Checks records against hand-built wire bytes: decoding fields that share a number, the order in
 * which encoders write fields, default values and a one-byte field. Each test makes its own
 * records, so the tests share no state and can run in any order. Expected bytes come from
 * WireBuilder, and fieldNumbers() turns an encoded body into a list to compare.
 */
#include "WireBuilder.h"

#include "VnAccess.h"
#include "VnDbField.h"
#include "VnDomain.h"
#include "VnEvent.h"
#include "VnGroupAccess.h"
#include "VnOperation.h"
#include "VnReport.h"

#include <QtTest>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

} // namespace

class TestVnAccess : public QObject
{
    Q_OBJECT

private slots:
    // The job filter (string) and the validity (int32) share number 8.
    void accessSharedNumber()
    {
        // The fields come in an order the encoder does not use, with the int32 form of 8 ahead of
        // the string form, so the decoder has to tell the two apart by wire type and not by
        // position.
        const QByteArray bytes = WireBuilder()
                                     .int32Field(8, 1)
                                     .stringField(6, "b")
                                     .stringField(8, "a")
                                     .stringField(1, "alice")
                                     .int32Field(2, 0x41)
                                     .message();
        VnAccess access;
        QCOMPARE(access.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        QCOMPARE(text(access.jobFilter()), QByteArray("a"));
        QCOMPARE(text(access.userFilter()), QByteArray("b"));
        QCOMPARE(access.valid(), 1);
        QCOMPARE(text(access.name()), QByteArray("alice"));
        QCOMPARE(access.access(), 0x41);

        const QByteArray encoded = WireBuilder::bodyOf(access);
        // Number 8 is expected twice, and 5, 7 and 9 appear although the input had none of them.
        // The list cannot show which 8 is which; the byte checks below do.
        QCOMPARE(fieldNumbers(encoded), (QList<int>{5, 8, 6, 1, 2, 7, 9, 8}));
        QVERIFY(encoded.contains(WireBuilder().stringField(8, "a").bytes));
        QVERIFY(encoded.contains(WireBuilder().stringField(6, "b").bytes));
        QVERIFY(encoded.endsWith(WireBuilder().int32Field(8, 1).bytes));

        const QByteArray form = text(access.encodeToText());
        QVERIFY(form.contains("<sudo_job_filter>a</sudo_job_filter>"));
        QVERIFY(form.contains("<sudo_user_filter>b</sudo_user_filter>"));
        QVERIFY(form.contains("<valid>1</valid>"));
    }

    void fieldOrders()
    {
        VnGroupAccess group;
        QCOMPARE(group.valid(), 1);
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(group)), (QList<int>{5, 1, 2, 3, 4}));
        VnReport report;
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(report)), (QList<int>{2, 1, 3, 4}));
        VnEvent event;
        QCOMPARE(fieldNumbers(WireBuilder::bodyOf(event)),
                 (QList<int>{1, 11, 2, 3, 4, 8, 7, 5, 6, 9, 10, 12, 13}));
    }

    void defaults()
    {
        QCOMPARE(VnDomain().id(), -1);
        const VnDomain named("studio", "east");
        // Giving a name and region does not assign an id.
        QCOMPARE(named.id(), -1);
        QCOMPARE(text(named.name()), QByteArray("studio"));
        QCOMPARE(text(named.region()), QByteArray("east"));

        VnDbField field;
        QCOMPARE(text(field.data()), QByteArray("0"));
        const VnEvent event;
        QCOMPARE(event.category(), 4);
        QCOMPARE(event.interval(), -1);
    }

    void operationRestrictionsByte()
    {
        VnOperation operation;
        QCOMPARE(text(operation.typeName()), QByteArray("operation_id_list"));
        const QByteArray body = WireBuilder::bodyOf(operation);
        QCOMPARE(fieldNumbers(body), (QList<int>{1, 3, 2, 5, 6}));
        // Searching for both fields as one run of 5 + 8 = 13 bytes also proves that they are
        // adjacent and that field 5 has a one-byte payload.
        QVERIFY(body.contains(WireBuilder().charField(5, 1).int32Field(6, 0).bytes));
    }
};

QTEST_APPLESS_MAIN(TestVnAccess)
#include "tst_vnaccess.moc"
