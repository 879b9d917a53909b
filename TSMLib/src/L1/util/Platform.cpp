/*
 * Answers platform questions: the system name and the file filter are fixed by the preprocessor at
 * build time, while the applications folder is asked of Qt at run time.
 */
#include "util/Platform.h"

#include "util/Constants.h"

#include <QStandardPaths>

namespace util {

QString applicationsLocation()
{
    // Asked once, on the first call, and then kept, an empty result included.
    static const QString location = [] {
        const QStringList locations =
            QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        return locations.isEmpty() ? QString() : locations.first();
    }();
    return location;
}

QString executableFileFilter()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Executables (*.exe)");
#else
    // Programs carry no extension here; the filter only names what is picked.
    return QStringLiteral("Executables (*)");
#endif
}

QString operatingSystemName()
{
#if defined(Q_OS_WIN)
    return OS_WINDOWS;
#elif defined(Q_OS_MACOS)
    return OS_MACOS;
#else
    return OS_LINUX;
#endif
}

} // namespace util
