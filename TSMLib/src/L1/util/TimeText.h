#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace util {

// The farm's zero time, in seconds since the Unix epoch: a time the farm never set.
constexpr qint64 FARM_UNSET_TIME = 946702800;

// "hh:mm:ss ap" for a time of today, "--" for the farm's unset time, else the date as well.
QString formatTimestamp(const QDateTime& dateTime);
// Age bucket of a date-time ("< 1 hour ago", "> 1 day"); the fallback for any other value.
QString relativeTimeText(const QVariant& value, const QString& fallback);
// "42s", "01:05" or "01:02:05".
QString formatDuration(qint64 seconds);
// Reads what formatTimestamp writes and shorter forms of it; invalid when no form fits.
QDateTime parseDateTime(const QString& text);

} // namespace util
