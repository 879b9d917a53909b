#pragma once

#include <QString>

namespace plugin::pack {

// Whether the farm's range parser takes `range`: a comma-separated list of N, A-B or A-BxS
// (S at least 1), blanks ignored, empty parts skipped. A descending run (20-1) is taken; the
// farm walks it backwards.
bool isFrameRange(const QString& range);

} // namespace plugin::pack
