#include "config/ConfigManager.h"

#include "config/AdministratorQuestion.h"
#include "config/ConfigDefinitions.h"
#include "config/InternalConfigManager.h"
#include "config/pack/CentralizedConfig.h"
#include "config/pack/FunctionConfig.h"
#include "config/pack/LocalConfig.h"
#include "config/pack/MemoryConfig.h"
#include "config/pack/SynchedConfig.h"
#include "util/Assert.h"
#include "util/SupervisorInformation.h"
#include "util/VornUIError.h"

#include "VnRequests.h"

#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <limits>
#include <new>

namespace config {

namespace {

const QString kSyncKeyFormat = QStringLiteral("%1_SYNC");
constexpr int kAttachSyncDelayMs = 100;
const QString kColumnCountAttribute = QStringLiteral("columnCount");
constexpr int kJobColumnFilterColumns = 3;
const QString kListTypeAttribute = QStringLiteral("list_type");
const QString kDirectoryListType = QStringLiteral("directory");

std::atomic<bool>& configLoadStarted()
{
    static std::atomic<bool> started{false};
    return started;
}

// "nostate" keeps every preference local; decided once per process.
bool isStateSavingOn()
{
    static const bool on = !InternalConfigManager::isNoStateSet();
    return on;
}

// A ChoiceValue (the override's own type) converts to no list, so choosing another supervisor
// in the settings waits for the next start; a plain address list switches at once.
void switchSupervisor(const QVariant& value)
{
    const QStringList addresses = value.toStringList();
    if (!addresses.isEmpty() && !addresses.first().isEmpty())
        util::setSupervisor(addresses.first());
}

// Seconds to the client library's milliseconds, truncated toward zero and kept within range.
void applySupervisorTimeout(const QVariant& value)
{
    const double milliseconds = std::trunc(value.toDouble() * 1000.0);
    int32_t timeout = 0;
    if (milliseconds >= double(std::numeric_limits<int32_t>::max()))
        timeout = std::numeric_limits<int32_t>::max();
    else if (milliseconds <= double(std::numeric_limits<int32_t>::min()))
        timeout = std::numeric_limits<int32_t>::min();
    else if (!std::isnan(milliseconds))
        timeout = int32_t(milliseconds);
    vn_set_client_timeout(timeout);
}

void checkRegistry(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

} // namespace

ConfigManager::ConfigManager() = default;

ConfigManager::~ConfigManager() = default;

std::shared_ptr<ConfigManager> ConfigManager::instance()
{
    static const std::shared_ptr<ConfigManager> manager = [] {
        std::shared_ptr<ConfigManager> created(new ConfigManager);
        InternalConfigManager::SettingsBatch batch;
        created->registerBuiltins();
        return created;
    }();
    return manager;
}

void ConfigManager::insert(const std::shared_ptr<IConfig>& value)
{
    m_registry[value->definition().area].insert(value->definition().key, value);
}

void ConfigManager::checkContains(const ConfigDefinition& definition)
{
    const ConfigRegistry& registry = instance()->m_registry;
    const auto area = registry.constFind(definition.area);
    checkRegistry(
        area != registry.constEnd(), __LINE__,
        QStringLiteral("ConfigManager does not contain config area '%1'").arg(definition.area));
    const auto entry = area->constFind(definition.key);
    checkRegistry(entry != area->constEnd(), __LINE__,
                  QStringLiteral("ConfigManager config area '%1' does not contain config '%2'")
                      .arg(definition.area, definition.key));
    checkRegistry(
        entry.value() != nullptr, __LINE__,
        QStringLiteral("ConfigManager config area '%1' contains config '%2' but it is invalid")
            .arg(definition.area, definition.key));
}

void ConfigManager::registerBuiltins()
{
    // Runs while the singleton is being created: members only, never instance().
    m_registry.insert(CONFIG_AREA_VORN, ConfigArea());

    auto supervisorOverride = std::make_shared<pack::LocalConfig>(VORN_OVERRIDE_SUPERVISOR);
    connect(supervisorOverride.get(), &IConfig::valueChanged, supervisorOverride.get(),
            &switchSupervisor);
    supervisorOverride->setVisible(VORN_OVERRIDE_SUPERVISOR.visible);
    insert(supervisorOverride);

    // The file loggers read these before any load; they stay local, mirrored centrally later.
    for (const ConfigDefinition& definition : {UI_LOGFILE_COUNT, UI_MAX_LOGFILE_SIZE}) {
        auto synched = std::make_shared<pack::SynchedConfig>(definition);
        synched->setVisible(definition.visible);
        insert(synched);
    }
}

std::shared_ptr<IConfig> ConfigManager::get(const ConfigDefinition& definition)
{
    if (!definition.defaultValue.isNull() && !contains(definition)) {
        std::shared_ptr<IConfig> created;
        try {
            created = std::make_shared<pack::LocalConfig>(definition);
        } catch (const std::bad_alloc&) {
            throw exception::VornUIError(exception::ALLOCATION_FAILURE_TEXT);
        }
        add(created);
    }
    checkContains(definition);
    return instance()->m_registry.value(definition.area).value(definition.key);
}

bool ConfigManager::contains(const ConfigDefinition& definition)
{
    const ConfigRegistry& registry = instance()->m_registry;
    const auto area = registry.constFind(definition.area);
    return area != registry.constEnd() && area->contains(definition.key);
}

void ConfigManager::add(const std::shared_ptr<IConfig>& value)
{
    checkRegistry(value != nullptr, __LINE__, QStringLiteral("Trying to add an invalid config"));
    const ConfigDefinition& definition = value->definition();
    checkRegistry(!definition.key.isEmpty(), __LINE__,
                  QStringLiteral("Trying to add a config with an empty key"));
    checkRegistry(!definition.area.isEmpty(), __LINE__,
                  QStringLiteral("Trying to add a config to an empty area"));
    checkRegistry(value->value().isValid(), __LINE__,
                  QStringLiteral("Trying to add a config with an invalid value (%1::%2)")
                      .arg(definition.area, definition.key));
    instance()->insert(value);
}

const ConfigRegistry& ConfigManager::areas()
{
    return instance()->m_registry;
}

bool ConfigManager::hasLoaded()
{
    return configLoadStarted();
}

void ConfigManager::load()
{
    const auto self = instance();
    configLoadStarted() = true;

    // A switch of the preference source while the values are being made (a database that
    // cannot be opened) reloads once this load is done, never in the middle of it.
    struct LoadingScope
    {
        ConfigManager& manager;
        explicit LoadingScope(ConfigManager& m)
            : manager(m)
        {
            manager.m_loading = true;
        }
        ~LoadingScope() { manager.m_loading = false; }
    };
    {
        // Every value made here shares one settings object; the file is written once.
        InternalConfigManager::SettingsBatch batch;
        LoadingScope loading(*self);
        if (isStateSavingOn() && InternalConfigManager::useCentralizedPreferences())
            self->m_prototype = std::make_shared<pack::CentralizedConfig>();
        else
            self->m_prototype = std::make_shared<pack::LocalConfig>();
        try {
            self->registerDefinitions();
        } catch (...) {
            // A value made from the source that was just switched away may fail its checks;
            // the reload below makes them all again. Any other failure is the caller's.
            if (!self->m_reloadRequested)
                throw;
        }
    }
    if (self->m_reloadRequested) {
        self->m_reloadRequested = false;
        reload();
        return;
    }
    QTimer::singleShot(kAttachSyncDelayMs, self.get(), [] { attachSyncValues(); });
}

void ConfigManager::reload()
{
    const auto self = instance();
    if (self->m_loading) {
        self->m_reloadRequested = true;
        return;
    }
    self->m_prototype.reset();
    self->m_registry.clear();
    self->registerBuiltins();
    load();
    // The administrator answer is the supervisor's, whatever the preference source.
    if (self->m_isAdminRegistered)
        self->registerIsAdminConfig();
}

void ConfigManager::createAndAdd(const ConfigDefinition& definition)
{
    addLoaded(m_prototype->create(definition));
}

void ConfigManager::addLoaded(const std::shared_ptr<IConfig>& value)
{
    // A central value the store could not give (one refused statement, or a connection lost on
    // the way, whose switch to local preferences follows queued) stays out: asked for, it becomes
    // a local value on demand.
    if (value && !value->isAvailable())
        return;
    add(value);
}

void ConfigManager::registerDefinitions()
{
    if (!contains(VORN_SUPERVISOR_INFORMATION)) {
        // Filled from the supervisor's ping at run time; never stored.
        auto information = std::make_shared<pack::MemoryConfig>(VORN_SUPERVISOR_INFORMATION);
        information->disableEnvironmentOverride();
        add(information);
    }

    // One value tells whether the chosen store answers at all; without it every preference
    // becomes a local value on demand.
    const std::shared_ptr<IConfig> fontSize = m_prototype->create(UI_FONT_SIZE);
    if (!fontSize || !fontSize->isAvailable())
        return;
    addLoaded(fontSize);

    for (const ConfigDefinition& definition :
         {UI_JOB_LIMIT_LAST_UPDATE, UI_JOB_LIMIT_N_JOBS, UI_JOB_LIMIT_N_DAYS,
          VORN_AUTO_REFRESH_LOGS, VORN_AUTO_REFRESH_LOG_INTERVAL, UI_EXCLUDE_JOB_COLUMNS}) {
        createAndAdd(definition);
    }
    const auto columnFilters = m_prototype->create(UI_JOB_COLUMN_FILTERS);
    columnFilters->setAttribute(kColumnCountAttribute, kJobColumnFilterColumns);
    addLoaded(columnFilters);
    for (const ConfigDefinition& definition :
         {UI_OUTPUT_REGEXES, UI_OUTPUT_REGEXES_IGNORE, UI_STATUS_BUTTONS_USE_THEME_HUE,
          UI_STATUS_BUTTON_ICON_SIZE, UI_STATUS_BUTTON_SHOW_LABELS, UI_STATUS_BUTTON_SHOW_ICONS,
          UI_JOB_LIST_AS_TREE, UI_MINIUI_SHORTCUT, UI_FILTER_TERM_SEPARATOR,
          UI_FILTER_COLUMN_EQUAL_TO, UI_FILTER_COLUMN_EXACT_EQUAL_TO, UI_FILTER_COLUMN_GREATER_THAN,
          UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO, UI_FILTER_COLUMN_LESS_THAN,
          UI_FILTER_COLUMN_LESS_OR_EQUAL_TO}) {
        createAndAdd(definition);
    }
    const auto rememberLastJob = m_prototype->create(UI_SUBMISSION_REMEMBER_LAST_JOB);
    rememberLastJob->setVisible(UI_SUBMISSION_REMEMBER_LAST_JOB.visible);
    addLoaded(rememberLastJob);
    for (const ConfigDefinition& definition : PLUGIN_ENABLE_DEFINITIONS)
        createAndAdd(definition);

    const auto timeout = m_prototype->create(VORN_SUPERVISOR_TIMEOUT);
    connect(timeout.get(), &IConfig::valueChanged, timeout.get(), &applySupervisorTimeout);
    addLoaded(timeout);

    createAndAdd(UI_EXTERNAL_VIEWERS);
    createAndAdd(UI_VIEWER_PATH_REMAPPING);
    const auto addUnknownUsers = m_prototype->create(SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS);
    addUnknownUsers->disableEnvironmentOverride();
    addLoaded(addUnknownUsers);
    // Its combo box offers the five positions only.
    const auto tabPosition = m_prototype->create(UI_PANEL_TAB_POSITION);
    tabPosition->setEditable(false);
    addLoaded(tabPosition);
    for (const ConfigDefinition& definition :
         {ADDITIONAL_PLUGIN_PATHS, SUBMISSION_ADDITIONAL_PLUGIN_PATHS}) {
        const auto paths = m_prototype->create(definition);
        paths->setAttribute(kListTypeAttribute, kDirectoryListType);
        addLoaded(paths);
    }
    const auto developers = m_prototype->create(VORN_PIPELINE_DEVELOPERS);
    developers->disableEnvironmentOverride();
    addLoaded(developers);
}

void ConfigManager::addIsAdminConfig()
{
    const auto self = instance();
    self->m_isAdminRegistered = true;
    self->registerIsAdminConfig();
}

void ConfigManager::registerIsAdminConfig()
{
    auto isAdmin = std::make_shared<pack::FunctionConfig>(
        VORN_IS_ADMIN, [](IConfig*) {}, &loadAdministratorAnswer);
    isAdmin->disableEnvironmentOverride();
    // Reads as "no" until the supervisor has answered.
    isAdmin->setValue(VORN_IS_ADMIN.defaultValue, true);
    isAdmin->clearModified();
    add(isAdmin);
}

void ConfigManager::attachSyncValues()
{
    const auto self = instance();
    for (const ConfigDefinition& definition : {UI_LOGFILE_COUNT, UI_MAX_LOGFILE_SIZE}) {
        // A database that fails on the first mirror switches central preferences off (and
        // rebuilds the values) before the second.
        if (!InternalConfigManager::useCentralizedPreferences())
            return;
        if (!contains(definition))
            continue;
        const auto synched = std::dynamic_pointer_cast<pack::SynchedConfig>(
            self->m_registry.value(definition.area).value(definition.key));
        // The timer of an earlier load in quick succession may have attached it already.
        if (!synched || synched->centralizedPartner())
            continue;
        ConfigDefinition mirror = definition;
        mirror.key = kSyncKeyFormat.arg(definition.key);
        synched->setCentralizedPartner(std::make_shared<pack::CentralizedConfig>(mirror));
    }
}

} // namespace config
