/*
 * Checks and sizes frame ranges by arithmetic, so a huge range costs no more than a small one.
 * frameRangeCount drops blanks, splits at commas, matches each part and adds up what partCount
 * returns. The other two public functions only read its result, where a negative count means
 * refused text and kSaturated means too large to hold.
 */
#include "plugin/pack/FrameRange.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace plugin::pack {

namespace {

using Wide = unsigned __int128;

constexpr qint64 kSaturated = std::numeric_limits<qint64>::max();
// Below 10^37 a span of two numbers and its quotient by a step stay exact in 128 bits.
constexpr int kMaxExactDigits = 37;

// Sign and magnitude are kept apart so that distances can be worked out unsigned. When huge is
// set, magnitude stays 0 and only digits may be used.
struct Number
{
    Wide magnitude = 0;
    bool negative = false;
    bool huge = false; // more digits than kMaxExactDigits
    QString digits;    // without sign and leading zeros, to compare huge numbers
};

Number readNumber(const QString& text)
{
    Number number;
    QString digits = text;
    if (digits.startsWith(QLatin1Char('-'))) {
        number.negative = true;
        digits.remove(0, 1);
    }
    int first = 0;
    // Stops at the last character, so 000 becomes 0 and not an empty text.
    while (first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
        ++first;
    number.digits = digits.mid(first);
    if (number.digits == QLatin1String("0"))
        number.negative = false;
    number.huge = number.digits.size() > kMaxExactDigits;
    if (!number.huge) {
        for (const QChar digit : qAsConst(number.digits))
            number.magnitude = number.magnitude * 10 + Wide(digit.unicode() - '0');
    }
    return number;
}

// Frames of one part; kSaturated when past 64 bits.
qint64 partCount(const QString& firstText, const QString& lastText, const QString& stepText)
{
    // A single number is one frame, with or without a step: 5x3 counts 1.
    if (lastText.isEmpty())
        return 1;
    const Number first = readNumber(firstText);
    const Number last = readNumber(lastText);
    if (first.huge || last.huge) {
        const bool same = first.negative == last.negative && first.digits == last.digits;
        return same ? 1 : kSaturated;
    }
    // The distance between the ends, whichever is larger: 20-1 gives 19, and -5-10 gives 5 + 10 =
    // 15, hence 20 and 16 frames.
    Wide span = 0;
    if (first.negative == last.negative)
        span = first.magnitude > last.magnitude ? first.magnitude - last.magnitude
                                                : last.magnitude - first.magnitude;
    else
        span = first.magnitude + last.magnitude;
    Wide frames = span + 1;
    // The division drops an incomplete last step: 1-10x4 has span 9, and 9 / 4 + 1 = 3 frames (1,
    // 5, 9). The divisor is not 0 because frameRangeCount refuses such steps first.
    if (!stepText.isEmpty()) {
        const Number step = readNumber(stepText);
        // A step wider than any span leaves the first frame only.
        frames = step.huge ? 1 : span / step.magnitude + 1;
    }
    return frames >= Wide(kSaturated) ? kSaturated : qint64(frames);
}

} // namespace

bool isFrameRange(const QString& range)
{
    return frameRangeCount(range) >= 0;
}

qint64 frameRangeCount(const QString& range)
{
    // The optional minus signs let -10--5 read as -10 to -5. Digits are limited to 0-9, which
    // readNumber converts by subtracting '0'.
    static const QRegularExpression part(
        QStringLiteral("^(-?[0-9]+)(?:-(-?[0-9]+))?(?:x([0-9]+))?$"));
    QString compact = range;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    qint64 total = 0;
    for (const QString& text : compact.split(QLatin1Char(','))) {
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = part.match(text);
        if (!match.hasMatch())
            return -1;
        // A step of 0 never moves on.
        const QString step = match.captured(3);
        if (!step.isEmpty() && step.count(QLatin1Char('0')) == step.size())
            return -1;
        const qint64 frames = partCount(match.captured(1), match.captured(2), step);
        // Compared by subtraction, because total + frames could overflow before a test on the sum.
        total = frames > kSaturated - total ? kSaturated : total + frames;
    }
    return total;
}

QString frameBoundProblem(const QString& page, const QString& range)
{
    const qint64 frames = frameRangeCount(range);
    // Refused text counts as -1 and so passes here without a message; isFrameRange has to catch
    // it.
    if (frames <= kMaxJobFrames)
        return QString();
    // A saturated count may be exactly kSaturated or more, and "more than" one less is true of
    // both.
    const QString count = frames == kSaturated
                              ? QStringLiteral("more than %1").arg(kSaturated - 1)
                              : QString::number(frames);
    return QStringLiteral("Argument 'Range' in page '%1' has %2 frames, more than %3: '%4'")
        .arg(page, count, QString::number(kMaxJobFrames), range);
}

} // namespace plugin::pack
