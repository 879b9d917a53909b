#pragma once

#include <QDebug>
#include <QString>

class VnString;

namespace util {

// The folder of the client library's configuration file.
QString clientConfigDirectory();
// The folder of the farm services' own logs in the client configuration (supervisor_logpath):
// where the local supervisor and worker logs are looked for when vn.conf names no files.
QString clientLogDirectory();

} // namespace util

// The client string's text, without the blank QDebug would put after it.
QDebug operator<<(QDebug debug, const VnString& text);
