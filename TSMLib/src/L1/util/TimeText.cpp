/*
 * Turns times into short display texts and typed text back into date-times. formatTimestamp and
 * parseDateTime share the format constants below, so what one writes with a full date or a time of
 * today the other reads back. relativeTimeText looks a distance up in a table of age buckets
 * instead of formatting it. Except for formatDuration, the results depend on the clock at the
 * moment of the call, and nothing is kept between calls.
 */
#include "util/TimeText.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QTime>

namespace util {

namespace {

const QString kTimeOfDayFormat = QStringLiteral("hh:mm:ss ap");
const QString kFullTimestampFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss ap");

struct AgeBucket
{
    qint64 below; // seconds; the last bucket has no upper bound
    const char* pastText;
    const char* futureText;
};

// Distances are never negative, so this mark cannot be mistaken for a real bound.
constexpr qint64 kNoBound = -1;

// The future texts are the established column texts, singular forms included.
constexpr AgeBucket kAgeBuckets[] = {
    {60, "< 1 minute ago", "> 1 minute"},    {1800, "< 30 minutes ago", "> 30 minutes"},
    {3600, "< 1 hour ago", "> 1 hour"},      {21600, "< 6 hours ago", "> 6 hours"},
    {43200, "< 12 hours ago", "> 12 hours"}, {86400, "< 1 day ago", "> 1 day"},
    {172800, "< 2 days ago", "> 2 days"},    {432000, "< 5 days ago", "> 5 days"},
    {604800, "< 1 week ago", "> 1 week"},    {1209600, "< 2 weeks ago", "> 2 week"},
    {2678400, "< 1 month ago", "> 1 month"}, {8035200, "< 3 months ago", "> 3 month"},
    {kNoBound, "< 1 year ago", "> 1 year"},
};

// Pads with zeros to two digits; longer numbers keep all their digits, so 100 hours read
// "100:00:00".
QString twoDigits(qint64 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatTimestamp(const QDateTime& dateTime)
{
    // Written with the C locale's am/pm, the texts parseDateTime reads back.
    if (dateTime.date() == QDate::currentDate())
        return QLocale::c().toString(dateTime, kTimeOfDayFormat);
    // Compared in epoch seconds, so the time zone the date-time carries makes no difference.
    if (dateTime.toSecsSinceEpoch() == FARM_UNSET_TIME)
        return QStringLiteral("--");
    return QLocale::c().toString(dateTime, kFullTimestampFormat);
}

QString relativeTimeText(const QVariant& value, const QString& fallback)
{
    if (value.userType() != QMetaType::QDateTime)
        return fallback;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 then = value.toDateTime().toSecsSinceEpoch();
    const bool past = then < now;
    const qint64 distance = past ? now - then : then - now;
    // The first bound above the distance wins, so the table must stay in ascending order with the
    // unbounded bucket last. A time 90 seconds ago fails 60 and passes 1800, giving "< 30 minutes
    // ago"; exactly 60 seconds also falls into that second bucket.
    for (const AgeBucket& bucket : kAgeBuckets) {
        if (bucket.below == kNoBound || distance < bucket.below)
            return QString::fromLatin1(past ? bucket.pastText : bucket.futureText);
    }
    return fallback; // not reached: the last bucket has no bound
}

QString formatDuration(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(twoDigits(seconds / 60), twoDigits(seconds % 60));
    // For 3725 seconds: 3725 / 3600 is 1, the remaining 125 / 60 is 2, and 3725 % 60 is 5, giving
    // "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(seconds / 3600), twoDigits(seconds % 3600 / 60), twoDigits(seconds % 60));
}

QDateTime parseDateTime(const QString& text)
{
    QString lowered = text.toLower();
    // "10:30pm" reads like "10:30 pm".
    for (const QString& marker : {QStringLiteral("am"), QStringLiteral("pm")}) {
        if (!lowered.contains(QLatin1Char(' ') + marker))
            lowered.replace(marker, QLatin1Char(' ') + marker);
    }

    // Each format must fit the whole text, so a bare date fails the first one and goes on to the
    // date-only forms, which give midnight.
    for (const QString& format :
         {kFullTimestampFormat, QStringLiteral("yyyy/MM/dd"), QStringLiteral("yy/MM/dd")}) {
        const QDateTime parsed = QDateTime::fromString(lowered, format);
        if (parsed.isValid())
            return parsed;
    }

    // The parser reads a month and day as a date of 1900, so 02/29 never passes.
    const QDate monthAndDay = QDate::fromString(lowered, QStringLiteral("MM/dd"));
    if (monthAndDay.isValid()) {
        // The typed text has no year, so the current one is put in: "03/15" means midnight on
        // March 15 of this year.
        const QDate date(QDate::currentDate().year(), monthAndDay.month(), monthAndDay.day());
        return QDateTime(date, QTime(0, 0));
    }

    // "h" takes the single-digit hours that "hh" refuses. Parts left out count as zero, so "5 pm"
    // is 17:00:00.
    static const QStringList timeFormats = {
        QStringLiteral("hh:mm:ss ap"), QStringLiteral("h:mm:ss ap"), QStringLiteral("hh:mm ap"),
        QStringLiteral("h:mm ap"),     QStringLiteral("hh ap"),      QStringLiteral("h ap")};
    for (const QString& format : timeFormats) {
        const QTime time = QTime::fromString(lowered, format);
        if (time.isValid()) {
            // Only the clock part is replaced; the date stays today's, matching the date-less text
            // formatTimestamp writes.
            QDateTime today = QDateTime::currentDateTime();
            today.setTime(time);
            return today;
        }
    }
    return QDateTime();
}

} // namespace util
