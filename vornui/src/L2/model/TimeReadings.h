#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// One reading of each time value, for the job lists and every pane that shows it.
namespace model {

// A span of time, never below 0: the farm's clock may run ahead of this machine's.
QString spanText(qint64 seconds);
// From start to end (now, while the item runs).
QString elapsedText(const QDateTime& start, const QDateTime& end);
// How an ETA as the lists keep it reads (type::list::etaOf): a positive number of seconds as a
// span, anything else "--".
QString etaText(const QVariant& eta);

} // namespace model
