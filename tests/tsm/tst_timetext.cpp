/*
 * Pins down how times are turned into text and read back: time stamps, rough distances from now,
 * durations, and the parsing of typed dates. Most tests are tables, where a _data function
 * supplies the rows and the function of the same name runs once for each row. Results that depend
 * on the current time are guarded by reading the clock before and after the call and trying again
 * if it moved. The last test ties both directions together by parsing what the formatter wrote.
 */
#include "util/TimeText.h"

#include <QtTest>

#include <ctime>

class TestTimeText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Rows that start from epoch seconds expect a fixed local clock time, so the zone has to
        // be set before the first conversion. tzset makes the C library take up the changed
        // variable.
        qputenv("TZ", "UTC");
        tzset();
    }

    void formatTimestamp_data();
    void formatTimestamp();
    void relativeTimeText_data();
    void relativeTimeText();
    void relativeTimeTextOfOtherValuesIsTheFallback();
    void formatDuration_data();
    void formatDuration();
    void parseDateTime_data();
    void parseDateTime();
    void parseDateTimeReadsFormattedTimestamps();
};

void TestTimeText::formatTimestamp_data()
{
    // Rows for today give a clock time only: the date is taken when the row runs, so a run
    // across midnight still compares today with today.
    QTest::addColumn<QDateTime>("dateTime");
    // Exactly one of the two inputs is used: a valid time here means today at that time, and an
    // invalid one means that dateTime is taken as it is.
    QTest::addColumn<QTime>("todayAt");
    QTest::addColumn<QString>("expected");

    QTest::newRow("today shows the clock only")
        << QDateTime() << QTime(13, 5, 9) << QStringLiteral("01:05:09 pm");
    QTest::newRow("today after midnight")
        << QDateTime() << QTime(0, 0, 1) << QStringLiteral("12:00:01 am");
    // Same clock time as the first row, so the date in front can only come from the day being
    // another one.
    QTest::newRow("same clock on another day")
        << QDateTime(QDate(2021, 3, 5), QTime(13, 5, 9)) << QTime()
        << QStringLiteral("2021/03/05 01:05:09 pm");
    QTest::newRow("farm's unset time")
        << QDateTime::fromSecsSinceEpoch(util::FARM_UNSET_TIME) << QTime() << QStringLiteral("--");
    // Only the exact unset value gives dashes. One second later is an ordinary time again, and its
    // text shows that the unset value is 05:00:00 on 2000/01/01 in UTC.
    QTest::newRow("a second after the unset time")
        << QDateTime::fromSecsSinceEpoch(util::FARM_UNSET_TIME + 1) << QTime()
        << QStringLiteral("2000/01/01 05:00:01 am");
}

void TestTimeText::formatTimestamp()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QTime, todayAt);
    QFETCH(QString, expected);
    if (!todayAt.isValid()) {
        QCOMPARE(util::formatTimestamp(dateTime), expected);
        return;
    }
    // Should midnight pass between taking the date and formatting, take both again.
    QString formatted;
    for (QDate today = QDate::currentDate();; today = QDate::currentDate()) {
        formatted = util::formatTimestamp(QDateTime(today, todayAt));
        // An unchanged date after the call proves that the formatter also saw this day as today;
        // otherwise the text could carry a date, and the loop goes round again.
        if (QDate::currentDate() == today)
            break;
    }
    QCOMPARE(formatted, expected);
}

