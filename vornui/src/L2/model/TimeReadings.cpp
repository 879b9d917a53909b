/*
 * Turns second counts, date pairs and ETA values into display text through spanText(), which
 * raises negative spans to 0.
 */
#include "model/TimeReadings.h"

#include "supervisor/record/ListTable.h"
#include "util/TimeText.h"

namespace model {

QString spanText(qint64 seconds)
{
    return util::formatDuration(qMax<qint64>(0, seconds));
}

QString elapsedText(const QDateTime& start, const QDateTime& end)
{
    // Integer division drops the fraction: 1999 ms reads as 1 second.
    return spanText(start.msecsTo(end) / 1000);
}

QString etaText(const QVariant& eta)
{
    bool isNumber = false;
    const double seconds = eta.toDouble(&isNumber);
    return isNumber && seconds > 0 ? spanText(qint64(seconds)) : type::list::kUnsetText;
}

} // namespace model
