#pragma once

#include <QIODevice>
#include <QSettings>

namespace config {

// The local settings file: one JSON object, one member per key. Values of the types without a
// JSON form of their own are kept as strings "type::<type name>, <converter text>".

// Reads the file into the map; a file that is no JSON object reads as empty. A "type::" string
// whose type has no converter, or whose text does not read, stays a string (with a warning),
// so that the next write keeps it.
bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map);
bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map);

} // namespace config