void TestTimeText::relativeTimeText_data()
{
    QTest::addColumn<qint64>("offset"); // value minus now, in seconds
    QTest::addColumn<QString>("expected");

    QTest::newRow("1 s ago") << qint64(-1) << QStringLiteral("< 1 minute ago");
    QTest::newRow("59 s ago") << qint64(-59) << QStringLiteral("< 1 minute ago");
    // Each limit belongs to the next bucket: 59 s is still under a minute, while 60 s already
    // reads as under 30 minutes. The rows below test the other limits in the same way.
    QTest::newRow("60 s ago") << qint64(-60) << QStringLiteral("< 30 minutes ago");
    QTest::newRow("1799 s ago") << qint64(-1799) << QStringLiteral("< 30 minutes ago");
    QTest::newRow("1800 s ago") << qint64(-1800) << QStringLiteral("< 1 hour ago");
    QTest::newRow("3600 s ago") << qint64(-3600) << QStringLiteral("< 6 hours ago");
    QTest::newRow("21600 s ago") << qint64(-21600) << QStringLiteral("< 12 hours ago");
    QTest::newRow("43200 s ago") << qint64(-43200) << QStringLiteral("< 1 day ago");
    QTest::newRow("86399 s ago") << qint64(-86399) << QStringLiteral("< 1 day ago");
    QTest::newRow("86400 s ago") << qint64(-86400) << QStringLiteral("< 2 days ago");
    QTest::newRow("172800 s ago") << qint64(-172800) << QStringLiteral("< 5 days ago");
    QTest::newRow("432000 s ago") << qint64(-432000) << QStringLiteral("< 1 week ago");
    QTest::newRow("604800 s ago") << qint64(-604800) << QStringLiteral("< 2 weeks ago");
    QTest::newRow("1209600 s ago") << qint64(-1209600) << QStringLiteral("< 1 month ago");
    // The month limit is 31 days (31 * 86400 = 2678400) and the three-month limit is 93 days
    // (8035200), whatever the calendar says.
    QTest::newRow("2678400 s ago") << qint64(-2678400) << QStringLiteral("< 3 months ago");
    QTest::newRow("8035199 s ago") << qint64(-8035199) << QStringLiteral("< 3 months ago");
    QTest::newRow("8035200 s ago") << qint64(-8035200) << QStringLiteral("< 1 year ago");
    QTest::newRow("100 days ago") << qint64(-100 * 86400) << QStringLiteral("< 1 year ago");
    // The last bucket has no upper end, so even three years ago reads as under a year.
    QTest::newRow("3 years ago") << qint64(-3 * 365 * 86400) << QStringLiteral("< 1 year ago");

    // A distance of zero counts as future, not past. From here on the text names the upper limit
    // of the bucket with a ">" in front, so 10 s ahead gives "> 1 minute".
    QTest::newRow("now") << qint64(0) << QStringLiteral("> 1 minute");
    QTest::newRow("in 10 s") << qint64(10) << QStringLiteral("> 1 minute");
    QTest::newRow("in 60 s") << qint64(60) << QStringLiteral("> 30 minutes");
    QTest::newRow("in 1800 s") << qint64(1800) << QStringLiteral("> 1 hour");
    QTest::newRow("in 3600 s") << qint64(3600) << QStringLiteral("> 6 hours");
    QTest::newRow("in 21600 s") << qint64(21600) << QStringLiteral("> 12 hours");
    QTest::newRow("in 43200 s") << qint64(43200) << QStringLiteral("> 1 day");
    QTest::newRow("in 86400 s") << qint64(86400) << QStringLiteral("> 2 days");
    QTest::newRow("in 172800 s") << qint64(172800) << QStringLiteral("> 5 days");
    QTest::newRow("in 432000 s") << qint64(432000) << QStringLiteral("> 1 week");
    QTest::newRow("in 604800 s") << qint64(604800) << QStringLiteral("> 2 week");
    QTest::newRow("in 1209600 s") << qint64(1209600) << QStringLiteral("> 1 month");
    QTest::newRow("in 2678400 s") << qint64(2678400) << QStringLiteral("> 3 month");
    QTest::newRow("in 8035200 s") << qint64(8035200) << QStringLiteral("> 1 year");
}

void TestTimeText::relativeTimeText()
{
    QFETCH(qint64, offset);
    QFETCH(QString, expected);
    // The buckets are whole seconds of "now": retry when the clock ticked during the call.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Example for offset -59: if the clock moves on by one second before the call reads it,
        // the age becomes 60 s and the text falls into the next bucket.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString text =
            util::relativeTimeText(QDateTime::fromSecsSinceEpoch(before + offset), "fallback");
        // The text may belong to either second, so it is thrown away without being compared.
        if (QDateTime::currentSecsSinceEpoch() != before)
            continue;
        QCOMPARE(text, expected);
        return;
    }
    // Reached only if all five attempts were discarded; without it the row would pass with nothing
    // checked.
    QFAIL("the clock ticked during every attempt");
}

void TestTimeText::relativeTimeTextOfOtherValuesIsTheFallback()
{
    QCOMPARE(util::relativeTimeText(QVariant(), "n/a"), QStringLiteral("n/a"));
    // A string that looks like a date is not parsed, and a plain QDate is not widened to a time:
    // both give the fallback.
    QCOMPARE(util::relativeTimeText(QStringLiteral("2021/03/05"), "n/a"), QStringLiteral("n/a"));
    QCOMPARE(util::relativeTimeText(QDate::currentDate(), "n/a"), QStringLiteral("n/a"));
}

