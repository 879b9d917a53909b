#pragma once

#include <QString>
#include <QStringList>

namespace logging {

// The levels that reach the log file: every level of standard output, ERROR included, and the
// file-only CE_PERF_TESTS.
const QStringList& fileLogLevels();

// Registers one file logger on the path per level of fileLogLevels(). The rotation preferences
// are read now and take effect for this run.
void addFileLoggers(const QString& path);

} // namespace logging
