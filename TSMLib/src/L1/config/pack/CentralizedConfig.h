#pragma once

#include "config/ICentralStore.h"
#include "config/IConfig.h"

#include <QElapsedTimer>

#include <atomic>
#include <optional>

namespace config::pack {

// A preference of the central preference store: the current user's effective value over the
// levels, re-read at most once per refresh interval. A mandated value is read-only and never
// stored. Without a stored value (no store, or it is unreachable) it is unavailable and lives in
// memory. It keeps a copy of what the store answered: what is shown as stored was stored.
class CentralizedConfig : public IConfig
{
    Q_OBJECT

public:
    static constexpr qint64 DEFAULT_REFRESH_INTERVAL_MS = 10000;
    // How long a value read from the store stands before the next read asks again.
    static qint64 refreshInterval();
    static void setRefreshInterval(qint64 milliseconds);

    // A prototype: creates central values and touches no store.
    CentralizedConfig();
    explicit CentralizedConfig(const ConfigDefinition& definition);
    ~CentralizedConfig() override;

    // A write the store refuses leaves the stored value as it was and emits storeFailed (also
    // on the store). The value set is kept: refreshes do not replace it, and each refresh
    // tries the write again until it goes through.
    void store() override;
    bool hasUnsavedValue() const { return m_unsaved; }
    void load() override;
    void resetToDefault() override;

    // The current user's own value only; values for everybody are never touched.
    void removeUserValue();
    bool hasUserValue() const;
    void setMandate(const QString& level, bool mandated);

protected:
    QString configTypeName() const override;
    QString toolTipText() const override;
    std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const override;
    QString valueTypeName() const override;

private:
    std::optional<CentralValue> fetch() const;
    void take(const CentralValue& stored);
    void reportStoreFailure();
    bool writeUserValue();

    QString m_user;
    std::optional<CentralValue> m_stored;
    QElapsedTimer m_refreshTimer;
    bool m_unsaved = false;
};

} // namespace config::pack
