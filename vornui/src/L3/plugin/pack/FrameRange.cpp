#include "plugin/pack/FrameRange.h"

#include <QRegularExpression>
#include <QStringList>

namespace plugin::pack {

bool isFrameRange(const QString& range)
{
    static const QRegularExpression part(QStringLiteral("^-?[0-9]+(?:--?[0-9]+)?(?:x([0-9]+))?$"));
    QString compact = range;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    for (const QString& text : compact.split(QLatin1Char(','))) {
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = part.match(text);
        if (!match.hasMatch())
            return false;
        // A step of 0 never moves on.
        const QString step = match.captured(1);
        if (!step.isEmpty() && step.count(QLatin1Char('0')) == step.size())
            return false;
    }
    return true;
}

} // namespace plugin::pack
