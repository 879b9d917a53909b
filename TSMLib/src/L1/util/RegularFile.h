#pragma once

#include <QString>

namespace util {

// Opens a file that others may have put there for reading, without ever waiting on it: opened
// non-blocking (a FIFO would block open(2) for good), then asked what it is. Returns the
// descriptor of a regular file, its size in `size`; else -1 and why, naming the path, in `error`
// ("<path> cannot be opened: ...", "<path> cannot be read: ...", "<path> is not a regular file").
int openRegularFile(const QString& path, qint64* size, QString* error);

} // namespace util
