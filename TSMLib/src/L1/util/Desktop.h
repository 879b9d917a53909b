#pragma once

#include <QString>
#include <QStringList>

namespace util {

// Opens the folder in the desktop's file browser; the path travels as one file URL, so no
// character in it has a meaning of its own.
void openFolder(const QString& path);
// Opens the folder that holds the local settings file.
void openSettingsFolder();

// Splits a command-line text the way the platform does: blanks separate arguments, double
// quotes group them. Split a template before filling in values, so that a value never
// becomes more than one argument.
QStringList splitArguments(const QString& commandLine);
// Starts the program with exactly these arguments, without a shell, and leaves it running on
// its own. False when it could not be started.
bool startDetachedProgram(const QString& program, const QStringList& arguments);

} // namespace util
