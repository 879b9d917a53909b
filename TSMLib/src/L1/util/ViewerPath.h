#pragma once

#include <QString>

namespace util {

// The path as the external viewers open it: each row (from, to) of UI_VIEWER_PATH_REMAPPING, in
// order, replaces a case-insensitive match of the pattern "from" at the start of the path by the
// text "to", after backslashes became "/" and runs of "/" one "/" in all three. A row whose
// pattern is not a valid expression is skipped with a warning. Without rows the path stays as
// it is.
QString remapViewerPath(const QString& path);

} // namespace util
