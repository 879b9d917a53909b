#pragma once

#include "cache/LoneCache.h"
#include "preference/LayoutRecord.h"
#include "preference/Preference.h"
#include "preference/TreeModelLevelFunction.h"
#include "preference/TreeModelPreset.h"
#include "util/NonCopyable.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlDatabase;

namespace database {
class ScopedSqlQuery;
}

namespace preference {

using PreferenceMap = QMap<QString, std::shared_ptr<Preference>>;

// The single way into the central preference database: merged preferences per user by level
// and mandate, pipeline preferences, and each user's layouts, tree presets and level functions.
// Used from the GUI thread. While centralized preferences are off every operation does nothing:
// readers answer empty, checks false, writers write nothing and answer false.
//
// Writers answer whether the database took the change. A refused statement fails only its own
// operation (with a WARNING); a lost connection is reported to the central store's followers.
class PreferenceManager : public type::NonCopyable
{
public:
    ~PreferenceManager() override;

    static std::shared_ptr<PreferenceManager> instance();

    // Values of preferences.
    static std::shared_ptr<Preference> preference(const QString& key, const QVariant& defaultValue);
    static std::shared_ptr<Preference> userPreference(const QString& key, const QString& user,
                                                      const QVariant& defaultValue);
    PreferenceMap preferenceMap(const QString& user);
    static bool savePreference(const std::shared_ptr<Preference>& preference);
    static bool hasUserValue(const std::shared_ptr<Preference>& preference);
    static bool hasUserValue(const QString& key, const QString& level, const QString& user);
    static bool removeUserValue(const std::shared_ptr<Preference>& preference);

    // Keys.
    static bool addPreference(const QString& key, const QString& description,
                              const QString& typeName, int available, int pipeline);
    static bool addPreference(const std::shared_ptr<Preference>& preference);
    bool ensurePreference(const std::shared_ptr<Preference>& preference);
    static bool preferenceExists(const QString& key);
    bool preferenceExists(const std::shared_ptr<Preference>& preference);
    int preferenceId(const QString& key);
    QString preferenceType(const QString& key);
    static bool updatePreferenceType(const std::shared_ptr<Preference>& preference);
    static bool removePreference(const QString& key);

    // Pipeline preferences: values for everybody at "Studio Defaults".
    static std::shared_ptr<Preference> addPipelinePreference(const QString& key);
    static bool renamePipelinePreference(const QString& oldKey, const QString& newKey);
    static PreferenceMap pipelinePreferences();
    static QStringList pipelineDevelopers();
    static bool setPipelineDevelopers(const QStringList& developers);

    // Level name to level id, lowest merge order first.
    static QMap<QString, int> levels();
    // Marks the merged maps and the levels stale and reloads the key and type ids.
    static void refresh();
    void loadPreferenceIds();

    // Window layouts; a layout saved under an existing name replaces it.
    static bool addLayout(const QString& user, const LayoutRecord& layout);
    static QList<LayoutRecord> layouts(const QString& user);
    static bool removeLayout(const QString& user, const QString& name);

    // Presets of the custom tree views.
    static bool addTreeModelPreset(const QString& user, const TreeModelPreset& preset);
    static QList<TreeModelPreset> treeModelPresets(const QString& user, const QString& type);
    static bool removeTreeModelPreset(const QString& user, const QString& type,
                                      const QString& name);

    // Tree-level functions; a replacement is all or nothing.
    static bool addTreeModelLevelFunction(const QString& user,
                                          const TreeModelLevelFunction& function);
    static bool setTreeModelLevelFunctions(const QString& user,
                                           const QVector<TreeModelLevelFunction>& functions);
    static QList<TreeModelLevelFunction> treeModelLevelFunctions(const QString& user,
                                                                 const QString& type);

    static QString cleanKey(const QString& key);
    // The user name a value is stored under: the user (or the current user) for a
    // "User Defaults" value, "!all" at every other level.
    static QString valueUser(const QString& user, const QString& level, const QString& currentUser);

private:
    PreferenceManager();

    using PreferenceMapCache = cache::LoneCache<PreferenceMap>;
    using NameIdCache = cache::LoneCache<QMap<QString, int>>;

    PreferenceMap readPreferences(database::ScopedSqlQuery& query);
    static QMap<QString, int> selectNameIdMap(database::ScopedSqlQuery& query,
                                              const QString& nameColumn, const QString& idColumn);
    std::shared_ptr<PreferenceMapCache> createUserCache(const QString& user);
    int levelId(const QString& level);
    QString storedTypeName(const QString& typeName, const QString& key) const;
    bool writeValue(const std::shared_ptr<Preference>& preference);

    QMap<QString, std::shared_ptr<PreferenceMapCache>> m_userCaches;
    std::shared_ptr<NameIdCache> m_levelCache;
    QMap<QString, int> m_preferenceIds;
    QMap<QString, int> m_typeIds;
    QString m_currentUser;
    std::unique_ptr<QSqlDatabase> m_database;
    bool m_preferencesStale = false;
    bool m_levelsStale = false;
    // A listed key without any value gets its default as everybody's factory value (shared
    // login only).
    bool m_writesFactoryDefaults = true;
};

} // namespace preference
