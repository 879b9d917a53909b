#pragma once

#include <QString>

namespace util {

// First of the platform's application folders (empty when it lists none); start of program pickers.
QString applicationsLocation();
// File-dialog filter for picking a program.
QString executableFileFilter();
// OS_WINDOWS, OS_LINUX or OS_MACOS: the platform the program was built for.
QString operatingSystemName();

} // namespace util
