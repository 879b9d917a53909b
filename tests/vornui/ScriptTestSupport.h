#pragma once

#include "config/ConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "util/PythonModules.h"

#include <QVariant>

#include <memory>

// A preference held in memory only, registered with the configuration registry.
inline std::shared_ptr<config::IConfig> memoryPreference(const ConfigDefinition& definition,
                                                         const QVariant& value)
{
    auto preference = std::make_shared<config::pack::MemoryConfig>(definition);
    preference->setValue(value, true);
    config::ConfigManager::add(preference);
    return preference;
}

// Runs the statements in the main module and reads one of its variables; "<failed>" when the
// statements raised.
inline QVariant pythonValue(const QString& statement, const QString& variable)
{
    const python::Module main = util::mainPythonModule();
    if (!main.exec(statement, QStringLiteral("<test>")))
        return QStringLiteral("<failed>");
    return main.variable(variable);
}