void TestTimeText::formatDuration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << qint64(0) << QStringLiteral("0s");
    QTest::newRow("42") << qint64(42) << QStringLiteral("42s");
    QTest::newRow("59") << qint64(59) << QStringLiteral("59s");
    // Values below zero are not split into minutes, so -100 stays a count of seconds.
    QTest::newRow("negative") << qint64(-100) << QStringLiteral("-100s");
    // From one minute on the unit letter goes and both fields have two digits; from 3600 on an
    // hour field is put in front.
    QTest::newRow("60") << qint64(60) << QStringLiteral("01:00");
    QTest::newRow("125") << qint64(125) << QStringLiteral("02:05");
    QTest::newRow("3599") << qint64(3599) << QStringLiteral("59:59");
    QTest::newRow("3600") << qint64(3600) << QStringLiteral("01:00:00");
    // 3725 = 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("3725") << qint64(3725) << QStringLiteral("01:02:05");
    // Hours are not carried over into days, and the field grows past two digits when it has to, as
    // in the next row.
    QTest::newRow("25 h 1 min 1 s") << qint64(25 * 3600 + 61) << QStringLiteral("25:01:01");
    QTest::newRow("100 h") << qint64(100 * 3600) << QStringLiteral("100:00:00");
}

void TestTimeText::formatDuration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(util::formatDuration(seconds), expected);
}

void TestTimeText::parseDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    const QDate today = QDate::currentDate();
    const QDateTime invalid;
    QTest::newRow("full, upper-case PM")
        << "2021/03/05 10:30:00 PM" << QDateTime(QDate(2021, 3, 5), QTime(22, 30));
    QTest::newRow("full, pm without blank")
        << "2021/03/05 10:30:00pm" << QDateTime(QDate(2021, 3, 5), QTime(22, 30));
    // 12 am is hour 0, not hour 12.
    QTest::newRow("full, 12 am") << "2021/03/05 12:00:01 am"
                                 << QDateTime(QDate(2021, 3, 5), QTime(0, 0, 1));
    QTest::newRow("date") << "2021/03/05" << QDateTime(QDate(2021, 3, 5), QTime(0, 0));
    // Two-digit years are placed in the 1900s, so 21 means 1921.
    QTest::newRow("two-digit year") << "21/03/05" << QDateTime(QDate(1921, 3, 5), QTime(0, 0));
    // The missing year is filled in from the current date, and the missing time becomes midnight.
    QTest::newRow("month and day") << "03/05" << QDateTime(QDate(today.year(), 3, 5), QTime(0, 0));
    // Expected to be invalid in every year, leap years included.
    QTest::newRow("29 February") << "02/29" << invalid;
    // With only a clock time given, the day is today.
    QTest::newRow("time with seconds") << "10:30:15 am" << QDateTime(today, QTime(10, 30, 15));
    QTest::newRow("time with blank") << "10:30 pm" << QDateTime(today, QTime(22, 30));
    QTest::newRow("short hour and minutes") << "9:05am" << QDateTime(today, QTime(9, 5));
    QTest::newRow("hour only") << "10pm" << QDateTime(today, QTime(22, 0));
    // Without am or pm a clock time is refused, even where the hour leaves no doubt.
    QTest::newRow("24-hour clock") << "22:30" << invalid;
    QTest::newRow("month 13") << "13/05" << invalid;
    QTest::newRow("words") << "yesterday" << invalid;
    QTest::newRow("empty") << "" << invalid;
}

void TestTimeText::parseDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = util::parseDateTime(text);
    // Validity is compared first, so a wrongly accepted text fails even though its row has no date
    // to compare with.
    QCOMPARE(parsed.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(parsed, expected);
}

void TestTimeText::parseDateTimeReadsFormattedTimestamps()
{
    const QDateTime earlier(QDate(2019, 11, 30), QTime(23, 59, 58));
    // An earlier day is written with its date, so the full form is what gets parsed. The text
    // stops at whole seconds, which is why neither value has milliseconds.
    QCOMPARE(util::parseDateTime(util::formatTimestamp(earlier)), earlier);
    const QDateTime today(QDate::currentDate(), QTime(7, 8, 9));
    // Today is written as a clock time only, so this works because the parser puts the current
    // date back.
    QCOMPARE(util::parseDateTime(util::formatTimestamp(today)), today);
}

QTEST_MAIN(TestTimeText)
#include "tst_timetext.moc"
