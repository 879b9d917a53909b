/*
 * Tests of the small value types for time, status, state, status counts and reservations. The
 * numeric codes and their names are pinned as tables, together with the sums and flags derived
 * from them. The time zone is set once before the other slots, because the expected date texts
 * hold for UTC. The tally slot also goes through the text and binary encodings, and the
 * reservation slots cover one parsed item first, then a hash built from a list of them.
 */
#include "VnReservation.h"
#include "VnReservationHash.h"
#include "VnState.h"
#include "VnStatus.h"
#include "VnStatusTally.h"
#include "VnTime.h"

#include <QtTest>

#include <ctime>

namespace {

// Copies by length into a type that QCOMPARE can print. Inside timeTexts() a local variable hides
// this name, hence the leading :: there.
QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

} // namespace

class TestVnTime : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before the first test.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        // Changing the variable is not enough by itself; tzset() makes the C library take up the
        // new zone.
        tzset();
    }

    void timeTexts_data()
    {
        QTest::addColumn<int>("unixTime");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("weekday");
        QTest::addColumn<int>("hour");
        // The value counts seconds from Unix time 946702800, which is 5:00:00 UTC on Jan 1, 2000.
        // Zero prints as None, yet weekday and hour are still worked out from it.
        QTest::newRow("epoch is no time")
            << 946702800 << 0 << QByteArray("None") << QByteArray("Sat") << 5;
        QTest::newRow("one second after")
            << 946702801 << 1 << QByteArray("Jan 1, 2000 5:00:01") << QByteArray("Sat") << 5;
        // 1615107902 - 946702800 = 668405102. Hours are written without a leading zero, minutes
        // and seconds with one.
        QTest::newRow("afternoon") << 1615107902 << 668405102 << QByteArray("Mar 7, 2021 9:05:02")
                                   << QByteArray("Sun") << 9;
        // Weekday names are not cut to one length: Tues and Thurs stand beside Sat and Sun.
        QTest::newRow("tuesday evening")
            << 1700000000 << 753297200 << QByteArray("Nov 14, 2023 22:13:20") << QByteArray("Tues")
            << 22;
        QTest::newRow("thursday") << 1704326400 << 757623600 << QByteArray("Jan 4, 2024 0:00:00")
                                  << QByteArray("Thurs") << 0;
        // A negative value is an ordinary time, 100 seconds before the epoch; only zero itself
        // reads as None.
        QTest::newRow("before the epoch")
            << 946702700 << -100 << QByteArray("Jan 1, 2000 4:58:20") << QByteArray("Sat") << 4;
    }

    void timeTexts()
    {
        QFETCH(int, unixTime);
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, weekday);
        QFETCH(int, hour);
        VnTime time;
        time.setUnixTime(unixTime);
        QCOMPARE(time.value(), value);
        QCOMPARE(time.unixTime(), unixTime);
        QCOMPARE(::text(time.toString()), text);
        QCOMPARE(::text(time.weekdayName()), weekday);
        QCOMPARE(time.hour(), hour);
    }

    void unixTimeWrapsIn32Bits()
    {
        VnTime time;
        time.setValue(INT32_MAX);
        // The sum 3094186447 does not fit an int32 and wraps to -1200780849. It is formed in
        // unsigned numbers because signed overflow is undefined in C++.
        QCOMPARE(time.unixTime(), int32_t(uint32_t(INT32_MAX) + 946702800u));
        time.setUnixTime(INT32_MIN);
        // The opposite direction wraps as well: 2147483648 - 946702800 gives 1200780848, a
        // positive value for a negative Unix time.
        QCOMPARE(time.value(), int32_t(uint32_t(INT32_MIN) - 946702800u));
    }

    void setNowFollowsTheClock()
    {
        // No offset file in this process's private folder: the system clock as it is.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // The folder goes away when this slot ends, but the variable stays set for the rest of the
        // process.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The clock may tick between two readings, so the result is held between one taken before
        // and one taken after.
        const int32_t before = int32_t(std::time(nullptr));
        VnTime now;
        now.setNow();
        const int32_t after = int32_t(std::time(nullptr));
        QVERIFY(now.unixTime() >= before && now.unixTime() <= after);
    }

    void statusNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("finished");
        // In these rows a status is unfinished exactly when bit 0x100 is set: 336 is 0x150 and has
        // it, 48 is 0x30 and has not. Name and finished flag are independent, since 0x101 has no
        // name but still counts as unfinished.
        const struct
        {
            int code;
            const char* name;
            bool finished;
        } rows[] = {{0, "none", true},           {5, "saved", true},      {16, "complete", true},
                    {17, "none", true},          {21, "warning", true},   {32, "failed", true},
                    {48, "killed", true},        {261, "dying", false},   {262, "exiting", false},
                    {265, "registering", false}, {272, "blocked", false}, {293, "paused", false},
                    {304, "suspended", false},   {320, "pending", false}, {323, "waiting", false},
                    {325, "badlogin", false},    {336, "running", false}, {0x101, "none", false},
                    {0x200, "none", true}};
        // Rows are labelled by code because several of them share the name "none".
        for (const auto& row : rows)
            QTest::newRow(QByteArray::number(row.code).constData())
                << row.code << QByteArray(row.name) << row.finished;
    }

    void statusNames()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, name);
        QFETCH(bool, finished);
        const VnStatus status(code);
        QCOMPARE(text(status.name()), name);
        QCOMPARE(status.isFinished(), finished);
        // Complete is narrower than finished: failed and killed are finished, but only 16 is
        // complete.
        QCOMPARE(status.isComplete(), code == 16);
    }

    void stateNames()
    {
        // Codes without a name, such as 256, read as "none" just like 0.
        const struct
        {
            int code;
            const char* name;
        } rows[] = {{0, "none"},        {1, "active"}, {2, "panic"},
                    {3, "registering"}, {257, "down"}, {256, "none"}};
        for (const auto& row : rows) {
            const VnState state(row.code);
            QCOMPARE(text(state.name()), QByteArray(row.name));
            QCOMPARE(state.isActive(), row.code == 1);
        }
    }

    void tallyFieldsAndSums()
    {
        // running 1, blocked 2, complete 4, pending 8, suspended 16, failed 32, killed 64,
        // waiting 128, unknown 256, warning 512, badlogin 1024
        VnStatusTally tally;
        // Each count is a different power of two, so a sum tells exactly which fields went into
        // it.
        QVERIFY(tally.decodeFromText("<running>1</running>\n<blocked>2</blocked>\n"
                                     "<complete>4</complete>\n<pending>8</pending>\n"
                                     "<suspended>16</suspended>\n<failed>32</failed>\n"
                                     "<killed>64</killed>\n<waiting>128</waiting>\n"
                                     "<unknown>256</unknown>\n<warning>512</warning>\n"
                                     "<badlogin>1024</badlogin>\n"));
        // The sum is 155. Blocked, pending and waiting count as active next to running and
        // suspended.
        QCOMPARE(tally.active(), 1 + 8 + 16 + 128 + 2);
        // Blocked and pending are left out here, which gives 145.
        QCOMPARE(tally.assigned(), 1 + 16 + 128);
        // Warnings count as done: 4 + 32 + 64 + 512 = 612. Unknown and badlogin are in none of the
        // three sums.
        QCOMPARE(tally.done(), 4 + 32 + 64 + 512);
        QCOMPARE(tally.unknown(), 256);
        QCOMPARE(tally.badlogin(), 1024);

        tally.encode();
        const QByteArray bytes(tally.data(), tally.size());
        // Four leading bytes, then eleven fields of eight bytes: a 4-byte header and a 4-byte
        // value.
        QCOMPARE(bytes.size(), 4 + 11 * 8);
        // running is field 0, badlogin field 10
        QCOMPARE(bytes.mid(4, 8), QByteArray::fromHex("0000000100000001"));
        QCOMPARE(bytes.right(8), QByteArray::fromHex("000A000100000400"));

        // The source has been decoded and encoded by now; its copy must carry the counts
        // themselves.
        VnStatusTally copy(tally);
        QCOMPARE(copy.done(), tally.done());
        QCOMPARE(copy.warning(), 512);
    }

    void reservationTexts_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("kindName");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("greediness");
        QTest::addColumn<int>("maximum");
        // Greediness tells how the amount was written: 0 for a plain number, -1 for a plus, -2 for
        // all or a star, -3 for a range. Only a range sets the maximum.
        QTest::newRow("exact") << QByteArray("host.processors=2") << 2 << QByteArray("host")
                               << QByteArray("processors") << 2 << 0 << 0;
        QTest::newRow("at least") << QByteArray("host.processors=1+") << 2 << QByteArray("host")
                                  << QByteArray("processors") << 1 << -1 << 0;
        // There is no number to read, so the count is 1; the star in the next row keeps its 3.
        QTest::newRow("all") << QByteArray("host.processors=all") << 2 << QByteArray("host")
                             << QByteArray("processors") << 1 << -2 << 0;
        QTest::newRow("star") << QByteArray("host.processors=3*") << 2 << QByteArray("host")
                              << QByteArray("processors") << 3 << -2 << 0;
        QTest::newRow("range") << QByteArray("host.processors=2-4") << 2 << QByteArray("host")
                               << QByteArray("processors") << 2 << -3 << 4;
        QTest::newRow("range with blanks")
            << QByteArray(" host.memory = 2 - 4 ") << 2 << QByteArray("host")
            << QByteArray("memory") << 2 << -3 << 4;
        // An upper bound of 0 is kept as given and does not turn the range into an exact amount.
        QTest::newRow("zero upper bound")
            << QByteArray("host.processors=2-0") << 2 << QByteArray("host")
            << QByteArray("processors") << 2 << -3 << 0;
        QTest::newRow("global") << QByteArray("global.processors=3") << 3 << QByteArray("global")
                                << QByteArray("processors") << 3 << 0 << 0;
        // For this kind the number in front is used and the rest dropped, so neither greediness
        // nor maximum is set.
        QTest::newRow("global ignores the sign")
            << QByteArray("global.seats=3-9") << 3 << QByteArray("global") << QByteArray("seats")
            << 3 << 0 << 0;
        QTest::newRow("license host")
            << QByteArray("license_host.nuke=1") << 8 << QByteArray("license_host")
            << QByteArray("nuke") << 1 << 0 << 0;
        // An unknown kind ignores its amount: the count is 1, not 5, though the name after the dot
        // is still taken.
        QTest::newRow("unknown kind") << QByteArray("foo.bar=5") << 0 << QByteArray("unknown")
                                      << QByteArray("bar") << 1 << 0 << 0;
        QTest::newRow("unlimited keeps its count")
            << QByteArray("unlimited.x=7") << 1 << QByteArray("unlimited") << QByteArray("x") << 1
            << 0 << 0;
        // A missing amount means 1, while in the next row an amount that is not a number gives 0.
        QTest::newRow("no amount") << QByteArray("host.gpu") << 2 << QByteArray("host")
                                   << QByteArray("gpu") << 1 << 0 << 0;
        QTest::newRow("not a number") << QByteArray("host.gpu=many") << 2 << QByteArray("host")
                                      << QByteArray("gpu") << 0 << 0 << 0;
        QTest::newRow("empty") << QByteArray() << 0 << QByteArray("unknown") << QByteArray() << 1
                               << 0 << 0;
    }

    void reservationTexts()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, kind);
        QFETCH(QByteArray, kindName);
        QFETCH(QByteArray, name);
        QFETCH(int, count);
        QFETCH(int, greediness);
        QFETCH(int, maximum);
        VnReservation reservation;
        reservation.parse(input.constData());
        QCOMPARE(reservation.kind(), kind);
        QCOMPARE(text(reservation.kindName()), kindName);
        QCOMPARE(text(reservation.name()), name);
        QCOMPARE(reservation.count(), count);
        QCOMPARE(reservation.greediness(), greediness);
        QCOMPARE(reservation.maximum(), maximum);
        // The full name is built from the recognised kind and not from the input, so foo.bar=5
        // becomes unknown.bar and an empty text "unknown.".
        QCOMPARE(text(reservation.fullName()), kindName + "." + name);
    }

    void reservationHashReplacesItsContent()
    {
        VnReservationHash hash;
        // Parsed only to be displaced: the next call must drop this entry and not add to it.
        hash.parse("global.old=1");
        hash.parse("host.processors=4, host.memory=100, global.processors=1");
        QCOMPARE(hash.count(), 3);
        // A name that is absent gives a null result, so a caller has to test it before following
        // it.
        QVERIFY(!hash.find("global.old"));
        QCOMPARE(hash.find("host.processors")->count(), 4);
        QCOMPARE(hash.find("host.memory")->count(), 100);
        QCOMPARE(hash.find("global.processors")->kind(), int(VnReservation::Global));
        // An empty text is a valid list of no items and clears the hash.
        hash.parse("");
        QCOMPARE(hash.count(), 0);

        // A later item of the same full name replaces the earlier one.
        hash.parse("host.processors=2, host.processors=6");
        QCOMPARE(hash.count(), 1);
        QCOMPARE(hash.find("host.processors")->count(), 6);
    }
};

QTEST_APPLESS_MAIN(TestVnTime)
#include "tst_vntime.moc"
