/*
 * Bridges the client library to Qt: finds its configuration and log folders as QString paths and
 * lets its strings be streamed to QDebug.
 */
#include "supervisor/ClientLibrary.h"

#include "util/StringConversion.h"

#include "VnClientConfig.h"
#include "VnDefaults.h"
#include "VnString.h"

#include <QDir>
#include <QFileInfo>

namespace util {

namespace {
constexpr int kClientConfigFileString = 13;
}

QString clientConfigDirectory()
{
    return QFileInfo(fromVnString(vn_default_string(kClientConfigFileString))).dir().path();
}

QString clientLogDirectory()
{
    return fromVnString(VnClientConfig().supervisorLogPath());
}

} // namespace util

QDebug operator<<(QDebug debug, const VnString& text)
{
    // Kept so that the caller's stream gets its own spacing back for what follows.
    const bool spacing = debug.autoInsertSpaces();
    debug.noquote().nospace() << util::fromVnString(text);
    debug.quote().setAutoInsertSpaces(spacing);
    return debug;
}
