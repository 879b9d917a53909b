#pragma once

#include "config/IConfig.h"

#include <QElapsedTimer>

#include <memory>

namespace preference {
class Preference;
}

namespace config::pack {

// A preference of the central preference database: the current user's effective value over the
// levels, re-read at most every REFRESH_INTERVAL_MS. A mandated value is read-only and never
// stored. Without a preference (database unreachable) it is unavailable and lives in memory.
class CentralizedConfig : public IConfig
{
    Q_OBJECT

public:
    static constexpr qint64 REFRESH_INTERVAL_MS = 10000;

    // A prototype: creates central values and touches no store.
    CentralizedConfig();
    explicit CentralizedConfig(const ConfigDefinition& definition);
    ~CentralizedConfig() override;

    void store() override;
    void load() override;
    void resetToDefault() override;

    void removeUserValue();
    bool hasUserValue() const;
    void setMandate(const QString& level, bool mandated);

protected:
    QString configTypeName() const override;
    QString toolTipText() const override;
    std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const override;
    QString valueTypeName() const override;

private:
    std::shared_ptr<preference::Preference> fetchPreference() const;
    void takePreference(const std::shared_ptr<preference::Preference>& preference);

    QString m_user;
    std::shared_ptr<preference::Preference> m_preference;
    QElapsedTimer m_refreshTimer;
};

} // namespace config::pack
