#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace type {

QVariantMap toVariantMap(const QMap<QString, QString>& map);

// Makes job and worker records reach Python as `PythonQt.tsm.VornJob` / `VornWorker` objects
// with read-only getters (`job.status()`), and registers their meta types. Call before the
// interpreter starts.
void registerScriptingTypes();

} // namespace type
