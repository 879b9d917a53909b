/*
 * Checks how commands are written to the wire and copied into one another. A plain command's body
 * carries fields 1 to 9, and the modify and bump commands append their own from 10 on, so the
 * tests compare exact bytes or the tail of a body built with WireBuilder. A decode and a copy then
 * show that the values arrive in the receiving object.
 */
#include "WireBuilder.h"

#include "VnBumpCommand.h"
#include "VnCommand.h"
#include "VnModifyCommand.h"

#include <QtTest>

class TestVnCommand : public QObject
{
    Q_OBJECT

private slots:
    void defaultCommand()
    {
        VnCommand command;
        const QByteArray body = WireBuilder::bodyOf(command);
        QCOMPARE(fieldNumbers(body), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QVERIFY(body.contains(WireBuilder()
                                  .charField(5, 1)  // restrictions
                                  .int32Field(6, 0) // limit
                                  .charField(7, 1)  // background
                                  .int32Field(8, 0) // action
                                  .bytes));
    }

    void modifyCommandAppendsJobAndFields()
    {
        VnModifyCommand modify;
        modify.setAction(6);
        VnJob job;
        job.setPriority(70);
        modify.setJob(job);
        modify.fieldList().append(new VnField("priority"));
        const QByteArray body = WireBuilder::bodyOf(modify);
        QCOMPARE(fieldNumbers(body), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

        VnCommand plain;
        plain.setAction(6);
        VnFieldList names;
        names.append(new VnField("priority"));
        // The shared part must be byte for byte what a plain command with the same action writes;
        // the job and the field names may only follow it.
        QCOMPARE(body, WireBuilder::bodyOf(plain) +
                           WireBuilder().objectField(10, job).objectField(11, names).bytes);

        VnModifyCommand decoded;
        const QByteArray bytes = WireBuilder::encoded(modify);
        decoded.decode(bytes.constData(), bytes.size());
        QCOMPARE(decoded.action(), 6);
        QCOMPARE(decoded.job().priority(), 70);
        QCOMPARE(decoded.fieldList().count(), 1);
    }

    void bumpCommandFromCommand()
    {
        VnCommand command;
        command.setAction(9);
        command.setRestrictions(false);
        command.jobIdList().append(new VnJobId(12));
        command.groupList().add("lighting");

        VnBumpCommand bump;
        // This entry is there to be lost: copy() replaces the list, so the count below is 1 and
        // not 2.
        bump.jobIdList().append(new VnJobId(99));
        bump.copy(command);
        bump.setDirection(VnBumpCommand::Down);
        QCOMPARE(bump.action(), 9);
        QVERIFY(!bump.restrictions());
        QCOMPARE(bump.jobIdList().count(), 1);
        QCOMPARE(bump.jobIdList().at(0)->id(), 12);
        // Different pointers show that the id objects were duplicated, so neither command depends
        // on the other's list.
        QVERIFY(bump.jobIdList().at(0) != command.jobIdList().at(0));
        QCOMPARE(bump.groupList().count(), 1);

        const QByteArray body = WireBuilder::bodyOf(bump);
        // Field 10 is still at its default of 0, and Down travels as 2 in field 11.
        QVERIFY(body.endsWith(WireBuilder().int32Field(10, 0).int32Field(11, 2).bytes));
        const QByteArray form(bump.encodeToText().constData());
        QVERIFY(form.indexOf("<callback_id_list>") < form.indexOf("<diff>"));
        QVERIFY(form.indexOf("<diff>") < form.indexOf("<direction>"));
    }
};

QTEST_APPLESS_MAIN(TestVnCommand)
#include "tst_vncommand.moc"
