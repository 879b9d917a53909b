#pragma once

#include <QStringList>
#include <QVariantMap>

namespace plugin::integration {

// Adds `Package` to `PythonQt.tsm`: scripts read scene files through it.
void registerPackage();

// What `Package` answers, usable without Python. Each call reads the whole file again.
QStringList cinema4DTakeNames(const QString& fileName);
QVariantMap maxwellRenderOptions(const QString& fileName);
QStringList maxwellCameraNames(const QString& fileName);

} // namespace plugin::integration
