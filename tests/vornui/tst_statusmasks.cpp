/*
 * Pins the two tables that turn job status and worker state names into bit numbers. Data rows
 * check each expected name, and a last test checks the table sizes, so a name added to either
 * table fails here until the expectations follow. No GUI is needed.
 */
#include "model/JobStatusMask.h"
#include "model/WorkerStateMask.h"

#include <QtTest>

class TestStatusMasks : public QObject
{
    Q_OBJECT

private slots:
    void jobStatusBits_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("bit");
        // Several names may share a bit: "killed", "dying" and "exiting" all give 2. Each name
        // becomes its own row.
        const QList<QPair<QStringList, int>> groups = {
            {{"complete"}, 0},
            {{"failed", "badlogin", "warning"}, 1},
            {{"killed", "dying", "exiting"}, 2},
            {{"pending", "registering"}, 3},
            {{"blocked", "suspended", "paused", "waiting"}, 4},
            {{"running"}, 5}};
        for (const auto& group : groups)
            for (const QString& status : group.first)
                QTest::newRow(qPrintable(status)) << status << group.second;
    }

    void jobStatusBits()
    {
        QFETCH(QString, status);
        QFETCH(int, bit);
        // The fallback is -1 because 0 is a real answer, the bit of "complete".
        QCOMPARE(model::JobStatusMask::statusMap().value(status, -1), bit);
    }

    void workerStateBits_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("bit");
        // The position is the expected bit, "running" 0 up to "stale" 6, so reordering this list
        // changes the test.
        const QStringList states = {"running", "idle",        "locked", "panic",
                                    "down",    "registering", "stale"};
        for (int bit = 0; bit < states.size(); ++bit)
            QTest::newRow(qPrintable(states.at(bit))) << states.at(bit) << bit;
    }

    void workerStateBits()
    {
        QFETCH(QString, state);
        QFETCH(int, bit);
        QCOMPARE(model::WorkerStateMask::stateMap().value(state, -1), bit);
    }

    void mapsHoldNothingElse()
    {
        // The groups above add up to 1 + 3 + 3 + 2 + 4 + 1 = 14 names.
        QCOMPARE(model::JobStatusMask::statusMap().size(), 14);
        QCOMPARE(model::WorkerStateMask::stateMap().size(), 7);
        // Names are matched exactly.
        QVERIFY(!model::WorkerStateMask::stateMap().contains("Running"));
        // The trailing space counts: names are not trimmed before the lookup.
        QVERIFY(!model::JobStatusMask::statusMap().contains("complete "));
        QCOMPARE(model::JobStatusMask::statusMap(), model::JobStatusMask::createStatusMap());
        QCOMPARE(model::WorkerStateMask::stateMap(), model::WorkerStateMask::createStateMap());
    }
};

QTEST_GUILESS_MAIN(TestStatusMasks)
#include "tst_statusmasks.moc"
