#pragma once

#include <QDebug>
#include <QString>

class VnString;

namespace util {

// The folder of the client library's configuration file.
QString clientConfigDirectory();

} // namespace util

// The client string's text, without the blank QDebug would put after it.
QDebug operator<<(QDebug debug, const VnString& text);
