#pragma once

#include "config/ConfigDefinition.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace config {

class IConfig;

using ConfigArea = QMap<QString, std::shared_ptr<IConfig>>;
using ConfigRegistry = QMap<QString, ConfigArea>;

// The registry of every configuration value of the process, by area and key. It chooses the
// storage kind of the built-in preferences (central when state is saved and central preferences
// are in use, local otherwise), registers them, wires the values that act on the program, and
// hands a value to any code that names a definition. Used from the GUI thread.
//
// From creation on it holds the local supervisor override and the two log-rotation values,
// which are never central; the rotation values get central mirrors 100 ms after each load.
class ConfigManager : public QObject
{
    Q_OBJECT

public:
    ~ConfigManager() override;

    static std::shared_ptr<ConfigManager> instance();

    // The registered value. An unregistered definition with a default gets a local value on
    // demand; one without a default fails the assertion.
    static std::shared_ptr<IConfig> get(const ConfigDefinition& definition);
    static bool contains(const ConfigDefinition& definition);
    // Registers the value under its definition's area and key, replacing what was there.
    static void add(const std::shared_ptr<IConfig>& value);
    static const ConfigRegistry& areas();

    static void load();
    // Empties the registry and loads again, so that every preference is read from the current
    // source. Values that others still hold keep working but are no longer registered.
    static void reload();
    // Whether load has run (or is running) in this process; asking creates nothing.
    static bool hasLoaded();

    // Registers VORN_IS_ADMIN, which asks the supervisor once per process.
    static void addIsAdminConfig();
    // Gives the two log-rotation values their central mirrors "<key>_SYNC".
    static void attachSyncValues();

private:
    ConfigManager();

    void registerBuiltins();
    void registerDefinitions();
    void registerIsAdminConfig();
    void insert(const std::shared_ptr<IConfig>& value);
    void createAndAdd(const ConfigDefinition& definition);
    void addLoaded(const std::shared_ptr<IConfig>& value);
    static void checkContains(const ConfigDefinition& definition);

    ConfigRegistry m_registry;
    std::shared_ptr<IConfig> m_prototype;
    bool m_loading = false;
    bool m_reloadRequested = false;
    bool m_isAdminRegistered = false;
};

} // namespace config
