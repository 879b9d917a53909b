/*
 * Keeps preferences, window layouts and tree model data in a PostgreSQL database through one
 * shared manager object. Reads go through a cached map per user, merged from the rows for
 * everybody and the user's own. Saving a value first makes sure that its key is listed, then
 * updates or inserts the row and marks the maps stale, so that the next read loads them again. The
 * ids of keys and types sit in plain maps that refresh() reloads. Statements run through
 * ScopedSqlQuery, and an outer scope in a method keeps the connection open across its steps.
 */
#include "preference/PreferenceManager.h"

#include "preference/StoredText.h"

#include "config/ConfigDefinitions.h"
#include "config/InternalConfigManager.h"
#include "database/ScopedSqlQuery.h"
#include "database/ScopedTransaction.h"
#include "logging/LogManager.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"
#include "util/StringHelpers.h"

#include <QSettings>
#include <QSqlDatabase>

namespace preference {

namespace {

const QString CONNECTION_NAME = QStringLiteral("PreferencesDB");
const QString DRIVER_NAME = QStringLiteral("QPSQL");
const QString DATABASE_USER = QStringLiteral("prefs");
// Where the database listens and what it is called are settings of the local store.
const QString PORT_SETTING = QStringLiteral("TSM_VORN_PREFERENCES_PORT");
const int PORT_DEFAULT = 50055;
const QString DATABASE_SETTING = QStringLiteral("TSM_VORN_PREFERENCES_DATABASE");
const QString DATABASE_DEFAULT = QStringLiteral("tsm");
// "shared": every client logs in as the one program role; "account": as the role named after
// the operating-system account, which a per-user database lets write only that user's rows.
const QString LOGIN_SETTING = QStringLiteral("TSM_VORN_PREFERENCES_LOGIN");
const QString LOGIN_ACCOUNT = QStringLiteral("account");
// Keeps an unreachable host from holding the GUI thread for libpq's default of forever.
const QString CONNECT_OPTIONS = QStringLiteral("connect_timeout=10");
const QString USER_CACHE_NAME = QStringLiteral("PreferenceMap");
const QString LEVEL_CACHE_NAME = QStringLiteral("PreferenceLevelMap");
// One minute for the merged maps, against an hour for the levels. Saved and removed values do not
// wait for it, because writeValue(), removeUserValue() and refresh() mark the maps stale.
const int USER_CACHE_TIMEOUT_MS = 60000;
const int LEVEL_CACHE_TIMEOUT_MS = 3600000;
// Where a value of a level the database does not list goes: the user level.
const int USER_LEVEL_ID = 3;
// The login password is a setting of the local store; it is never logged.
const QString PASSWORD_SETTING = QStringLiteral("TSM_VORN_PREFERENCES_PASSWORD");
const QString PASSWORD_DEFAULT = QStringLiteral("mV4%nLq8&jHs");

// Parameters are always bound. CAST keeps lower() of a parameter unambiguous; the user name
// order uses the byte order so that "!all" comes before every user of the same level.
const QString SELECT_LEVELS = QStringLiteral("SELECT id, name FROM levels ORDER BY level_order");
// Takes two parameters, ALL_USERS and then the user. readPreferences() lets a later row replace an
// earlier one, so this ORDER BY decides which value wins.
const QString SELECT_USER_ROWS = QStringLiteral(
    "SELECT key, type, level, value, \"user\", version, mandate, comment, pipeline "
    "FROM v_all_preferences WHERE \"user\" = ? OR lower(\"user\") = lower(CAST(? AS text)) "
    "ORDER BY level_order, lower(\"user\") COLLATE \"C\"");
// Pipeline variables are the studio's: one user's own row never stands in for everybody's.
const QString SELECT_PIPELINE_ROWS =
    QStringLiteral("SELECT key, type, level, value, \"user\", version, mandate, comment, pipeline "
                   "FROM v_all_preferences WHERE pipeline <> 0 AND \"user\" = '!all' "
                   "ORDER BY level_order");
const QString SELECT_PREFERENCE_IDS = QStringLiteral("SELECT id, key FROM preferences");
const QString SELECT_TYPE_IDS = QStringLiteral("SELECT id, name FROM types");
const QString SELECT_KEY_TYPE =
    QStringLiteral("SELECT types.name AS type FROM preferences "
                   "JOIN types ON preferences.type = types.id WHERE preferences.key = ?");
// A stored value is identified by key, user and level: one "!all" row per level.
const QString SELECT_VALUE_EXISTS =
    QStringLiteral("SELECT v.id FROM preference_values v JOIN preferences p ON p.id = v.preference "
                   "WHERE p.key = ? AND lower(v.\"user\") = lower(CAST(? AS text)) AND v.level = ? "
                   "AND v.version = 0");
// Another client may list the same key at the same moment: its row is as good as ours.
const QString INSERT_KEY = QStringLiteral(
    "INSERT INTO preferences (key, description, type, \"availableInPreferences\", pipeline) "
    "VALUES (?, ?, (SELECT id FROM types WHERE name = ?), ?, ?) ON CONFLICT (key) DO NOTHING");
const QString UPDATE_VALUE = QStringLiteral(
    "UPDATE preference_values SET value = ?, mandate = ?, comment = ? "
    "WHERE preference = ? AND version = 0 AND lower(\"user\") = lower(CAST(? AS text)) "
    "AND level = ?");
// The parameters come in another order than in UPDATE_VALUE: there the value leads and the row's
// identity follows, here the identity leads. writeValue() has to keep a separate list for each.
const QString INSERT_VALUE = QStringLiteral(
    "INSERT INTO preference_values (preference, level, \"user\", version, value, mandate, "
    "comment) VALUES (?, ?, ?, 0, ?, ?, ?)");
// Names no version, unlike UPDATE_VALUE, so rows of the other versions go as well.
const QString DELETE_USER_VALUE =
    QStringLiteral("DELETE FROM preference_values WHERE preference = ? "
                   "AND lower(\"user\") = lower(CAST(? AS text)) AND level = ?");
const QString DELETE_ALL_VALUES =
    QStringLiteral("DELETE FROM preference_values WHERE preference = ?");
const QString DELETE_KEY = QStringLiteral("DELETE FROM preferences WHERE key = ?");
// The pipeline condition keeps ordinary keys from being renamed: they match no row.
const QString RENAME_PIPELINE_KEY =
    QStringLiteral("UPDATE preferences SET key = ? WHERE key = ? AND pipeline <> 0");
const QString UPDATE_KEY_TYPE = QStringLiteral("UPDATE preferences SET type = ? WHERE id = ?");

const QString DELETE_LAYOUT = QStringLiteral("DELETE FROM layouts WHERE username = ? AND name = ?");
const QString INSERT_LAYOUT =
    QStringLiteral("INSERT INTO layouts (name, username, geometry, state) VALUES (?, ?, ?, ?)");
const QString SELECT_LAYOUTS = QStringLiteral(
    "SELECT name, geometry, state FROM layouts WHERE lower(username) = lower(CAST(? AS text))");
// Deletes the same row as DELETE_LAYOUT but takes the name before the user; the two cannot share a
// parameter list.
const QString REMOVE_LAYOUT = QStringLiteral("DELETE FROM layouts WHERE name = ? AND username = ?");
// The user name is stored in lower case, which is why DELETE_PRESET can compare the column
// directly with the lowered parameter.
const QString INSERT_PRESET =
    QStringLiteral("INSERT INTO tree_model_presets (name, username, type, state) "
                   "VALUES (?, lower(CAST(? AS text)), ?, ?)");
const QString SELECT_PRESETS =
    QStringLiteral("SELECT name, type, state FROM tree_model_presets "
                   "WHERE lower(username) = lower(CAST(? AS text)) AND type = ?");
const QString DELETE_PRESET =
    QStringLiteral("DELETE FROM tree_model_presets "
                   "WHERE name = ? AND type = ? AND username = lower(CAST(? AS text))");
const QString DELETE_LEVEL_FUNCTIONS = QStringLiteral(
    "DELETE FROM tree_model_level_functions WHERE username = lower(CAST(? AS text))");
const QString INSERT_LEVEL_FUNCTION =
    QStringLiteral("INSERT INTO tree_model_level_functions (name, type, username, python) "
                   "VALUES (?, ?, lower(CAST(? AS text)), ?)");
const QString SELECT_LEVEL_FUNCTIONS =
    QStringLiteral("SELECT name, type, username, python FROM tree_model_level_functions "
                   "WHERE lower(username) = lower(CAST(? AS text)) AND type = ?");

// While the connection is lost (until the switch to local preferences has come through, and
// after it) every operation answers at once, as with central preferences off.
bool centralized()
{
    return config::InternalConfigManager::useCentralizedPreferences() &&
           !database::ScopedSqlQuery::isConnectionLost();
}

// A null QString would be bound as NULL, which no "=" ever matches.
QString bindableText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// line is the caller's __LINE__, so a logged failure points at the operation and not at this
// helper. The temporary scope lives until the return is done, so without an outer scope in the
// caller the connection opens and closes for this one statement.
bool runs(const QString& statement, const QVariantList& values, int line)
{
    return !database::ScopedSqlQuery(statement, values, QStringLiteral(__FILE__), line).failed();
}

// An update or delete of rows that exist: one that changes nothing was not allowed to (the rows
// belong to someone else), which is a failure, not a success.
bool changesRows(const QString& statement, const QVariantList& values, int line)
{
    return database::ScopedSqlQuery(statement, values, QStringLiteral(__FILE__), line)
               .rowsAffected() > 0;
}

void check(bool condition, int line, const QString& message)
{
    exception::assertCondition(condition, QStringLiteral(__FILE__), line, message);
}

} // namespace

// Runs while the static in instance() is being initialised, so nothing called from here may go
// through instance() itself. The cache loaders and loadPreferenceIds() use this object directly
// for that reason.
PreferenceManager::PreferenceManager()
    : m_currentUser(util::currentUserName())
{
    if (centralized()) {
        if (QSqlDatabase::isDriverAvailable(DRIVER_NAME)) {
            m_database = std::make_unique<QSqlDatabase>(
                QSqlDatabase::addDatabase(DRIVER_NAME, CONNECTION_NAME));
            const auto settings = config::InternalConfigManager::settings();
            m_database->setHostName(config::InternalConfigManager::supervisorAddress());
            m_database->setPort(settings->value(PORT_SETTING, PORT_DEFAULT).toInt());
            m_database->setDatabaseName(
                settings->value(DATABASE_SETTING, DATABASE_DEFAULT).toString());
            if (settings->value(LOGIN_SETTING).toString() == LOGIN_ACCOUNT) {
                // Peer login or the account's own password; never the shared one's default.
                // The administrator's set-up lists every key with its factory default; a user
                // writes only their own rows.
                m_writesFactoryDefaults = false;
                m_database->setUserName(m_currentUser);
                m_database->setPassword(settings->value(PASSWORD_SETTING).toString());
            } else {
                m_database->setUserName(DATABASE_USER);
                m_database->setPassword(
                    settings->value(PASSWORD_SETTING, PASSWORD_DEFAULT).toString());
            }
            m_database->setConnectOptions(CONNECT_OPTIONS);
            // Makes the calling thread the owner of the connection. The first call of instance()
            // therefore has to come from the thread that is to run the statements; scopes on other
            // threads fail.
            database::ScopedSqlQuery::setDatabase(m_database.get());
        } else {
            logging::LogManager::log(LOG_LEVEL_WARNING, QStringLiteral("PSQL driver not available"),
                                     QStringLiteral(__FILE__), __LINE__);
            // Makes centralized() false from here on, so the loaders and loadPreferenceIds() below
            // do not query a database that was never set.
            config::InternalConfigManager::setUseCentralizedPreferences(false);
        }
    }

    // Holds the connection for the rest of the constructor, so the loads below share one opening.
    database::ScopedSqlQuery scope;
    m_userCaches.insert(m_currentUser, createUserCache(m_currentUser));
    m_levelCache =
        std::make_shared<NameIdCache>(LEVEL_CACHE_NAME, LEVEL_CACHE_TIMEOUT_MS, true, [] {
            // Tested when the cache loads and not when it is made, since the connection may be
            // lost in between. An empty map then makes levelId() fall back to USER_LEVEL_ID.
            if (!centralized())
                return QMap<QString, int>();
            database::ScopedSqlQuery query(SELECT_LEVELS, {}, QStringLiteral(__FILE__), __LINE__);
            return selectNameIdMap(query, QStringLiteral("name"), QStringLiteral("id"));
        });
    loadPreferenceIds();
}

PreferenceManager::~PreferenceManager()
{
    if (!m_database)
        return;
    // The order matters: scopes must lose the pointer before the object goes, and Qt wants no
    // QSqlDatabase object left for a connection when removeDatabase() is called, or it warns that
    // the connection is still in use.
    database::ScopedSqlQuery::setDatabase(nullptr);
    m_database->close();
    m_database.reset();
    QSqlDatabase::removeDatabase(CONNECTION_NAME);
}

std::shared_ptr<PreferenceManager> PreferenceManager::instance()
{
    static const std::shared_ptr<PreferenceManager> manager(new PreferenceManager);
    return manager;
}

// Removes quotes wherever they stand, so 'render"size' becomes rendersize. Lookups and writes both
// pass their keys through here; a path that left it out would miss the stored key.
QString PreferenceManager::cleanKey(const QString& key)
{
    QString cleaned = key;
    cleaned.remove(QLatin1Char('\''));
    cleaned.remove(QLatin1Char('"'));
    return cleaned;
}

// Decides under whose name a value is stored. At a level other than the two user levels the result
// is ALL_USERS, even if a user is given; at a user level an empty user means currentUser. The
// existence test, the write and the removal have to agree on this, or they would address different
// rows.
QString PreferenceManager::valueUser(const QString& user, const QString& level,
                                     const QString& currentUser)
{
    // A user value read back from the database carries the user level's row name: it is the
    // user's own value too, not one for everybody.
    if (level != LEVEL_USER_DEFAULTS && level != LEVEL_USER)
        return ALL_USERS;
    return user.isEmpty() ? currentUser : user;
}

std::shared_ptr<PreferenceManager::PreferenceMapCache>
PreferenceManager::createUserCache(const QString& user)
{
    // The loader copies user, because it runs again on later loads, long after this call has
    // returned. It captures this as a bare pointer, which holds as long as the caches stay inside
    // the manager.
    return std::make_shared<PreferenceMapCache>(
        USER_CACHE_NAME, USER_CACHE_TIMEOUT_MS, true, [this, user] {
            if (!centralized())
                return PreferenceMap();
            database::ScopedSqlQuery query(SELECT_USER_ROWS, {ALL_USERS, user},
                                           QStringLiteral(__FILE__), __LINE__);
            return readPreferences(query);
        });
}

// Merges rows into one value per key and relies on the order of the query: a later row replaces an
// earlier one. A failed query has no rows and gives an empty map.
PreferenceMap PreferenceManager::readPreferences(database::ScopedSqlQuery& query)
{
    PreferenceMap preferences;
    while (query.next()) {
        const QString key = query.value(QStringLiteral("key")).toString();
        const std::shared_ptr<Preference> earlier = preferences.value(key);
        // A mandated value ends the merge for its key. With 10 for everybody at a lower level and
        // 20 from the user at a higher one the result is 20; if the row with 10 is mandated, the
        // 20 is skipped and 10 stays.
        if (earlier && earlier->isMandated())
            continue;
        const QString type = query.value(QStringLiteral("type")).toString();
        // Undoes the steps of writeValue() in reverse: there variantToString() comes before
        // storedText(), here textOfStored() comes before stringToVariant(). The conversion needs
        // the row's type, as the column holds plain text.
        const QString text = textOfStored(query.value(QStringLiteral("value")).toString());
        auto preference = std::make_shared<Preference>(
            key, type, query.value(QStringLiteral("level")).toString(),
            util::stringToVariant(type, text), query.value(QStringLiteral("user")).toString(),
            query.value(QStringLiteral("version")).toInt(),
            query.value(QStringLiteral("mandate")).toInt() != 0,
            query.value(QStringLiteral("pipeline")).toInt());
        preference->setComment(query.value(QStringLiteral("comment")).toString());
        preferences.insert(key, preference);
    }
    return preferences;
}

// If a name comes twice, the last row wins. A failed query gives an empty map just like an empty
// table, so a caller that must tell them apart asks failed() first.
QMap<QString, int> PreferenceManager::selectNameIdMap(database::ScopedSqlQuery& query,
                                                      const QString& nameColumn,
                                                      const QString& idColumn)
{
    QMap<QString, int> ids;
    while (query.next())
        ids.insert(query.value(nameColumn).toString(), query.value(idColumn).toInt());
    return ids;
}

PreferenceMap PreferenceManager::preferenceMap(const QString& user)
{
    if (!centralized())
        return PreferenceMap();
    // The mark is acted on here and not where it is set, so several writes in a row cost one
    // reload. The caches of all users go, since a value for everybody is part of each merged map.
    if (m_preferencesStale) {
        for (const auto& userCache : qAsConst(m_userCaches))
            userCache->free();
        m_userCaches.clear();
        m_preferencesStale = false;
    }
    auto userCache = m_userCaches.value(user);
    // A user asked for the first time gets a cache of their own; the constructor prepared the one
    // of the current user.
    if (!userCache) {
        userCache = createUserCache(user);
        m_userCaches.insert(user, userCache);
    }
    return userCache->value();
}

std::shared_ptr<Preference> PreferenceManager::preference(const QString& key,
                                                          const QVariant& defaultValue)
{
    return userPreference(key, instance()->m_currentUser, defaultValue);
}

std::shared_ptr<Preference> PreferenceManager::userPreference(const QString& key,
                                                              const QString& user,
                                                              const QVariant& defaultValue)
{
    const QString cleaned = cleanKey(key);
    if (!centralized())
        return nullptr;
    const auto manager = instance();
    const PreferenceMap preferences = manager->preferenceMap(user);
    // The cached object itself is returned, not a copy: a setter called on it changes what later
    // reads of the same map see until the map is loaded again.
    if (preferences.contains(cleaned))
        return preferences.value(cleaned);
    // A default stands in just for a key that the database lists. An unlisted key, or a null
    // default, gives no preference, and reading never adds a key.
    if (defaultValue.isNull() || !preferenceExists(cleaned))
        return nullptr;
    // The object carries the asking user, but its level is the factory one, so valueUser() files
    // the saved row under ALL_USERS. The default is returned even if saving it fails.
    auto preference =
        std::make_shared<Preference>(cleaned, manager->preferenceType(cleaned),
                                     LEVEL_FACTORY_DEFAULTS, defaultValue, user, 0, false, 0);
    // With per-user logins the built-in default stands in, unwritten.
    if (manager->m_writesFactoryDefaults)
        savePreference(preference);
    return preference;
}

bool PreferenceManager::savePreference(const std::shared_ptr<Preference>& preference)
{
    if (!centralized())
        return false;
    check(preference != nullptr, __LINE__, QStringLiteral("Invalid preference"));
    const auto manager = instance();
    // Keeps the connection open from the key check to the write. It is no transaction: a key added
    // by ensurePreference() stays listed if the value is then refused.
    database::ScopedSqlQuery scope;
    return manager->ensurePreference(preference) && manager->writeValue(preference);
}

// Looks for the row first and then updates or inserts it. The key must already be listed, because
// its id comes from m_preferenceIds; savePreference() sees to that.
bool PreferenceManager::writeValue(const std::shared_ptr<Preference>& preference)
{
    const QString key = cleanKey(preference->key());
    const QString user = valueUser(preference->user(), preference->level(), m_currentUser);
    const int level = levelId(preference->level());
    const int mandate = preference->isMandated() ? 1 : 0;
    const QString text = storedText(util::variantToString(preference->value()));

    const bool exists = hasUserValue(key, preference->level(), preference->user());
    // Without this test a connection lost during the query would look like a missing row and lead
    // on to the insert.
    if (!centralized()) // the existence test itself was refused
        return false;
    // An update that touches no row counts as failed, because the row was just found. An insert
    // needs no such count, as its failure comes back as an error of the statement.
    const bool written =
        exists ? changesRows(UPDATE_VALUE,
                             {text, mandate, preference->comment(), preferenceId(key), user, level},
                             __LINE__)
               : runs(INSERT_VALUE,
                      {preferenceId(key), level, user, text, mandate, preference->comment()},
                      __LINE__);
    // Set after a failed write too, so the next read shows what the database really holds.
    m_preferencesStale = true;
    return written;
}

int PreferenceManager::levelId(const QString& level)
{
    // A level name that the database does not list becomes 3, the user level. The same happens to
    // every name while the level map is empty.
    return m_levelCache->value().value(level, USER_LEVEL_ID);
}

bool PreferenceManager::hasUserValue(const std::shared_ptr<Preference>& preference)
{
    if (!centralized())
        return false;
    check(preference != nullptr, __LINE__, QStringLiteral("Invalid preference"));
    return hasUserValue(preference->key(), preference->level(), preference->user());
}

bool PreferenceManager::hasUserValue(const QString& key, const QString& level, const QString& user)
{
    if (!centralized())
        return false;
    const auto manager = instance();
    // Passes the user through valueUser() itself, so callers hand over the user and level as they
    // are. At the studio level, for example, the question becomes whether a row for ALL_USERS
    // exists.
    database::ScopedSqlQuery query(
        SELECT_VALUE_EXISTS,
        {cleanKey(key), valueUser(user, level, manager->m_currentUser), manager->levelId(level)},
        QStringLiteral(__FILE__), __LINE__);
    return query.next();
}

bool PreferenceManager::removeUserValue(const std::shared_ptr<Preference>& preference)
{
    if (!centralized())
        return false;
    check(preference != nullptr, __LINE__, QStringLiteral("Invalid preference"));
    const auto manager = instance();
    database::ScopedSqlQuery scope;
    // Nothing to remove is reported as false here; a caller for whom that is no failure asks
    // hasUserValue() beforehand, as CentralStore does.
    if (!manager->ensurePreference(preference) || !hasUserValue(preference))
        return false;
    const QString key = cleanKey(preference->key());
    const bool removed =
        changesRows(DELETE_USER_VALUE,
                    {manager->preferenceId(key),
                     valueUser(preference->user(), preference->level(), manager->m_currentUser),
                     manager->levelId(preference->level())},
                    __LINE__);
    // The merged maps still hold the removed value.
    manager->m_preferencesStale = true;
    return removed;
}

QString PreferenceManager::storedTypeName(const QString& typeName, const QString& key) const
{
    // INSERT_KEY looks the type up by name, and an unknown name would yield NULL as the type.
    // Falling back to the text type avoids that. If the type ids were never loaded, each name
    // takes the fallback.
    if (m_typeIds.contains(typeName))
        return typeName;
    logging::LogManager::log(
        LOG_LEVEL_WARNING,
        QStringLiteral("Preference type '%1' of '%2' is not in the database, stored as '%3'")
            .arg(typeName, key, TYPE_NAME_TEXT),
        QStringLiteral(__FILE__), __LINE__);
    return TYPE_NAME_TEXT;
}

bool PreferenceManager::addPreference(const QString& key, const QString& description,
                                      const QString& typeName, int available, int pipeline)
{
    if (!centralized())
        return false;
    const QString cleaned = cleanKey(key);
    check(!cleaned.isEmpty(), __LINE__, QStringLiteral("Preference key is empty"));
    const auto manager = instance();
    database::ScopedSqlQuery scope;
    // A key that is already listed changes no row because of ON CONFLICT DO NOTHING, and that is a
    // success. Hence runs() and not changesRows().
    const bool added = runs(
        INSERT_KEY,
        {cleaned, description, manager->storedTypeName(typeName, cleaned), available, pipeline},
        __LINE__);
    // Loads the ids again, so that preferenceId() knows the new key when writeValue() asks for it
    // right afterwards. It also picks up the id if another client listed the key first.
    refresh();
    return added;
}

bool PreferenceManager::addPreference(const std::shared_ptr<Preference>& preference)
{
    if (!centralized())
        return false;
    check(preference != nullptr, __LINE__, QStringLiteral("Invalid preference"));
    return addPreference(preference->key(), preference->description(), preference->type(), 1,
                         preference->pipeline());
}

bool PreferenceManager::ensurePreference(const std::shared_ptr<Preference>& preference)
{
    if (preferenceExists(preference))
        return true;
    return addPreference(preference);
}

bool PreferenceManager::preferenceExists(const QString& key)
{
    // Answers from the ids of the last load, without a query. A key that another client has added
    // since then counts as missing; ensurePreference() then tries to add it, the insert does
    // nothing and the refresh brings in its id.
    return centralized() && instance()->m_preferenceIds.contains(cleanKey(key));
}

bool PreferenceManager::preferenceExists(const std::shared_ptr<Preference>& preference)
{
    check(preference != nullptr, __LINE__, QStringLiteral("Invalid preference"));
    return preferenceExists(preference->key());
}

int PreferenceManager::preferenceId(const QString& key)
{
    if (!centralized())
        return -1;
    return m_preferenceIds.value(cleanKey(key), -1);
}

QString PreferenceManager::preferenceType(const QString& key)
{
    if (!centralized())
        return TYPE_NAME_TEXT;
    // Asks the database on each call. A key without a row, like a failed query, counts as text, so
    // the result can go to the Preference constructor, which needs a type.
    database::ScopedSqlQuery query(SELECT_KEY_TYPE, {cleanKey(key)}, QStringLiteral(__FILE__),
                                   __LINE__);
    return query.next() ? query.value(QStringLiteral("type")).toString() : TYPE_NAME_TEXT;
}

bool PreferenceManager::updatePreferenceType(const std::shared_ptr<Preference>& preference)
{
    if (!centralized())
        return false;
    const auto manager = instance();
    if (!manager->preferenceExists(preference))
        return false;
    const QString key = cleanKey(preference->key());
    // storedTypeName() replaces an unlisted type by the text type before the id is looked up; a
    // direct lookup of an unlisted name would give 0.
    const int typeId = manager->m_typeIds.value(manager->storedTypeName(preference->type(), key));
    return runs(UPDATE_KEY_TYPE, {typeId, manager->preferenceId(key)}, __LINE__);
}

bool PreferenceManager::removePreference(const QString& key)
{
    if (!centralized())
        return false;
    const auto manager = instance();
    database::ScopedSqlQuery scope;
    const QString cleaned = cleanKey(key);
    // The values go first, while the id of the key is still known, and a refused first step leaves
    // the key listed. The refresh below runs in either case, so the id map follows what really
    // happened.
    const bool removed = runs(DELETE_ALL_VALUES, {manager->preferenceId(cleaned)}, __LINE__) &&
                         runs(DELETE_KEY, {cleaned}, __LINE__);
    refresh();
    return removed;
}

std::shared_ptr<Preference> PreferenceManager::addPipelinePreference(const QString& key)
{
    const QString cleaned = cleanKey(key);
    // An empty name is what a cancelled input dialog hands over: not a variable.
    if (!centralized() || cleaned.isEmpty() || preferenceExists(cleaned))
        return nullptr;
    // The value is an empty text and not null. The last argument marks the object as a pipeline
    // variable, and the studio level stores it for ALL_USERS, which is what SELECT_PIPELINE_ROWS
    // looks for.
    auto preference = std::make_shared<Preference>(cleaned, TYPE_NAME_TEXT, LEVEL_STUDIO_DEFAULTS,
                                                   QStringLiteral(""), ALL_USERS, 0, false, 1);
    database::ScopedSqlQuery scope;
    // The key is listed with its pipeline mark first; savePreference() then finds it present and
    // writes just the value.
    if (!addPreference(cleaned, QString(), TYPE_NAME_TEXT, 1, 1) || !savePreference(preference))
        return nullptr;
    return preference;
}

bool PreferenceManager::renamePipelinePreference(const QString& oldKey, const QString& newKey)
{
    if (!centralized())
        return false;
    return runs(RENAME_PIPELINE_KEY, {cleanKey(newKey), cleanKey(oldKey)}, __LINE__);
}

PreferenceMap PreferenceManager::pipelinePreferences()
{
    if (!centralized())
        return PreferenceMap();
    const auto manager = instance();
    // Goes to the database each time, past the user caches, because those hold the user's own rows
    // as well. readPreferences() still merges the levels, so a key appears once.
    database::ScopedSqlQuery query(SELECT_PIPELINE_ROWS, {}, QStringLiteral(__FILE__), __LINE__);
    return manager->readPreferences(query);
}

QStringList PreferenceManager::pipelineDevelopers()
{
    const auto developers =
        userPreference(VORN_PIPELINE_DEVELOPERS.key, instance()->m_currentUser, QStringList());
    return developers ? developers->value().toStringList() : QStringList();
}

bool PreferenceManager::setPipelineDevelopers(const QStringList& developers)
{
    const auto preference =
        userPreference(VORN_PIPELINE_DEVELOPERS.key, instance()->m_currentUser, QStringList());
    if (!preference)
        return false;
    // Changes the object in place and keeps its level, so the list is written back at the level it
    // was read from. writeValue() marks the maps stale, which makes the next read load the stored
    // list.
    preference->setValue(developers);
    return savePreference(preference);
}

QMap<QString, int> PreferenceManager::levels()
{
    if (!centralized())
        return QMap<QString, int>();
    const auto manager = instance();
    // As with the user maps, the mark set by refresh() is acted on at the next request, so
    // repeated refreshes do not each reload the levels.
    if (manager->m_levelsStale) {
        manager->m_levelCache->free();
        manager->m_levelsStale = false;
    }
    return manager->m_levelCache->value();
}

void PreferenceManager::refresh()
{
    const auto manager = instance();
    database::ScopedSqlQuery scope;
    // The two caches are merely marked and load when next asked. The ids are loaded at once,
    // because preferenceExists() and preferenceId() read their maps directly and have no way to
    // notice a mark.
    manager->m_preferencesStale = true;
    manager->m_levelsStale = true;
    manager->loadPreferenceIds();
}

void PreferenceManager::loadPreferenceIds()
{
    if (!centralized())
        return;
    database::ScopedSqlQuery scope;
    {
        database::ScopedSqlQuery query(SELECT_PREFERENCE_IDS, {}, QStringLiteral(__FILE__),
                                       __LINE__);
        // A refused query keeps the ids known so far. Replacing them with its empty result would
        // make each key look unlisted.
        if (!query.failed())
            m_preferenceIds = selectNameIdMap(query, QStringLiteral("key"), QStringLiteral("id"));
    }
    database::ScopedSqlQuery query(SELECT_TYPE_IDS, {}, QStringLiteral(__FILE__), __LINE__);
    if (!query.failed())
        m_typeIds = selectNameIdMap(query, QStringLiteral("name"), QStringLiteral("id"));
}

bool PreferenceManager::addLayout(const QString& user, const LayoutRecord& layout)
{
    if (!centralized())
        return false;
    // The checks come before the transaction, so an incomplete layout is turned down before
    // anything is deleted.
    check(!user.isEmpty(), __LINE__, QStringLiteral("Username is empty, cannot add layout"));
    check(!layout.name.isEmpty(), __LINE__,
          QStringLiteral("Layout name is empty, cannot add layout"));
    check(!layout.geometry.isEmpty(), __LINE__,
          QStringLiteral("Geometry is empty, cannot add layout"));
    check(!layout.state.isEmpty(), __LINE__, QStringLiteral("State is empty, cannot add layout"));

    // Saving under an existing name replaces that layout; either both happen or neither.
    database::ScopedTransaction transaction;
    if (!transaction.isActive())
        return false;
    // The chain stops at the first failure, commit() is not reached, and the transaction's
    // destructor restores the old layout. Deleting nothing counts as success, so the first save
    // under a name works as well.
    return runs(DELETE_LAYOUT, {user, layout.name}, __LINE__) &&
           runs(INSERT_LAYOUT,
                {layout.name, user, QString::fromUtf8(layout.geometry),
                 QString::fromUtf8(layout.state)},
                __LINE__) &&
           transaction.commit();
}

QList<LayoutRecord> PreferenceManager::layouts(const QString& user)
{
    QList<LayoutRecord> records;
    if (!centralized())
        return records;
    check(!user.isEmpty(), __LINE__, QStringLiteral("Username is empty, cannot retrieve layouts"));
    database::ScopedSqlQuery query(SELECT_LAYOUTS, {user}, QStringLiteral(__FILE__), __LINE__);
    // A refused query leaves the list empty, the same answer as for a user without layouts.
    while (query.next()) {
        records.append({query.value(QStringLiteral("name")).toString(),
                        query.value(QStringLiteral("geometry")).toString().toUtf8(),
                        query.value(QStringLiteral("state")).toString().toUtf8()});
    }
    return records;
}

bool PreferenceManager::removeLayout(const QString& user, const QString& name)
{
    if (!centralized())
        return false;
    // A layout that does not exist is no failure: the statement ran, and runs() does not count
    // rows.
    return runs(REMOVE_LAYOUT, {bindableText(name), bindableText(user)}, __LINE__);
}

bool PreferenceManager::addTreeModelPreset(const QString& user, const TreeModelPreset& preset)
{
    if (!centralized())
        return false;
    check(!user.isEmpty(), __LINE__,
          QStringLiteral("Username is empty, cannot add treeModelPreset"));
    check(!preset.name.isEmpty(), __LINE__,
          QStringLiteral("TreeModelPreset name is empty, cannot add treeModelPreset"));
    check(!preset.type.isEmpty(), __LINE__,
          QStringLiteral("TreeModelPreset type is empty, cannot add treeModelPreset"));
    check(!preset.state.isEmpty(), __LINE__,
          QStringLiteral("TreeModelPreset state is empty, cannot add treeModelPreset"));
    // The state is a list and is stored as one text, which treeModelPresets() turns back with the
    // string list type. The table's type column holds the preset's own type and says nothing about
    // that format.
    return runs(INSERT_PRESET,
                {preset.name, user, preset.type, util::variantToString(preset.state)}, __LINE__);
}

QList<TreeModelPreset> PreferenceManager::treeModelPresets(const QString& user, const QString& type)
{
    QList<TreeModelPreset> presets;
    if (!centralized())
        return presets;
    check(!user.isEmpty(), __LINE__,
          QStringLiteral("Username is empty, cannot retrieve tree_model_presets"));
    database::ScopedSqlQuery query(SELECT_PRESETS, {user, bindableText(type)},
                                   QStringLiteral(__FILE__), __LINE__);
    while (query.next()) {
        presets.append({query.value(QStringLiteral("name")).toString(),
                        query.value(QStringLiteral("type")).toString(),
                        util::stringToVariant(TYPE_NAME_QSTRINGLIST,
                                              query.value(QStringLiteral("state")).toString())
                            .toStringList()});
    }
    return presets;
}

bool PreferenceManager::removeTreeModelPreset(const QString& user, const QString& type,
                                              const QString& name)
{
    if (!centralized())
        return false;
    // Empty texts take the place of null ones, so a preset stored with an empty field can still be
    // matched. As in removeLayout(), a preset that is not there counts as removed.
    return runs(DELETE_PRESET, {bindableText(name), bindableText(type), bindableText(user)},
                __LINE__);
}

bool PreferenceManager::addTreeModelLevelFunction(const QString& user,
                                                  const TreeModelLevelFunction& function)
{
    if (!centralized())
        return false;
    const QString userMissing =
        QStringLiteral("Username is empty, cannot add treeModelLevelFunction");
    check(!user.isEmpty(), __LINE__, userMissing);
    check(!function.name.isEmpty(), __LINE__,
          QStringLiteral("TreeModelLevelFunction name is empty, cannot add "
                         "treeModelLevelFunction"));
    check(!function.username.isEmpty(), __LINE__, userMissing);
    check(!function.python.isEmpty(), __LINE__,
          QStringLiteral("Python is empty, cannot add treeModelLevelFunction"));
    // The source text is stored as Base64 of its UTF-8 bytes: x=1 becomes eD0x. Base64 is plain
    // ASCII, so fromLatin1() loses nothing. The row is filed under user; function.username is
    // merely required to be non-empty.
    return runs(INSERT_LEVEL_FUNCTION,
                {function.name, bindableText(function.type), user,
                 QString::fromLatin1(function.python.toUtf8().toBase64())},
                __LINE__);
}

bool PreferenceManager::setTreeModelLevelFunctions(const QString& user,
                                                   const QVector<TreeModelLevelFunction>& functions)
{
    if (!centralized())
        return false;
    check(!user.isEmpty(), __LINE__,
          QStringLiteral("Username is empty, cannot add treeModelLevelFunction"));
    // All or nothing: a refused function (or a failed check) leaves the stored ones in place.
    database::ScopedTransaction transaction;
    // The delete covers the user's functions of every type, so the list passed in must be complete
    // and not just those of one type. An empty list removes them all.
    if (!transaction.isActive() || !runs(DELETE_LEVEL_FUNCTIONS, {user}, __LINE__))
        return false;
    for (const TreeModelLevelFunction& function : functions) {
        // Runs inside the open transaction, as its scope shares the connection. Returning early
        // skips the commit, which brings back the deleted functions and drops the ones added so
        // far.
        if (!addTreeModelLevelFunction(user, function))
            return false;
    }
    return transaction.commit();
}

QList<TreeModelLevelFunction> PreferenceManager::treeModelLevelFunctions(const QString& user,
                                                                         const QString& type)
{
    QList<TreeModelLevelFunction> functions;
    if (!centralized())
        return functions;
    check(!user.isEmpty(), __LINE__,
          QStringLiteral("Username is empty, cannot retrieve tree_model_level_functions"));
    database::ScopedSqlQuery query(SELECT_LEVEL_FUNCTIONS, {user, bindableText(type)},
                                   QStringLiteral(__FILE__), __LINE__);
    while (query.next()) {
        // Decodes in the reverse order of addTreeModelLevelFunction(): the Base64 text becomes
        // bytes, and those are read as UTF-8, so characters beyond ASCII come back intact.
        functions.append({query.value(QStringLiteral("name")).toString(),
                          query.value(QStringLiteral("type")).toString(),
                          query.value(QStringLiteral("username")).toString(),
                          QString::fromUtf8(QByteArray::fromBase64(
                              query.value(QStringLiteral("python")).toString().toUtf8()))});
    }
    return functions;
}

} // namespace preference
