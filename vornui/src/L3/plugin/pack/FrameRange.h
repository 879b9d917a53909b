#pragma once

#include <QString>
#include <QtGlobal>

namespace plugin::pack {

// The most frames one job may hold: its agenda is built in the program's own Python, about a
// hundred bytes a frame, so a mistyped range must not get that far.
constexpr qint64 kMaxJobFrames = 1000000;

// Whether the farm's range parser takes `range`: a comma-separated list of N, A-B or A-BxS
// (S at least 1), blanks ignored, empty parts skipped. A descending run (20-1) is taken; the
// farm walks it backwards.
bool isFrameRange(const QString& range);

// The frames of `range` counted part by part without listing them (a frame two parts name
// counts twice); -1 when isFrameRange refuses it. A count past what 64 bits hold stays at
// INT64_MAX.
qint64 frameRangeCount(const QString& range);

// Why the field 'Range' of page `page` holds more frames than a job may, or empty.
QString frameBoundProblem(const QString& page, const QString& range);

} // namespace plugin::pack
