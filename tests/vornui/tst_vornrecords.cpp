// The supervisor records: keys, checked downcasts, defaults, meta types and the value order
// of grouping levels.
#include "supervisor/record/RecordMetaTypes.h"
#include "supervisor/record/VariantLessThan.h"

#include <QtTest>

using namespace type;

class TestVornRecords : public QObject
{
    Q_OBJECT

private slots:
    void keysAndDowncasts()
    {
        VornJob job;
        job.numericId = 7;
        VornWorker worker;
        // The worker's name is the text "7" while the job's number is 7, so the two keys would
        // print alike. The type checks at the end show that they still differ: an int for the job,
        // a QString for the worker.
        worker.name = QStringLiteral("7");
        VornElement& asJobElement = job;
        VornElement& asWorkerElement = worker;
        QCOMPARE(asJobElement.asJob(), &job);
        QVERIFY(!asJobElement.asWorker());
        QCOMPARE(asWorkerElement.asWorker(), &worker);
        QVERIFY(!asWorkerElement.asJob());
        QCOMPARE(asJobElement.id().userType(), int(QMetaType::Int));
        QCOMPARE(asWorkerElement.id().userType(), int(QMetaType::QString));
    }

    void defaults()
    {
        const VornJob job;
        QVERIFY(job.timeStart.isNull() && job.eta.isNull() && job.timeSubmit.isNull());
        QCOMPARE(job.averageTime, 0.0);
        QCOMPARE(job.todoTally.total + job.cpusTally.assigned + job.pgrp + job.todo, 0);
        QVERIFY(job.name.isEmpty() && job.agenda.isEmpty() && job.reservations.isEmpty());
        const VornWorker worker;
        QVERIFY(worker.lastContact.isNull() && worker.version.isEmpty());
        QCOMPARE(worker.memoryUsed + worker.majorVersion + worker.numericId, 0);
        const VornWork work;
        QVERIFY(!work.done && !work.complete && work.subId == 0);
        const VornItemData item;
        QVERIFY(!item.element && item.values.isEmpty());
        QCOMPARE(item.kind, 0);
    }

    // Copies share nothing that an edit of one could change in the other.
    void copiesAreValues()
    {
        VornJob job;
        job.agenda.append(VornWork());
        job.agenda[0].name = QStringLiteral("1");
        // The edit goes through the copy's own first entry, so job must still read "1" there and
        // keep its average of 0.0.
        VornJob copy = job;
        copy.agenda[0].name = QStringLiteral("2");
        copy.averageTime = 3;
        QCOMPARE(job.agenda.at(0).name, QStringLiteral("1"));
        QCOMPARE(job.averageTime, 0.0);
    }

    void metaTypes()
    {
        registerRecordMetaTypes();
        // Lookup by text finds a type only under the exact name it was registered with, namespace
        // included; an unknown name gives UnknownType. The loop has to follow
        // registerRecordMetaTypes().
        for (const char* name : {"type::VornWork", "type::VornSubJob", "type::VornCallback",
                                 "type::VornPackage", "type::VornStatusTally", "type::VornJob",
                                 "type::VornWorker", "type::VornItemModelData"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
        // The name must lead to the same id as the C++ type, or a value stored by one route could
        // not be read back by the other.
        QCOMPARE(QMetaType::type("type::VornItemModelData"), qMetaTypeId<VornItemModelData>());

        VornItemModelData data;
        VornItemData item;
        auto job = std::make_shared<VornJob>();
        job->numericId = 3;
        item.element = job;
        data.insert(job->id(), item);
        const QVariant carried = QVariant::fromValue(data);
        const auto back = carried.value<VornItemModelData>();
        // The literal 3 becomes an int key equal to job->id(). Comparing the pointers shows that
        // the trip through QVariant shares the record instead of cloning it.
        QCOMPARE(back.value(3).element.get(), job.get());
    }

    void variantLessThan_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("less");
        const QDateTime early(QDate(2020, 1, 1), QTime(10, 0));
        QTest::newRow("date-times") << QVariant(early) << QVariant(early.addSecs(1)) << true;
        QTest::newRow("date-times equal") << QVariant(early) << QVariant(early) << false;
        QTest::newRow("times") << QVariant(QTime(9, 0)) << QVariant(QTime(10, 0)) << true;
        // As texts "10" would come before "9", so true is possible only when the values are
        // compared as numbers.
        QTest::newRow("numbers, not texts") << QVariant(9) << QVariant(10) << true;
        // Two texts that both read as numbers follow the numeric order as well.
        QTest::newRow("numeric texts") << QVariant("9") << QVariant("10") << true;
        QTest::newRow("doubles") << QVariant(1.5) << QVariant(1.25) << false;
        QTest::newRow("texts") << QVariant("abc") << QVariant("abd") << true;
        // a's type alone decides: "abc" against "5" as texts, 5 against "abc" as 0
        QTest::newRow("text vs number") << QVariant("abc") << QVariant(5) << false;
        QTest::newRow("number vs text") << QVariant(5) << QVariant("abc") << false;
        // The text counts as 0 here, and -1 is less than 0; with 5 on the left the same rule gives
        // false.
        QTest::newRow("negative vs text") << QVariant(-1) << QVariant("abc") << true;
        QTest::newRow("unset time text") << QVariant("--") << QVariant(early) << true;
    }

    void variantLessThan()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, less);
        // The namespace is required: inside the class the plain name means this test slot, which
        // hides the free function.
        QCOMPARE(type::variantLessThan(a, b), less);
    }
};

// No application object is created, so the cases here must do without widgets and an event loop.
QTEST_APPLESS_MAIN(TestVornRecords)
#include "tst_vornrecords.moc"
