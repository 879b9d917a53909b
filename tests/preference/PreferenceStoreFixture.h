#pragma once

#include "PreferenceTestCluster.h"

#include "config/InternalConfigManager.h"
#include "preference/CentralStore.h"

#include <QSettings>
#include <QTemporaryDir>

namespace testcluster {

// Points the store of this process at the test cluster and registers it as the foundation's
// central store: the supervisor address is the cluster's host, and the port, the password and
// any further settings of the store sit in a settings file of the test's own.
inline void pointStoreAt(const QTemporaryDir& folder, const QString& host, const QString& password,
                         const QVariantMap& moreSettings = {})
{
    config::InternalConfigManager::processArguments(
        {QStringLiteral("test"), QStringLiteral("--config"),
         folder.filePath(QStringLiteral("settings.json"))});
    const auto settings = config::InternalConfigManager::settings();
    settings->setValue(QStringLiteral("TSM_VORN_PREFERENCES_PORT"), port());
    settings->setValue(QStringLiteral("TSM_VORN_PREFERENCES_PASSWORD"), password);
    for (auto it = moreSettings.constBegin(); it != moreSettings.constEnd(); ++it)
        settings->setValue(it.key(), it.value());
    settings->sync();
    config::InternalConfigManager::setSupervisorAddress(host);
    preference::registerCentralStore();
}

// Removes the preferences a test leaves behind: every key with the prefix, and the keys named.
inline bool removeKeys(const QString& prefix, const QStringList& keys = {})
{
    return exec(QStringLiteral("DELETE FROM preferences WHERE key LIKE ? OR key = ANY(?)"),
                {prefix + QLatin1Char('%'), QLatin1Char('{') + keys.join(QLatin1Char(',')) +
                                                QLatin1Char('}')});
}

} // namespace testcluster
