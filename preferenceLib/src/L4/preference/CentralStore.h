#pragma once

#include "config/ICentralStore.h"

#include <QHash>
#include <QMutex>
#include <QTimer>

namespace preference {

// The central store of the foundation, kept in the preference database through
// PreferenceManager. Reads on the thread that owns the database connection go to the database;
// reads on any other thread answer from a snapshot of what that thread's reads last found.
// After a lost connection it probes the database every probe interval and announces its return.
class CentralStore : public config::ICentralStore
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_PROBE_INTERVAL_MS = 30000;

    CentralStore();
    ~CentralStore() override;

    std::optional<config::CentralValue> value(const QString& key, const QString& user,
                                              const QVariant& defaultValue) override;
    bool addKey(const QString& key, const QString& description, const QString& typeName) override;
    bool storeUserValue(const QString& key, const QString& user, const QVariant& value) override;
    bool storeLevelValue(const QString& key, const QString& level, const QVariant& value,
                         bool mandated, const QString& comment) override;
    bool hasUserValue(const QString& key, const QString& user) override;
    bool removeUserValue(const QString& key, const QString& user) override;

    void setProbeInterval(int milliseconds);

private:
    void connectionWasLost(const QString& reason);
    void probe();
    void remember(const QString& key, const QString& user,
                  const std::optional<config::CentralValue>& value);

    QTimer m_probeTimer;
    QMutex m_snapshotMutex;
    QHash<QString, config::CentralValue> m_snapshot;
};

// Creates the store and makes it the foundation's; the start-up calls it before the
// configuration values are loaded.
void registerCentralStore();

} // namespace preference
